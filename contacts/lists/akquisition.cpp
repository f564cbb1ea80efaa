/*
 * Lists the services of the contacts and lets status, institution and remarks be edited in the
 * grid or in a detail panel. Both work on the same query, m_liste, and so share its current
 * record. The chosen question becomes SQL and parameters in akquisition::liste, and listeOeffnen
 * runs them. Showing the window refreshes the copied names and reads everything anew; closing it
 * closes the datasets. Before the question changes or the window closes, the open row must have
 * been saved.
 */
#include "contacts/lists/akquisition.h"

#include "contacts/lists/akquisitionsregeln.h"
#include "contacts/lists/listenfenster.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/ordering.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The names handed to gitterSpalten for the grid. The query delivers more fields than these;
// Referenz, for one, is missing here and is read by name from the model on a double click.
const QStringList &akquisitionsspalten()
{
    static const QStringList spalten { u"Key"_s, u"Leistungsart"_s, u"Status"_s, u"Statusdatum"_s,
        u"Wiedervorlagedatum"_s, u"Institut"_s, u"Volumen"_s, u"Ablaufdatum"_s, u"Versicherungsnehmer"_s,
        u"VersichertePerson"_s, u"Bemerkung"_s, u"Nachname"_s, u"Vorname"_s, u"Kundennummer"_s,
        u"Geburtsdatum"_s, u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonAuto"_s, u"TelefonMobil"_s,
        u"Telefax"_s, u"Internet"_s, u"Wohnstatus"_s, u"Email"_s, u"Suchmerkmale"_s, u"Adressebild"_s,
        u"Briefanrede1"_s, u"KeinNewsletter"_s, u"BetreuerDB"_s };
    return spalten;
}

// Fields the grid must not change. Those from Geburtsdatum on come from the joined stamm, while
// edits are written to leistungen. Nachname, Vorname and Kundennummer are copies in leistungen
// that namenAuffrischen overwrites from stamm. Nine of the listed columns stay editable, among
// them Status, Volumen and Bemerkung.
const QStringList &akquisitionNurLesen()
{
    static const QStringList spalten { u"Key"_s, u"Leistungsart"_s, u"Nachname"_s, u"Vorname"_s,
        u"Kundennummer"_s, u"Geburtsdatum"_s, u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonAuto"_s,
        u"TelefonMobil"_s, u"Telefax"_s, u"Internet"_s, u"Wohnstatus"_s, u"Email"_s, u"Suchmerkmale"_s,
        u"Adressebild"_s, u"Briefanrede1"_s, u"KeinNewsletter"_s, u"BetreuerDB"_s };
    return spalten;
}

Listenzellfarbe akquisitionsfarbe(const Listenmodell &modell, const QModelIndex &index)
{
    if (modell.feldname(index).compare(u"Status"_s, Qt::CaseInsensitive) != 0)
        return {};
    const akquisition::Statusfarbe farbe
        = akquisition::statusfarbe(modell.data(index, Qt::DisplayRole).toString());
    // An invalid text colour is how statusfarbe says that a status has no colour; the cell then
    // gets the default result, like the cells of other columns.
    if (!farbe.text.isValid())
        return {};
    return { farbe.hintergrund, farbe.text };
}

QLineEdit *akquisitionAnzeige()
{
    auto *feld = new QLineEdit;
    feld->setReadOnly(true);
    return feld;
}

} // namespace

