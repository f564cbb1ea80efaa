/*
 * Frames a grid with a caption bar and a grip and turns mouse drags on these two into moves and
 * resizes of the whole panel. A press records the mouse position and the frame, and each following
 * move is computed from that start, not from the previous step. Folding reduces the panel to its
 * caption while m_volleHoehe keeps the height to return to. Changes of size or folding end in
 * ausrichten(), which places the children by hand, as no layout manages them.
 */
#include "correspondence/heute/todaypanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int todayGriffgroesse = 12;
constexpr int todayGitterabstand = 25;
constexpr int todayMindestbreite = 120;

} // namespace

TTodaypanel::TTodaypanel(const QString &name, const QString &caption, QTableView *gitter, QWidget *parent)
    : QFrame(parent)
    , m_gitter(gitter)
    , m_kopf(new QWidget(this))
    , m_knopf(new QToolButton)
    , m_griff(new QWidget(this))
{
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *titel = new QLabel(caption);
    titel->setStyleSheet(u"font-weight: bold;"_s);
    m_knopf->setAutoRaise(true);
    m_knopf->setArrowType(Qt::UpArrow);
    m_knopf->setToolTip(u"Ein- oder ausklappen"_s);
    auto *kopf = new QHBoxLayout(m_kopf);
    kopf->setContentsMargins(4, 0, 2, 0);
    kopf->addWidget(titel, 1);
    kopf->addWidget(m_knopf);
    m_kopf->setCursor(Qt::SizeAllCursor);
    m_kopf->installEventFilter(this);
    // The grid becomes a child of the panel and is destroyed with it.
    m_gitter->setParent(this);
    m_griff->setCursor(Qt::SizeFDiagCursor);
    m_griff->setAttribute(Qt::WA_StyledBackground);
    m_griff->setStyleSheet(u"background-color: #c0c0c0;"_s);
    m_griff->setFixedSize(todayGriffgroesse, todayGriffgroesse);
    m_griff->setToolTip(u"Größe ändern"_s);
    m_griff->installEventFilter(this);
    connect(m_knopf, &QToolButton::clicked, this, [this] { setEingeklappt(!m_eingeklappt); });
    m_volleHoehe = 200;
}

QTableView &TTodaypanel::gitter() const
{
    return *m_gitter;
}

bool TTodaypanel::eingeklappt() const
{
    return m_eingeklappt;
}

void TTodaypanel::setEingeklappt(bool eingeklappt)
{
    // Without this check, folding twice would record the caption's height as the full height.
    if (eingeklappt == m_eingeklappt)
        return;
    if (eingeklappt)
        m_volleHoehe = height();
    // Set before the resize, because the resize event can call ausrichten(), which reads this
    // flag.
    m_eingeklappt = eingeklappt;
    m_knopf->setArrowType(eingeklappt ? Qt::DownArrow : Qt::UpArrow);
    resize(width(), eingeklappt ? todayKopfhoehe : std::max(m_volleHoehe, 2 * todayKopfhoehe));
    // A hidden widget gets its resize event only when shown, so the children are placed
    // explicitly.
    ausrichten();
}

Panellage TTodaypanel::lage() const
{
    // While folded, the geometry holds only the caption's height, so the remembered height is
    // returned beside it.
    return { geometry(), m_eingeklappt ? m_volleHoehe : height(), m_eingeklappt };
}

void TTodaypanel::setLage(const Panellage &lage)
{
    // Assigned directly rather than through setEingeklappt, which would overwrite the full height
    // with the current one; the frame from lage() already has the folded size.
    m_eingeklappt = lage.eingeklappt;
    m_volleHoehe = lage.volleHoehe;
    m_knopf->setArrowType(m_eingeklappt ? Qt::DownArrow : Qt::UpArrow);
    setGeometry(lage.rahmen);
    ausrichten();
}

bool TTodaypanel::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (objekt != m_kopf && objekt != m_griff)
        return QFrame::eventFilter(objekt, ereignis);
    auto *maus = static_cast<QMouseEvent *>(ereignis);
    switch (ereignis->type()) {
    case QEvent::MouseButtonPress:
        if (maus->button() != Qt::LeftButton)
            return false;
        // Global coordinates, because the panel moves under the mouse and local ones would shift
        // with it.
        m_ziehStart = maus->globalPosition().toPoint();
        m_rahmenStart = geometry();
        raise();
        return true;
    case QEvent::MouseMove: {
        if (!(maus->buttons() & Qt::LeftButton))
            return false;
        const QPoint weg = maus->globalPosition().toPoint() - m_ziehStart;
        if (objekt == m_kopf) {
            // Starting at x 10, a drag of 30 to the left stops at 0, so the caption cannot leave
            // the surface at the top or left.
            move(QPoint(std::max(0, m_rahmenStart.x() + weg.x()), std::max(0, m_rahmenStart.y() + weg.y())));
        } else if (!m_eingeklappt) {
            // A width of 300 dragged 250 to the left would be 50 and is held at 120. The height
            // keeps at least two captions, so an unfolded panel never looks folded.
            resize(std::max(todayMindestbreite, m_rahmenStart.width() + weg.x()),
                std::max(2 * todayKopfhoehe, m_rahmenStart.height() + weg.y()));
            m_volleHoehe = height();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

void TTodaypanel::resizeEvent(QResizeEvent *ereignis)
{
    QFrame::resizeEvent(ereignis);
    ausrichten();
}

void TTodaypanel::ausrichten()
{
    m_kopf->setGeometry(0, 0, width(), todayKopfhoehe);
    m_gitter->setVisible(!m_eingeklappt);
    m_griff->setVisible(!m_eingeklappt);
    // Folded, the height works out to -2 and is raised to 0.
    m_gitter->setGeometry(2, todayKopfhoehe, std::max(0, width() - todayGitterabstand),
        std::max(0, height() - todayKopfhoehe - 2));
    m_griff->move(width() - todayGriffgroesse - 1, height() - todayGriffgroesse - 1);
    m_griff->raise();
}
