/*
 * Shows the mailings of one kind, newest first, in a read-only grid with contact links and an
 * Excel export. Model, grid and record bar all work on the one dataset the widget owns, so a move
 * in the bar and a click in the grid concern the same rows. The constructor only prepares the
 * query; laden() opens it.
 */
#include "mail/mailingliste.h"

#include "contacts/lists/listenfenster.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TMailingliste::TMailingliste(int art, std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent)
    , m_mailings(std::make_unique<kalvero::db::QueryDataset>(std::move(verbindung)))
    , m_gitter(new QTableView)
{
    setObjectName(u"Mailingliste"_s);
    m_mailings->setObjectName(u"tableMailings"_s);
    // The kind is bound once here and laden() does not set it again, so one widget stays with one
    // kind. ID is read too but gets no grid column.
    m_mailings->setSql(u"SELECT ID, Referenz, Datum, Bezeichnung FROM Mailings WHERE Art = :art"_s);
    m_mailings->setParam(u"art"_s, art);
    m_mailings->setSort(u"Datum DESC"_s);
    m_mailings->setReadOnly(true);
    m_gitter->setObjectName(u"wwDBGridMailings"_s);
    m_modell = new Listenmodell(m_mailings.get(), this);
    m_modell->setLinks({ u"Referenz"_s });
    gitterBinden(*m_gitter, *m_modell, false);
    gitterSpalten(*m_gitter, { u"Referenz"_s, u"Datum"_s, u"Bezeichnung"_s });
    // Clicks outside a link cell do nothing; the contact number comes from the clicked row, not
    // from the dataset's current record.
    connect(m_gitter, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (m_modell->istLink(index))
            kontaktOeffnen(m_modell->zeilenwert(index.row(), u"Referenz"_s), false);
    });

    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter });
    leiste->setObjectName(u"leisteMailings"_s);
    leiste->setDataset(m_mailings.get());
    leiste->hilfe(u"mailings.htm"_s);
    QAction *excel = leiste->addAction(u"Excel"_s);
    excel->setObjectName(u"actExcelMailings"_s);
    excel->setToolTip(u"Bericht in Excel exportieren"_s);
    connect(excel, &QAction::triggered, this,
        [this] { wwgridexcelexport(*m_gitter, u"Mailings.xls"_s, programmExportwege(window())); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addWidget(m_gitter, 1);
}

TMailingliste::~TMailingliste() = default;

// Reads nothing itself; call laden() afterwards so that the query is opened on the new connection.
void TMailingliste::setVerbindung(std::shared_ptr<kalvero::db::Connection> verbindung)
{
    m_mailings->setConnection(std::move(verbindung));
}

void TMailingliste::laden()
{
    // An open query is closed first so that the rows are read afresh. The column widths are fitted
    // only when ausfuehren() reports success, since they depend on the loaded rows.
    if (TDatensatzleiste::ausfuehren([this] {
            m_mailings->close();
            m_mailings->open();
        }))
        wwgridautosize(*m_gitter);
}

void TMailingliste::schliessen()
{
    m_mailings->close();
}

kalvero::db::QueryDataset &TMailingliste::mailings() const
{
    return *m_mailings;
}

QTableView &TMailingliste::gitter() const
{
    return *m_gitter;
}
