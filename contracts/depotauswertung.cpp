/*
 * Shows open positions in four coloured lists and books income per piece on a fifth page. Each
 * list joins shared SQL texts with the condition from seitenart and loads through neuLaden; the
 * fifth page rebuilds its query when it is chosen or when its WKN or date changes. A booking
 * checks the input, asks before repeating an existing one, writes in one transaction and then
 * rereads the fifth page. Closing the window first gives each list the chance to save its open
 * row, and a refusal keeps the window open.
 */
#include "contracts/depotauswertung.h"

#include "contacts/kontakte.h"
#include "contacts/lists/listenfenster.h"
#include "contracts/depotverkauf.h"
#include "contracts/wertpapiere.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/report/berichtskontext.h"
#include "core/report/berichtsnamen.h"
#include "core/upkeep/datenpflege.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetModel;
using kalvero::db::QueryDataset;
namespace zeilenzaehler = kalvero::schema::kontaktzeilenzaehler;

// The name is compared in lower case, so the spelling of the column does not matter. The price
// comparisons are strict: KursZiel 50 turns green at a price of 50.01 and stays plain at 50,
// although the Kursziel list already takes in a position at exactly 50.
Depotzellfarbe depotzellfarbe(const QString &feld, const QVariant &wert, const QVariant &bewertungkurs)
{
    if (wert.isNull())
        return Depotzellfarbe::Keine;
    const double zahl = wert.toDouble();
    const auto vergleich = [](bool rot, bool gruen) {
        return rot ? Depotzellfarbe::Rot : gruen ? Depotzellfarbe::Gruen : Depotzellfarbe::Keine;
    };
    const QString name = feld.toLower();
    if (name == u"rendite"_s || name == u"erfolg"_s || name == u"entwicklung"_s)
        return vergleich(zahl < 0, zahl > 0);
    // 359 days give red, 361 green, and exactly 360 no colour.
    if (name == u"tage"_s)
        return vergleich(zahl < 360, zahl > 360);
    // An empty price converts to 0, which would lie below any positive stop loss and turn it red;
    // hence the isNull tests in both comparisons.
    const double kurs = bewertungkurs.toDouble();
    if (name == u"kursziel"_s)
        return vergleich(false, !bewertungkurs.isNull() && kurs > zahl);
    if (name == u"kursstoploss"_s)
        return vergleich(!bewertungkurs.isNull() && kurs < zahl, false);
    return Depotzellfarbe::Keine;
}

void Depotfarben::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // With any other model the cell keeps its normal look, since the roles and columnOf used below
    // belong to DatasetModel.
    const auto *modell = qobject_cast<const DatasetModel *>(index.model());
    if (!modell)
        return;
    // The two threshold columns are judged against the price in the same row. If the model has no
    // price column, the price stays null and those cells get no colour.
    const int kursspalte = modell->columnOf(u"Bewertungkurs"_s);
    const QVariant kurs
        = kursspalte < 0 ? QVariant() : index.siblingAtColumn(kursspalte).data(DatasetModel::ValueRole);
    const Depotzellfarbe farbe = depotzellfarbe(
        index.data(DatasetModel::FieldNameRole).toString(), index.data(DatasetModel::ValueRole), kurs);
    if (farbe == Depotzellfarbe::Keine)
        return;
    option->palette.setColor(QPalette::Text, QColor(Qt::darkBlue));
    if (!(option->state & QStyle::State_Selected))
        option->backgroundBrush = QColor(farbe == Depotzellfarbe::Rot ? Qt::red : Qt::green);
}

