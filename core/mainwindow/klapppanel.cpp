/*
 * Stacks a caption bar over a body widget and hides or shows that body on a click. Both the button
 * and the loading of a saved state go through setCollapsed, which keeps the flag, the body and the
 * arrow in step. The ini methods build their section name from the object name, so that name has
 * to stay the same between saving and loading.
 */
#include "core/mainwindow/klapppanel.h"

#include "platform/ini/inifile.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

KlappPanel::KlappPanel(const QString &name, const QString &caption, QWidget *parent)
    : QFrame(parent)
    , m_caption(new QLabel(caption))
    , m_knopf(new QToolButton)
    , m_koerper(new QWidget)
    , m_inhalt(new QVBoxLayout(m_koerper))
{
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);
    auto *kopf = new QHBoxLayout;
    kopf->setContentsMargins(4, 2, 4, 2);
    m_caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_knopf->setAutoRaise(true);
    m_knopf->setArrowType(Qt::UpArrow);
    kopf->addWidget(m_caption, 1);
    kopf->addWidget(m_knopf);
    auto *aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    aussen->setSpacing(0);
    aussen->addLayout(kopf);
    aussen->addWidget(m_koerper, 1);
    connect(m_knopf, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
}

void KlappPanel::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

QString KlappPanel::caption() const
{
    return m_caption->text();
}

void KlappPanel::setCollapsed(bool collapsed)
{
    // Compares with the old state, so it has to run before the flag changes. A second call with
    // true must not replace the remembered full height with that of the folded panel.
    if (collapsed && !m_collapsed)
        m_volleHoehe = height();
    m_collapsed = collapsed;
    m_koerper->setVisible(!collapsed);
    m_knopf->setArrowType(collapsed ? Qt::DownArrow : Qt::UpArrow);
}

void KlappPanel::lageSpeichern(kalvero::IniFile &ini, const QString &fenstername) const
{
    const QString abschnitt = fenstername + objectName();
    ini.writeInteger(abschnitt, QStringLiteral("Top"), y());
    ini.writeInteger(abschnitt, QStringLiteral("Left"), x());
    ini.writeInteger(abschnitt, QStringLiteral("Height"), height());
    ini.writeInteger(abschnitt, QStringLiteral("Width"), width());
    ini.writeInteger(abschnitt, QStringLiteral("Collaps"), m_collapsed ? 1 : 0);
    // A folded panel writes the height it had when open, while Height above holds the folded one;
    // for an open panel both entries are equal.
    ini.writeInteger(abschnitt, QStringLiteral("FullHeight"), m_collapsed ? m_volleHoehe : height());
}

void KlappPanel::lageLaden(const kalvero::IniFile &ini, const QString &fenstername)
{
    const QString abschnitt = fenstername + objectName();
    // Without a saved section the panel keeps its present state.
    if (!ini.sectionExists(abschnitt))
        return;
    m_volleHoehe = ini.readInteger(abschnitt, QStringLiteral("FullHeight"), height());
    // The layout places the panel; only its fold state is taken over.
    setCollapsed(ini.readInteger(abschnitt, QStringLiteral("Collaps"), 0) == 1);
}
