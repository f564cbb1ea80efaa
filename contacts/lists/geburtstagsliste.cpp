/*
 * Shows birthdays in a read-only grid that can be narrowed to one month and passed on to reports,
 * export and the mail merge. The month box drives the statement: its index goes straight into
 * geburtstagsliste::abfrage, and the list is closed, given the new SQL and opened again. That
 * statement stays on the dataset when the window closes, so the next showing reads the list with
 * the month last chosen. A second table, SchnellBrief, is opened and closed along with the list
 * because the report needs both.
 */
#include "contacts/lists/geburtstagsliste.h"

#include "contacts/lists/geburtstagslistenregeln.h"
#include "contacts/lists/listenfenster.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsnamen.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// Pairs of field name and column title, used twice: the constructor takes the names for the grid's
// columns, and afterOpen takes the titles. An empty title leaves the field's own label, so here
// only Kundennummer is renamed.
const QList<std::pair<QString, QString>> &geburtstagsspalten()
{
    static const QList<std::pair<QString, QString>> spalten { { u"Personalnummer"_s, {} }, { u"Jahr"_s, {} },
        { u"Monat"_s, {} }, { u"Geburtsdatum"_s, {} }, { u"Alter"_s, {} }, { u"Nachname"_s, {} },
        { u"Vorname"_s, {} }, { u"Telefon"_s, {} }, { u"Mobiltelefon"_s, {} },
        { u"Kundennummer"_s, u"Kontaktnr."_s }, { u"Email"_s, {} }, { u"GebKal"_s, {} },
        { u"GebDatlfd"_s, {} }, { u"Adressebild"_s, {} }, { u"Briefanrede1"_s, {} }, { u"KDGROUP"_s, {} },
        { u"Referenz"_s, {} }, { u"TerminArt"_s, {} } };
    return spalten;
}

// The age column is decided here alone: "50" is a milestone and turns yellow, while "75" is not
// and gets no colour. Returning an empty result for it keeps the employee colour out of this
// column; the other columns take that colour.
Listenzellfarbe geburtstagsfarbe(const Listenmodell &modell, const QModelIndex &index)
{
    if (modell.feldname(index).compare(u"Alter"_s, Qt::CaseInsensitive) == 0) {
        if (geburtstagsliste::istMeilenstein(modell.data(index, Qt::DisplayRole).toString()))
            return { QColor(Qt::yellow), std::nullopt };
        return {};
    }
    return mitarbeiterfarbe(modell, index);
}

} // namespace

TGeburtstagsliste::TGeburtstagsliste(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(verbindung)
    , m_liste(std::make_unique<kalvero::db::QueryDataset>(verbindung))
    , m_schnellbrief(std::make_unique<kalvero::db::TableDataset>(verbindung))
{
    setObjectName(u"Geburtstagsliste"_s);
    setWindowTitle(u"Geburtstagsliste"_s);
    m_liste->setObjectName(u"tableGeburtstage"_s);
    // Month 0 gives the statement without a WHERE clause, which matches the month box standing on
    // "ALLE" at the start.
    m_liste->setSql(geburtstagsliste::abfrage(0));
    m_liste->setColumnType(u"Jahr"_s, kalvero::db::ColumnType::Long);
    m_liste->setColumnType(u"Monat"_s, kalvero::db::ColumnType::Long);
    m_liste->setKeyFields({ u"GEBGUID"_s });
    m_liste->setSort(u"GebDatlfd"_s);
    m_liste->setReadOnly(true);
    // Titles are set after each opening, since changing the month closes and reopens the list. The
    // findField check skips a column that the result does not contain.
    m_liste->afterOpen = [](Dataset &daten) {
        for (const auto &[feld, titel] : geburtstagsspalten())
            if (!titel.isEmpty() && daten.findField(feld))
                daten.field(feld).setDisplayLabel(titel);
    };
    m_schnellbrief->setObjectName(u"SchnellBrief"_s);
    m_schnellbrief->setTableName(u"SchnellBrief"_s);

    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter });
    leiste->setDataset(m_liste.get());
    leiste->addWidget(new QLabel(u"Filter auf Monat:"_s));
    m_monat = new QComboBox;
    m_monat->setObjectName(u"cbMonat"_s);
    m_monat->addItems(geburtstagsliste::monatsauswahl());
    leiste->addWidget(m_monat);
    m_gitter = new QTableView;
    m_gitter->setObjectName(u"wwDBGrid23"_s);
    m_modell = new Listenmodell(m_liste.get(), this);
    m_modell->setZellfarbe(geburtstagsfarbe);
    gitterBinden(*m_gitter, *m_modell, false);
    QStringList felder;
    for (const auto &spalte : geburtstagsspalten())
        felder << spalte.first;
    gitterSpalten(*m_gitter, felder);
    berichtUndExport(*leiste, *m_gitter, u"Geburtstagsliste.xls"_s, [this] {
        return berichtskontextSetzen(berichtsnamen::geburtstagsliste, m_liste.get(), m_schnellbrief.get());
    });
    connect(serienbriefAktion(*leiste), &QAction::triggered, this, &TGeburtstagsliste::serienbriefClick);
    hilfeUndSchliessen(*leiste, *this, u"Geburtstagsliste.htm"_s);
    m_mehrfach = auswahlmenue(*m_gitter, u"Mehrfachauswahl ein/aus"_s, {});

    // activated is sent only for a choice made by the user, not when code changes the index.
    // Choosing the same month again also sends it and so reads the list anew.
    connect(m_monat, &QComboBox::activated, this, &TGeburtstagsliste::monatGewaehlt);
    connect(m_gitter, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        kontaktOeffnen(m_modell->zeilenwert(index.row(), u"Referenz"_s), true);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addWidget(m_gitter, 1);
    resize(1200, 700);
    if (GF)
        GF->translation(this);
}

// Defined here because the unique_ptr members need the complete dataset types from dataset.h to
// delete them.
TGeburtstagsliste::~TGeburtstagsliste() = default;

kalvero::db::QueryDataset &TGeburtstagsliste::tableGeburtstage() const
{
    return *m_liste;
}

QTableView &TGeburtstagsliste::wwDBGrid23() const
{
    return *m_gitter;
}

QComboBox &TGeburtstagsliste::monatsfilter() const
{
    return *m_monat;
}

QAction &TGeburtstagsliste::mehrfachauswahl() const
{
    return *m_mehrfach;
}

void TGeburtstagsliste::monatGewaehlt()
{
    TDatensatzleiste::ausfuehren([this] {
        m_liste->close();
        // The box index is the month number, so "März" at index 3 adds a condition for month 3.
        // The order of monatsauswahl must therefore stay as it is.
        m_liste->setSql(geburtstagsliste::abfrage(m_monat->currentIndex()));
        m_liste->open();
    });
}

void TGeburtstagsliste::serienbriefClick()
{
    serienbriefErstellen(*m_gitter, serienbrief::geburtstagsfelder());
}

void TGeburtstagsliste::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Nothing is read when the connection could not be brought up to date. SchnellBrief is opened
    // before the list; the statement is left alone, which keeps the month filter in force.
    if (verbindungNachziehen(m_verbindung, { m_liste.get(), m_schnellbrief.get() }))
        TDatensatzleiste::ausfuehren([this] {
            m_schnellbrief->close();
            m_schnellbrief->open();
            m_liste->close();
            m_liste->open();
        });
}

void TGeburtstagsliste::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    m_liste->close();
    m_schnellbrief->close();
}
