/*
 * Shows the contents of one folder in a window of its own and hands whatever the user picks to a
 * callback, so the window itself starts no program. The constructor fixes folder and callback and
 * wires the buttons, while the folder is created and read only on show. Double-click and the
 * folder button both end in m_oeffnen.
 */
#include "mail/formularsammlung.h"

#include "core/common/gf.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormularSammlung::TFormularSammlung(
    const QString &formularepfad, std::function<void(const QString &)> oeffnen, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_pfad(formularepfad)
    , m_oeffnen(std::move(oeffnen))
    , m_label(new QLabel(formularepfad))
    , m_liste(new QListView)
    , m_modell(new QFileSystemModel(this))
{
    setObjectName(u"FormularSammlung"_s);
    setWindowTitle(u"FormularSammlung"_s);
    m_label->setObjectName(u"Label1"_s);
    m_liste->setObjectName(u"ShellListView1"_s);
    m_modell->setNameFilters({ u"*"_s });
    m_modell->setFilter(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    m_liste->setModel(m_modell);
    auto *explorer = new QPushButton(u"Explorer öffnen"_s);
    explorer->setObjectName(u"btnExplorer"_s);
    auto *hilfe = new QPushButton(u"Hilfe"_s);
    auto *schliessen = new QPushButton(u"Schließen"_s);
    auto *knoepfe = new QHBoxLayout;
    knoepfe->addWidget(explorer);
    knoepfe->addStretch();
    knoepfe->addWidget(hilfe);
    knoepfe->addWidget(schliessen);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_liste, 1);
    layout->addLayout(knoepfe);
    connect(m_liste, &QListView::doubleClicked, this, &TFormularSammlung::dateiOeffnen);
    connect(explorer, &QPushButton::clicked, this, &TFormularSammlung::btnExplorerClick);
    connect(hilfe, &QPushButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Formularsammlung.htm"_s);
    });
    connect(schliessen, &QPushButton::clicked, this, &QWidget::close);
    resize(560, 420);
    // Runs last, when all child widgets exist and can be reached from this window.
    if (GF)
        GF->translation(this);
}

QLabel &TFormularSammlung::Label1() const
{
    return *m_label;
}

QListView &TFormularSammlung::ShellListView1() const
{
    return *m_liste;
}

void TFormularSammlung::showEvent(QShowEvent *ereignis)
{
    // mkpath also succeeds when the folder is already there. It has to come before setRootPath,
    // which would otherwise get a missing folder and give no index to use as root.
    QDir().mkpath(m_pfad);
    m_liste->setRootIndex(m_modell->setRootPath(m_pfad));
    QWidget::showEvent(ereignis);
}

void TFormularSammlung::dateiOeffnen(const QModelIndex &index)
{
    // A folder row is passed on like a file, so the list does not descend into it. An empty
    // std::function would throw when called, hence the check.
    if (index.isValid() && m_oeffnen)
        m_oeffnen(m_modell->filePath(index));
}

void TFormularSammlung::btnExplorerClick()
{
    if (m_oeffnen)
        m_oeffnen(m_pfad);
}