namespace {

// The index of the page that books distributions.
const int ausschuettungsseite = 4;

// The aliases d and s must match the FROM texts below. Nummer has to stay because it is the key
// for updates; Referenz, WKN and Bewertungkurs because the jump to the contact, the security
// information and the cell colours read them.
const QString positionsspalten
    = u"SELECT d.DepotName, s.Filialnummer, s.Kundennummer, s.Nachname, s.Vorname, d.WKN, d.ISIN, d.Bezeichnung,"
      " d.Kaufdatum, d.Anzahl, d.Kaufbetrag, d.Bewertung, d.Erfolg, d.Tage, d.Entwicklung, d.Rendite,"
      " d.KursStopLoss, d.KursZiel, d.Kursdatum, d.Bewertungkurs, d.Kaufkurs, d.Branche, d.RisikoKlasse, d.Nummer,"
      " d.Referenz, d.Devisenkurs_Bewertung, d.Devisenkurs_Kauf, d.Kursfaktor, d.SonstigerErtrag, d.LaufzeitEnde,"
      " d.DepotBemerkung, d.Devisenkurs_Verkauf, d.Verkaufbetrag, d.Verkaufdatum, d.Verkaufkurs, d.KursStopLossP"_s;

// Ends inside the WHERE clause, so that a condition starting with AND can be appended directly.
const QString offenMitKontakt = u" FROM depot d INNER JOIN stamm s ON s.Referenz = d.Referenz WHERE d.Verkaufdatum IS NULL"_s;

// Every open position in the order of its number: SQLite keeps a CROSS JOIN's order, so it walks
// the positions by number and reads a page's rows alone, where it would otherwise walk the
// contacts first and sort every open position for the first page (PostgreSQL plans it as the
// inner join).
const QString alleOffenen = u" FROM depot d CROSS JOIN stamm s WHERE s.Referenz = d.Referenz AND d.Verkaufdatum IS NULL"_s;

// The grid columns in their order of display. The names must occur in positionsspalten; the
// constructor extends a copy for single lists.
const QStringList standardspalten { u"Filialnummer"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s, u"WKN"_s,
    u"ISIN"_s, u"Bezeichnung"_s, u"Kaufdatum"_s, u"Anzahl"_s, u"Kaufbetrag"_s, u"Bewertung"_s, u"Erfolg"_s, u"Tage"_s,
    u"Entwicklung"_s, u"Rendite"_s, u"KursStopLoss"_s, u"KursZiel"_s, u"Kursdatum"_s, u"Bewertungkurs"_s,
    u"Kaufkurs"_s, u"Branche"_s, u"RisikoKlasse"_s, u"Nummer"_s, u"Referenz"_s, u"Devisenkurs_Bewertung"_s,
    u"Devisenkurs_Kauf"_s, u"Kursfaktor"_s, u"SonstigerErtrag"_s, u"LaufzeitEnde"_s };

// What sets one list apart from the others. bericht also gives the name of the export file, and
// bedingung is either empty or SQL that starts with a space and AND, ready to follow
// offenMitKontakt.
struct Seitenart
{
    QString titel;
    QString text;
    QString bericht;
    QString bedingung;
};

// A free function of art, because the list's constructor needs these texts for its base class,
// before m_art has a value.
Seitenart seitenart(TDepotauswertungsliste::Art art)
{
    using A = TDepotauswertungsliste::Art;
    switch (art) {
    case A::Gesamtbestand:
        return { u"Gesamtbestand über alle Kunden"_s,
            u"Überblick über sämtliche in Ihren Depots erfassten Werte (Farbkennzeichnung, welche Papiere im Plus "
            "liegen und wo Anlagedauer 365 Tg. überschritten ist = grün ... Infos für Akquise und Kundenansprache "_s,
            u"Depotauswertung"_s, QString() };
    // A threshold of 40 lists a position at a price of 40 or 38, but not at 41. If the threshold
    // or the price is null, the comparison is not true and the row stays out.
    case A::StopLoss:
        return { u"Stop Loss erreicht"_s, u"Positionen, deren Kurs die Stop-Loss-Schwelle erreicht hat."_s,
            u"DepotauswertungStopLoss"_s, u" AND d.KursStopLoss > 0 AND d.KursStopLoss >= d.Bewertungkurs"_s };
    // Without the test for > 0, a target of 0 would count as reached at every positive price.
    case A::Kursziel:
        return { u"Kursziel erreicht "_s, u"Positionen, deren Kurs das Kursziel erreicht hat."_s,
            u"DepotauswertungKursziel"_s, u" AND d.KursZiel > 0 AND d.KursZiel <= d.Bewertungkurs"_s };
    // The condition has two parameters, which neuLaden sets before it opens the list; opening it
    // by another way would need them too.
    case A::Laufzeitende:
        return { u"Laufzeitende in den nächsten 45 Tagen"_s,
            u"Positionen, deren Laufzeit in den 45 Tagen vor oder nach dem Tagesdatum endet."_s,
            u"DepotauswertungLaufzeitEnde"_s, u" AND d.LaufzeitEnde >= :von AND d.LaufzeitEnde <= :bis"_s };
    }
    return {};
}

// A column that the open dataset lacks is skipped, so a change to the select list does not break
// this.
void titelSetzen(Dataset &liste)
{
    const QList<std::pair<QString, QString>> titel { { u"Filialnummer"_s, u"F-Nr"_s },
        { u"Kundennummer"_s, u"KD-Nr"_s }, { u"Bewertungkurs"_s, u"akt Kurs"_s } };
    for (const auto &[feld, text] : titel)
        if (kalvero::db::Field *spalte = liste.findField(feld))
            spalte->setDisplayLabel(text);
    for (const QString &geld : { u"Kaufbetrag"_s, u"Bewertung"_s, u"Erfolg"_s, u"SonstigerErtrag"_s,
             u"Verkaufbetrag"_s })
        if (kalvero::db::Field *spalte = liste.findField(geld))
            spalte->setDisplayFormat(u"#,##0.00"_s);
    if (kalvero::db::Field *prozent = liste.findField(u"KursStopLossP"_s))
        prozent->setDisplayFormat(u"0.00 %"_s);
}

} // namespace