TAkquisition::TAkquisition(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(verbindung)
    , m_liste(std::make_unique<kalvero::db::QueryDataset>(verbindung))
    , m_schnellbrief(std::make_unique<kalvero::db::TableDataset>(verbindung))
{
    setObjectName(u"Akquisition"_s);
    setWindowTitle(u"Akquisition"_s);
    m_liste->setObjectName(u"queryliste"_s);
    // The first question has no condition and no parameter. The query is not opened here;
    // showEvent does that.
    m_liste->setSql(akquisition::liste(akquisition::fragestellungen().first()).sql);
    // The SELECT joins two tables, so the one that receives the edits has to be named.
    m_liste->setUpdateTable(u"leistungen"_s);
    m_schnellbrief->setObjectName(u"SchnellBrief"_s);
    m_schnellbrief->setTableName(u"SchnellBrief"_s);

    auto *leiste = new TDatensatzleiste(
        { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
            Datensatzknopf::Letzter, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen });
    leiste->setDataset(m_liste.get());
    leiste->addWidget(new QLabel(u"Fragestellung:"_s));
    m_frage = new QComboBox;
    m_frage->setObjectName(u"cbFragestellung"_s);
    m_frage->addItems(akquisition::fragestellungen());
    leiste->addWidget(m_frage);
    m_gitter = new QTableView;
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    m_modell = new Listenmodell(m_liste.get(), this);
    m_modell->setZellfarbe(akquisitionsfarbe);
    m_modell->setNurLesen(akquisitionNurLesen());
    gitterBinden(*m_gitter, *m_modell, true);
    gitterSpalten(*m_gitter, akquisitionsspalten());
    berichtUndExport(*leiste, *m_gitter, u"ListeAkquisition.xls"_s, [this] {
        return berichtskontextSetzen(berichtsnamen::akquisitionsliste, m_liste.get(), m_schnellbrief.get());
    });
    connect(serienbriefAktion(*leiste), &QAction::triggered, this, &TAkquisition::serienbriefClick);
    hilfeUndSchliessen(*leiste, *this, u"Akquisition3.htm"_s);
    m_mehrfach = auswahlmenue(*m_gitter, u"Mehrfachauswahl ein/aus"_s, {});

    // activated fires only when the user picks an entry, so setting the box from code does not
    // read the list again.
    connect(m_frage, &QComboBox::activated, this, &TAkquisition::frageGewaehlt);
    connect(m_gitter, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        kontaktOeffnen(m_modell->zeilenwert(index.row(), u"Referenz"_s), false);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addWidget(m_gitter, 1);
    // detailpanel also sets m_bindung, m_status and m_institut, which the slots and showEvent use
    // without a null test, so it has to run in the constructor.
    layout->addWidget(detailpanel());
    resize(1200, 760);
    if (GF)
        GF->translation(this);
}

// Defaulted here, where the dataset types are complete; the header only forward-declares them.
TAkquisition::~TAkquisition() = default;

QWidget *TAkquisition::detailpanel()
{
    auto *panel = new QGroupBox;
    auto *raster = new QGridLayout(panel);
    m_bindung = new Feldbindung(m_liste.get(), this);
    const QList<std::pair<QString, QString>> anzeigen { { u"Key"_s, u"Key"_s },
        { u"Leistungsart"_s, u"Leistungsart"_s }, { u"Nachname"_s, u"Nachname"_s },
        { u"Vorname"_s, u"Vorname"_s }, { u"Adressebild"_s, u"Adressebild"_s }, { u"Email"_s, u"Email"_s },
        { u"TelefonPrivat"_s, u"Telefon privat:"_s },
        { u"TelefonGeschaeftlich"_s, u"Telefon geschäftlich:"_s }, { u"TelefonAuto"_s, u"Auto-Telefon:"_s },
        { u"TelefonMobil"_s, u"Mobil-Telefon:"_s }, { u"Telefax"_s, u"Telefax:"_s },
        { u"Internet"_s, u"Internet:"_s }, { u"BetreuerDB"_s, u"Betreuer"_s } };
    for (int i = 0; i < anzeigen.size(); ++i) {
        QLineEdit *feld = akquisitionAnzeige();
        feld->setObjectName(u"ed"_s + anzeigen.at(i).first);
        m_bindung->binde(feld, anzeigen.at(i).first);
        // Seven rows to a block, each block taking a label and a field column: entry 8,
        // TelefonAuto, lands in row 1, columns 2 and 3. The 13 entries fill columns 0 to 3, and
        // the editable fields below use 4 and 5, so a fifteenth entry would collide with them.
        raster->addWidget(new QLabel(anzeigen.at(i).second), i % 7, (i / 7) * 2);
        raster->addWidget(feld, i % 7, (i / 7) * 2 + 1);
    }
    m_status = new QComboBox;
    m_status->setObjectName(u"StatusAuswahl"_s);
    // Editable, so a status outside the offered texts can be typed as well.
    m_status->setEditable(true);
    m_status->addItems(akquisition::statustexte());
    m_bindung->binde(m_status, u"Status"_s);
    connect(m_status, &QComboBox::activated, this, &TAkquisition::statusGewaehlt);
    m_institut = new QComboBox;
    m_institut->setObjectName(u"Institut"_s);
    m_institut->setEditable(true);
    m_bindung->binde(m_institut, u"Institut"_s);
    auto *bemerkung = new QLineEdit;
    bemerkung->setObjectName(u"Bemerkung"_s);
    m_bindung->binde(bemerkung, u"Bemerkung"_s);
    auto *vn = new QLineEdit;
    vn->setObjectName(u"Versicherungsnehmer"_s);
    vn->setToolTip(u"Versicherungsnehmer"_s);
    m_bindung->binde(vn, u"Versicherungsnehmer"_s);
    auto *vp = new QLineEdit;
    vp->setObjectName(u"VersichertePerson"_s);
    vp->setToolTip(u"versicherte Person"_s);
    m_bindung->binde(vp, u"VersichertePerson"_s);
    const QList<std::pair<QString, QWidget *>> bearbeitbar { { u"Status"_s, m_status },
        { u"Institut"_s, m_institut }, { u"Bemerkungen"_s, bemerkung }, { u"VN:"_s, vn }, { u"VP:"_s, vp } };
    for (int i = 0; i < bearbeitbar.size(); ++i) {
        raster->addWidget(new QLabel(bearbeitbar.at(i).first), i, 4);
        raster->addWidget(bearbeitbar.at(i).second, i, 5);
    }
    return panel;
}

kalvero::db::QueryDataset &TAkquisition::queryliste() const
{
    return *m_liste;
}

QTableView &TAkquisition::wwDBGrid1() const
{
    return *m_gitter;
}

QComboBox &TAkquisition::fragestellung() const
{
    return *m_frage;
}

QComboBox &TAkquisition::StatusAuswahl() const
{
    return *m_status;
}

QAction &TAkquisition::mehrfachauswahl() const
{
    return *m_mehrfach;
}

// Reruns the list for the question now in the box, sorted by name or, without sortieren, by ID.
// Closing gives up the current result, which is why frageGewaehlt saves the open row first.
void TAkquisition::listeOeffnen(bool sortieren)
{
    const akquisition::Abfrage abfrage = akquisition::liste(m_frage->currentText());
    m_liste->close();
    m_liste->setSql(abfrage.sql);
    // Only the status questions use a parameter. Without clearing, the status value of the
    // previous question would remain set when changing to one such as "nur mit
    // Wiedervorlagedatum".
    m_liste->clearParams();
    for (auto it = abfrage.parameter.cbegin(); it != abfrage.parameter.cend(); ++it)
        m_liste->setParam(it.key(), it.value());
    m_liste->setSort(sortieren ? akquisition::namensordnung : u"ID"_s);
    m_liste->open();
}

void TAkquisition::frageGewaehlt()
{
    // If the open row cannot be saved, the list is not reread and the row stays open.
    if (offeneZeileSpeichern(*m_liste))
        TDatensatzleiste::ausfuehren([this] { listeOeffnen(true); });
}

void TAkquisition::statusGewaehlt()
{
    // Changes the current row but does not post it; that is left to the record bar or to
    // offeneZeileSpeichern.
    TDatensatzleiste::ausfuehren(
        [this] { akquisition::statusWaehlen(*m_liste, m_status->currentText(), kalvero::Clock::today()); });
}

void TAkquisition::serienbriefClick()
{
    serienbriefErstellen(*m_gitter, serienbrief::alleFelder());
}

void TAkquisition::institutsliste()
{
    // Remembered before the refill, because clear() also empties the text of the box.
    const QString bisher = m_institut->currentText();
    QStringList institute;
    QSqlQuery abfrage = m_verbindung->exec(
        u"SELECT Institut FROM leistungen WHERE Institut IS NOT NULL GROUP BY Institut ORDER BY "_s
        + kalvero::db::germanOrderBy(u"Institut"_s, *m_verbindung));
    while (abfrage.next())
        institute << abfrage.value(0).toString();
    // Refilling makes the box emit change signals; blocking them keeps the refill from passing for
    // an edit of the record.
    const QSignalBlocker sperre(m_institut);
    m_institut->clear();
    m_institut->addItems(institute);
    m_institut->setCurrentText(bisher);
}

void TAkquisition::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Rereading then would disturb the row being worked on.
    if (event->spontaneous())
        return;
    if (!verbindungNachziehen(m_verbindung, { m_liste.get(), m_schnellbrief.get() }))
        return;
    // The order matters: the names are refreshed before the list is read, so that it shows the new
    // ones, and the bound fields are filled last, when the list is open. The question chosen
    // earlier stays in force, but the sorting returns to ID.
    TDatensatzleiste::ausfuehren([this] {
        // Only rows whose copy of the contact's names is out of date are written.
        akquisition::namenAuffrischen(*m_verbindung);
        m_schnellbrief->close();
        m_schnellbrief->open();
        institutsliste();
        listeOeffnen(false);
        m_bindung->anzeigen();
    });
}

void TAkquisition::closeEvent(QCloseEvent *event)
{
    if (!offeneZeileSpeichern(*m_liste)) {
        // Ignoring the event keeps the window open, so an unsaved row is not lost with it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    m_liste->close();
    m_schnellbrief->close();
}
