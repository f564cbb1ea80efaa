/*
 * Shows the contact groups in one grid and the members of the current group in another. The
 * constructor only prepares the two queries; a show event runs them through gruppenLesen. When the
 * group query reports a new current record, mitgliederLesen reruns the member query with that
 * group's name. A click on a surname leads to mitgliedOeffnen, which puts the contact's key into
 * the shared program values and starts the contact action of the main form.
 */
#include "contacts/kontaktverbund.h"

#include "contacts/kontaktbearbeitung.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/form1.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/values.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The member's surname is shown as a link that opens the contact.
class VerbundLinkModell : public kalvero::db::DatasetModel
{
public:
    using DatasetModel::DatasetModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // fieldAt is tested for null before its name is read. Only colour and font are replaced
        // for a link; the other roles still come from the base model.
        const bool link = fieldAt(index.column()) && fieldAt(index.column())->name() == u"Nachname"_s;
        if (link && role == Qt::ForegroundRole)
            return QColor(Qt::blue);
        if (link && role == Qt::FontRole) {
            QFont schrift;
            schrift.setUnderline(true);
            return schrift;
        }
        return DatasetModel::data(index, role);
    }
};

} // namespace

TKontaktVerbund::TKontaktVerbund(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbund(std::make_unique<kalvero::db::QueryDataset>(verbindung))
    , m_details(std::make_unique<kalvero::db::QueryDataset>(verbindung))
    , m_gruppen(new QTableView)
    , m_mitglieder(new QTableView)
{
    setObjectName(u"KontaktVerbund"_s);
    setWindowTitle(u"KontaktVerbund"_s);
    m_verbund->setObjectName(u"queryVerbund"_s);
    m_details->setObjectName(u"queryDetails"_s);
    // "[-]" marks a contact in no group; an empty name is no group either.
    m_verbund->setSql(
        u"SELECT Kontaktverbund FROM stamm WHERE Kontaktverbund <> :keiner AND Kontaktverbund <> ''"
        u" GROUP BY Kontaktverbund"_s);
    m_verbund->setSort(u"Kontaktverbund"_s);
    m_verbund->setParam(u"keiner"_s, u"[-]"_s);
    m_verbund->setReadOnly(true);
    // The parameter gets its value in mitgliederLesen, so this query must not be opened before a
    // group is current.
    m_details->setSql(u"SELECT * FROM stamm WHERE Kontaktverbund = :Kontaktverbund"_s);
    m_details->setSort(u"Nachname, Vorname"_s);
    m_details->setReadOnly(true);

    m_gruppen->setObjectName(u"gridVerbund"_s);
    m_mitglieder->setObjectName(u"gridDetails"_s);
    gitterBinden(*m_gruppen, *new kalvero::db::DatasetModel(m_verbund.get(), this), false);
    gitterBinden(*m_mitglieder, *new VerbundLinkModell(m_details.get(), this), false);
    m_gruppen->horizontalHeader()->setStretchLastSection(true);
    connect(m_mitglieder, &QTableView::clicked, this, [this](const QModelIndex &index) {
        auto *modell = static_cast<kalvero::db::DatasetModel *>(m_mitglieder->model());
        if (modell->fieldAt(index.column()) && modell->fieldAt(index.column())->name() == u"Nachname"_s)
            mitgliedOeffnen(index.row());
    });
    connect(m_verbund.get(), &kalvero::db::Dataset::currentChanged, this, &TKontaktVerbund::mitgliederLesen);

    auto *hilfe = new QPushButton(u"Hilfe"_s);
    connect(hilfe, &QPushButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(u"kontaktverbund.htm"_s);
    });
    auto *schliessen = new QPushButton(u"Schließen"_s);
    connect(schliessen, &QPushButton::clicked, this, &QWidget::close);
    auto *knoepfe = new QHBoxLayout;
    knoepfe->addStretch();
    knoepfe->addWidget(hilfe);
    knoepfe->addWidget(schliessen);

    auto *gruppen = new QGroupBox(u"Liste der vorhandenen Kontaktverbünde"_s);
    (new QVBoxLayout(gruppen))->addWidget(m_gruppen);
    auto *mitglieder = new QGroupBox(u"Kontakte in diesem Verbund"_s);
    (new QVBoxLayout(mitglieder))->addWidget(m_mitglieder);
    auto *listen = new QHBoxLayout;
    listen->addWidget(gruppen, 1);
    listen->addWidget(mitglieder, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(knoepfe);
    layout->addLayout(listen, 1);
    resize(1000, 600);
    if (GF)
        GF->translation(this);
}

// Defined here because the header only forward-declares QueryDataset, and unique_ptr needs the
// complete type to delete it.
TKontaktVerbund::~TKontaktVerbund() = default;

kalvero::db::QueryDataset &TKontaktVerbund::queryVerbund() const
{
    return *m_verbund;
}

kalvero::db::QueryDataset &TKontaktVerbund::queryDetails() const
{
    return *m_details;
}

void TKontaktVerbund::gruppenLesen()
{
    try {
        // Closing first makes open run the query again, so groups added or renamed since the last
        // reading appear.
        m_verbund->close();
        m_verbund->open();
        m_verbund->first();
        // Read directly, so that the members match the first group without relying on first() to
        // emit currentChanged.
        mitgliederLesen();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

// A later show event goes back to the first group, so the selection made here lasts only if the
// window is already visible.
void TKontaktVerbund::aufGruppe(const QString &name)
{
    gruppenLesen();
    // gruppenLesen reports its errors itself instead of throwing, so a closed query is the sign
    // here that the reading failed.
    if (!m_verbund->active())
        return;
    try {
        if (m_verbund->locate(u"Kontaktverbund"_s, name))
            mitgliederLesen();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TKontaktVerbund::mitgliederLesen()
{
    try {
        // Closing before the test empties the member list when there is no group, instead of
        // leaving the members of an earlier one.
        m_details->close();
        if (!m_verbund->active() || m_verbund->isEmpty())
            return;
        m_details->setParam(u"Kontaktverbund"_s, m_verbund->value(u"Kontaktverbund"_s));
        m_details->open();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TKontaktVerbund::mitgliedOeffnen(int zeile)
{
    if (!m_details->active())
        return;
    // The row number comes from the grid, so the query has to be moved to that record before
    // Referenz is read from it.
    m_details->moveToViewRow(zeile);
    // ActKontaktverwaltungExecute takes no argument, so the key is stored in the shared program
    // values first; this happens even when there is no main form.
    pw().aktuelleReferenz = kalvero::db::formatKey(m_details->value(u"Referenz"_s).toDouble());
    if (!Form1)
        return;
    try {
        Form1->ActKontaktverwaltungExecute();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TKontaktVerbund::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    gruppenLesen();
}