// The number in the name is the value of art: Gesamtbestand gives Depotliste0, Laufzeitende
// Depotliste3. Reordering the enum would therefore rename the lists. Laufzeitende is the one list
// that is not editable.
TDepotauswertungsliste::TDepotauswertungsliste(Art art, QWidget *parent)
    : TVertragslistenfenster(new QueryDataset(DM2->ADOConnection1),
        { .name = u"Depotliste%1"_s.arg(int(art)),
            .titel = seitenart(art).titel,
            .text = seitenart(art).text,
            .hilfeseite = u"Depotauswertung.htm"_s,
            .berichtsname = seitenart(art).bericht,
            .exportname = seitenart(art).bericht + u".xls"_s,
            .knoepfe = { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
                Datensatzknopf::Letzter },
            .bearbeitbar = art != Art::Laufzeitende },
        parent)
    , m_art(art)
{
    liste()->setObjectName(u"queryDepot"_s);
    if (art == Art::Gesamtbestand) {
        liste()->setSql(positionsspalten + alleOffenen);
        // The number of those rows from the counter the triggers keep; without it the rows
        // counted in the order that suits the engine (SQLite: the contacts with the index of the
        // open positions).
        const QString zaehler = zeilenzaehler::zaehlSql(*DM2->ADOConnection1, zeilenzaehler::depotauswertung);
        // The fallback count uses the inner join, which selects the same rows as alleOffenen, so
        // the number fits the list with either source.
        liste()->setCountSql(zaehler.isEmpty() ? u"SELECT COUNT(*)"_s + offenMitKontakt : zaehler);
    } else {
        liste()->setSql(positionsspalten + offenMitKontakt + seitenart(art).bedingung);
    }
    // The query joins two tables, so the one that takes the edits is named, with the key that
    // finds its row. Columns from stamm have no place in such an update, which is why the hook
    // below refuses changes to them.
    liste()->setUpdateTable(u"depot"_s);
    liste()->setKeyFields({ u"Nummer"_s });
    liste()->afterOpen = [art](Dataset &offen) {
        titelSetzen(offen);
        // Page 0 edits only the thresholds and the remark; every list keeps the contact's data.
        for (kalvero::db::Field *feld : offen.fields()) {
            const QString name = feld->name().toLower();
            const bool kontakt = name == u"filialnummer"_s || name == u"kundennummer"_s || name == u"nachname"_s
                || name == u"vorname"_s;
            const bool schwelle = name == u"kursziel"_s || name == u"kursstoploss"_s || name == u"depotbemerkung"_s;
            // Kaufkurs, for example, is refused on page 0 but accepted in the StopLoss list.
            // Nummer is refused everywhere, because a changed key would no longer find its row.
            if (kontakt || name == u"nummer"_s || (art == Art::Gesamtbestand && !schwelle))
                feld->onValidate = [](kalvero::db::Field &) {
                    throw kalvero::db::ValidationError(u"Diese Spalte kann in dieser Liste nicht geändert werden."_s);
                };
        }
    };
    QStringList spalten = standardspalten;
    if (art == Art::Gesamtbestand) {
        spalten.prepend(u"DepotName"_s);
        spalten << u"DepotBemerkung"_s << u"Devisenkurs_Verkauf"_s << u"Verkaufbetrag"_s << u"Verkaufdatum"_s
                << u"Verkaufkurs"_s;
    }
    // Puts the column directly behind its threshold: KursStopLoss stands at index 15, so the new
    // one goes to 16, before KursZiel. If the name were missing, indexOf would give -1 and the
    // column would land at the front.
    if (art == Art::StopLoss)
        spalten.insert(spalten.indexOf(u"KursStopLoss"_s) + 1, u"KursStopLossP"_s);
    gitterSpalten(*gitter(), spalten);
    // A view does not take ownership of its delegate; the grid as parent deletes it.
    gitter()->setItemDelegate(new Depotfarben(gitter()));
    // On a page of the evaluation window "Schließen" closes that window.
    for (QAction *aktion : berichtsleiste()->actions()) {
        // The action is found by its caption, so this text must equal the one the base class uses.
        // Its connections to this list are cut first, as a click would otherwise also run what the
        // base class attached. window() is asked at the click, when the list already sits inside
        // the evaluation window.
        if (aktion->text() == u"Schließen"_s) {
            disconnect(aktion, &QAction::triggered, this, nullptr);
            connect(aktion, &QAction::triggered, this, [this] { window()->close(); });
        }
    }
    if (art == Art::Gesamtbestand) {
        gitter()->setContextMenuPolicy(Qt::ActionsContextMenu);
        QAction *springen = new QAction(u"zum Kunden springen...."_s, gitter());
        connect(springen, &QAction::triggered, this, [this] { kontaktZeigen(); });
        QAction *infos = new QAction(u"Wertpapierinformationen sehen"_s, gitter());
        // Without a current row there is no WKN to look up, so the click does nothing.
        connect(infos, &QAction::triggered, this, [this] {
            if (liste()->active() && !liste()->isEmpty())
                wertpapierInfoZeigen(liste()->value(u"WKN"_s).toString(), window());
        });
        // With ActionsContextMenu the grid shows its own actions as the menu, so adding them here
        // is all that is needed.
        gitter()->addActions({ springen, infos });
        leiste()->aktion(u"Filterdialog einschalten"_s, false);
    }
}

void TDepotauswertungsliste::neuLaden()
{
    // Page 0 keeps its rows while the window is open; the other pages read afresh.
    if (m_art == Art::Gesamtbestand && liste()->active())
        return;
    // The list is closed before its parameters change, and the new values take effect at the open
    // below.
    liste()->close();
    if (m_art == Art::Laufzeitende) {
        // The range is worked out at each load and so follows the calendar while the window stays
        // open. On 15 June it runs from 1 May to 30 July, with both limits at midnight and both
        // included.
        const QDate heute = kalvero::Clock::today();
        liste()->setParam(u"von"_s, QDateTime(heute.addDays(-45), QTime(0, 0)));
        liste()->setParam(u"bis"_s, QDateTime(heute.addDays(45), QTime(0, 0)));
    }
    // This order is what the CROSS JOIN in alleOffenen is built for; with another one the database
    // would have to sort the open positions before it could give the first page.
    liste()->setSort(u"Nummer"_s);
    liste()->open();
}

void TDepotauswertungsliste::berichtsdatenSetzen(Berichtskontext &kontext)
{
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    kontext.setBerichtsdaten(2, liste());
}

// Opens the contact of the current row and then brings the AdvDepot page to the front. Kontakte is
// tested after the opening, because there may still be no contact window to switch.
void TDepotauswertungsliste::kontaktZeigen()
{
    if (!liste()->active() || liste()->isEmpty())
        return;
    kontaktOeffnen(liste()->value(u"Referenz"_s), false);
    if (Kontakte && Kontakte->AdvDepot)
        Kontakte->AdvOfficePager1->setCurrentWidget(Kontakte->AdvDepot);
}

// The date is compared at midnight, exactly as ausschuettungBuchen writes it, and the description
// must be the same text. A booking of the same day under another wording does not count, nor does
// one on a position sold since.
bool ausschuettungGebucht(kalvero::db::Connection &db, const QString &wkn, const QDate &datum, const QString &beschreibung)
{
    return db.scalar(u"SELECT COUNT(*) FROM ErtraegeDepot e INNER JOIN depot d ON d.Nummer = e.NummerDepot"
                     " WHERE d.WKN = :wkn AND d.Verkaufdatum IS NULL AND e.Datum = :datum AND e.Bezeichnung = :text"_s,
               { { u"wkn"_s, wkn }, { u"datum"_s, QDateTime(datum, QTime(0, 0)) }, { u"text"_s, beschreibung } })
               .toInt()
        > 0;
}

// The insert must run before the update, since the new total is summed from the income rows. With
// Anzahl 100 and 0.25 per piece, a position gets a row of 25.00; if its earlier rows come to
// 10.00, SonstigerErtrag becomes 35.00. When no position matches, nothing is written and the
// result is 0.
int ausschuettungBuchen(kalvero::db::Connection &db, const QString &wkn, double betragJeStueck, const QDate &datum,
    const QString &beschreibung)
{
    // Bought on or before the day, whatever time of day a purchase carries.
    const QString positionen = u"SELECT Nummer FROM depot WHERE WKN = :wkn AND Verkaufdatum IS NULL"
                               " AND Kaufdatum < :danach"_s;
    // For a date of 15 June the limit is 16 June 00:00: a purchase on the 15th at 14:30 is
    // included, one on the 16th is not.
    const QVariantMap parameter { { u"wkn"_s, wkn }, { u"danach"_s, QDateTime(datum.addDays(1), QTime(0, 0)) } };
    int anzahl = 0;
    db.transaction([&] {
        // The insert gets a copy with three more values, because the update knows only wkn and
        // danach.
        QVariantMap mitBetrag = parameter;
        mitBetrag.insert(u"datum"_s, QDateTime(datum, QTime(0, 0)));
        mitBetrag.insert(u"betrag"_s, betragJeStueck);
        mitBetrag.insert(u"text"_s, beschreibung);
        // The cast gives the bound amount a fixed type; PostgreSQL may otherwise take the type
        // from the other factor, which would not suit a fraction if that is a whole number.
        anzahl = db.execCount(
            u"INSERT INTO ErtraegeDepot (ID, NummerDepot, Datum, Bezeichnung, Betrag) SELECT %1, d.Nummer, :datum,"
            " :text, d.Anzahl * CAST(:betrag AS DOUBLE PRECISION) FROM depot d WHERE d.Nummer IN (%2)"_s.arg(
                neueGuidSql(db), positionen),
            mitBetrag);
        // The total is computed anew and not increased, so it replaces whatever SonstigerErtrag
        // held before. COALESCE covers a position with an empty Anzahl, whose product, and perhaps
        // whole sum, is null.
        db.exec(u"UPDATE depot SET SonstigerErtrag = (SELECT COALESCE(SUM(e.Betrag), 0.0) FROM ErtraegeDepot e"
                " WHERE e.NummerDepot = depot.Nummer) WHERE Nummer IN (%1)"_s.arg(positionen),
            parameter);
    });
    return anzahl;
}

TDepotauswertung::TDepotauswertung(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_seiten(new QTabWidget)
    , m_ausschuettung(new QueryDataset(DM2->ADOConnection1, this))
{
    setObjectName(u"Depotauswertungen"_s);
    setWindowTitle(u"Depotauswertungen"_s);
    auto *spalte = new QVBoxLayout(this);
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Depotauswertung.htm"_s);
    });
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    spalte->addWidget(leiste);
    m_seiten->setObjectName(u"AdvPageControl1"_s);
    using A = TDepotauswertungsliste::Art;
    // The order matters: it makes the tab index, the index in m_listen and the value of Art the
    // same number, and it puts the booking page added next at index 4, as ausschuettungsseite
    // expects.
    for (const A art : { A::Gesamtbestand, A::StopLoss, A::Kursziel, A::Laufzeitende }) {
        auto *liste = new TDepotauswertungsliste(art);
        m_listen << liste;
        m_seiten->addTab(liste, seitenart(art).titel);
    }
    m_seiten->addTab(ausschuettungBauen(), u"Erfassung von Ausschüttungen/Sonstigen Erträgen"_s);
    // Connected after the tabs are in place, because adding the first one already changes the
    // current index.
    connect(m_seiten, &QTabWidget::currentChanged, this, &TDepotauswertung::seiteGewaehlt);
    spalte->addWidget(m_seiten, 1);
    resize(1400, 760);
    if (GF)
        GF->translation(this);
}

// Null for an index without a list, which includes the booking page.
TDepotauswertungsliste *TDepotauswertung::liste(int seite) const
{
    return m_listen.value(seite);
}

QWidget *TDepotauswertung::ausschuettungBauen()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *erklaerung = new QLabel(u"Hier können Sie bequem für ein Wertpapier die sonstigen Einträge nacherfassen. WKN "
                                  "eintragen und Ertrag pro Stück. Dann Berechnung ausführen. (=verbesserte "
                                  "Depotauswertung für Kunden)"_s);
    erklaerung->setWordWrap(true);
    spalte->addWidget(erklaerung);
    auto *form = new QFormLayout;
    m_wkn = new QLineEdit;
    m_wkn->setObjectName(u"edtWKN"_s);
    m_betrag = new QLineEdit;
    m_betrag->setObjectName(u"edtBetrag"_s);
    m_datum = new QLineEdit;
    m_datum->setObjectName(u"edtDatum"_s);
    m_beschreibung = new QLineEdit;
    m_beschreibung->setObjectName(u"edtBeschreibung"_s);
    // The limit holds for this field alone; ausschuettungBuchen does not check the length of the
    // text it is given.
    m_beschreibung->setMaxLength(49);
    form->addRow(u"WKN (Wertpapierkenn-Nummer):"_s, m_wkn);
    form->addRow(u"Betrag in EUR pro Stück:"_s, m_betrag);
    form->addRow(u"Datum:"_s, m_datum);
    form->addRow(u"Beschreibung:"_s, m_beschreibung);
    spalte->addLayout(form);
    spalte->addWidget(new QLabel(u"Bitte füllen Sie die Angaben WKN, Betrag, Datum, Beschreibung aus und klicken Sie "
                                 "dann auf Berechnungen ausführen"_s));
    auto *knopf = new QPushButton(u"Berechnungen jetzt ausführen"_s);
    knopf->setObjectName(u"btnBerechnungen"_s);
    connect(knopf, &QPushButton::clicked, this, &TDepotauswertung::berechnungenAusfuehren);
    spalte->addWidget(knopf, 0, Qt::AlignLeft);
    // Amount and description do not narrow the list, so only these two fields reread it, at every
    // change of their text.
    for (QLineEdit *feld : { m_wkn, m_datum })
        connect(feld, &QLineEdit::textChanged, this, &TDepotauswertung::ausschuettungEinschraenken);

    m_ausschuettung->setObjectName(u"queryAusschuettung"_s);
    auto *gitter = new QTableView;
    gitter->setObjectName(u"gridAusschuettung"_s);
    // The view does not own its model, so the window is made its parent.
    gitterBinden(*gitter, *new DatasetModel(m_ausschuettung, this), false);
    spalte->addWidget(gitter, 1);
    return seite;
}

// While the WKN is empty or the date unreadable, the page lists all open positions. Once both are
// usable, the conditions are the same as in ausschuettungBuchen, so the user sees the very rows
// that a booking would change.
void TDepotauswertung::ausschuettungEinschraenken()
{
    // The list is read while its page shows: the date set at showing the window would otherwise
    // read and sort every open position for a page the user may not open.
    if (m_seiten->currentIndex() != ausschuettungsseite) {
        m_ausschuettung->close();
        return;
    }
    const QDate datum = datumLesen(m_datum->text());
    const QString wkn = m_wkn->text().trimmed();
    const bool eingeschraenkt = datum.isValid() && !wkn.isEmpty();
    TDatensatzleiste::ausfuehren([&] {
        m_ausschuettung->close();
        // Removes the values of the previous query, as the unrestricted one has no parameters to
        // bind them to.
        m_ausschuettung->clearParams();
        m_ausschuettung->setSql(
            u"SELECT WKN, Bezeichnung, Kaufdatum, Anzahl, Verkaufdatum, Kursdatum, Bewertungkurs, ISIN, Kursfaktor,"
            " SonstigerErtrag, Nummer FROM depot WHERE Verkaufdatum IS NULL"_s
            + (eingeschraenkt ? u" AND WKN = :wkn AND Kaufdatum < :danach"_s : QString()));
        if (eingeschraenkt) {
            m_ausschuettung->setParam(u"wkn"_s, wkn);
            m_ausschuettung->setParam(u"danach"_s, QDateTime(datum.addDays(1), QTime(0, 0)));
        }
        m_ausschuettung->setSort(u"WKN, Nummer"_s);
        m_ausschuettung->open();
        if (kalvero::db::Field *kurs = m_ausschuettung->findField(u"Bewertungkurs"_s))
            kurs->setDisplayLabel(u"akt Kurs"_s);
    });
}

// The checks run in the order of the form's first needs: amount, date, WKN, description. The first
// that fails shows its warning and ends the call, before the database is touched.
void TDepotauswertung::berechnungenAusfuehren()
{
    const std::optional<double> betrag = zahlLesen(m_betrag->text());
    const QDate datum = datumLesen(m_datum->text());
    const QString wkn = m_wkn->text().trimmed();
    const QString beschreibung = m_beschreibung->text().trimmed();
    // Tests whether a number could be read, not how large it is; a 0 passes this test.
    if (!betrag) {
        meldungen().warning(u"Die Betragseingabe kann nicht verarbeitet werden"_s);
        return;
    }
    if (!datum.isValid()) {
        meldungen().warning(u"Sie haben kein gültiges Datum eingetragen"_s);
        return;
    }
    if (wkn.isEmpty()) {
        meldungen().warning(u"Sie haben keine gültige WKN eingetragen"_s);
        return;
    }
    if (beschreibung.isEmpty()) {
        meldungen().warning(u"Sie haben keine Beschreibung eingetragen"_s);
        return;
    }
    kalvero::db::Connection &db = *DM2->ADOConnection1;
    bool doppelt = false;
    // A failed query has to end the booking here: doppelt would still be false, and an existing
    // booking would be repeated without the question.
    if (!TDatensatzleiste::ausfuehren([&] { doppelt = ausschuettungGebucht(db, wkn, datum, beschreibung); }))
        return;
    if (doppelt
        && !meldungen().ask(u"„%1“ zum %2 ist für diese WKN bereits gebucht. Soll der Betrag noch einmal gebucht "
                            "werden?"_s.arg(beschreibung, datum.toString(u"dd.MM.yyyy"_s))))
        return;
    // After an error the message of success below must not appear.
    if (!TDatensatzleiste::ausfuehren([&] { ausschuettungBuchen(db, wkn, *betrag, datum, beschreibung); }))
        return;
    // Rereads the page so that it shows the new SonstigerErtrag.
    ausschuettungEinschraenken();
    meldungen().information(u"Die Berechnungen wurden durchgeführt"_s);
}

void TDepotauswertung::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Only a showing by the program fills in today's date, and only into an empty field,
    // so that a date the user typed stays.
    if (event->spontaneous())
        return;
    // Each position page reads its list when it shows (TVertragslistenfenster), so the window
    // waits only for the page the user sees.
    if (m_datum->text().isEmpty())
        m_datum->setText(kalvero::Clock::today().toString(u"dd.MM.yyyy"_s));
}

// Leaving the booking page runs nothing here, so its rows stay loaded.
void TDepotauswertung::seiteGewaehlt(int seite)
{
    // Pages 1 to 3 read afresh when they show (TVertragslistenfenster).
    if (seite == ausschuettungsseite)
        ausschuettungEinschraenken();
}

// Two passes are needed: were each list closed right after saving, a refusal by the third would
// leave the window open with the first two already empty.
void TDepotauswertung::closeEvent(QCloseEvent *event)
{
    for (TDepotauswertungsliste *liste : std::as_const(m_listen)) {
        if (!offeneZeileSpeichern(*liste->liste())) {
            event->ignore();
            return;
        }
    }
    // The next showing reads every list afresh.
    for (TDepotauswertungsliste *liste : std::as_const(m_listen))
        liste->liste()->close();
    m_ausschuettung->close();
    QWidget::closeEvent(event);
}

// Registers only the way to create the window; it is built when the register calls the function.
// This has to run before the window is requested under this name.
void depotauswertungVerdrahten()
{
    fensterregister().registrieren(
        u"TDepotauswertung"_s, [](QWidget *besitzer) { return new TDepotauswertung(besitzer); });
}
