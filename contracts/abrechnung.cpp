/*
 * Prints the commission statement for the contracts marked in the list and then takes them off
 * that list. Before a report, the numbers of the marked rows go into m_gedruckt and m_druck is
 * opened on exactly those contracts. After the report, the same numbers are written back as
 * settled and the list is read again. m_gedruckt links the two steps, so the report data must be
 * set before the follow-up runs.
 */
#include "contracts/abrechnung.h"

#include "contacts/lists/listenfenster.h"
#include "contracts/auswertungshilfen.h"
#include "core/datamodule/dm2.h"
#include "core/report/berichtskontext.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QTableView>

using namespace Qt::StringLiterals;
using kalvero::db::QueryDataset;

namespace abrechnung {

namespace {

// ":n0, :n1, ..." with the numbers as parameters.
QString nummernliste(const QVariantList &nummern, QVariantMap &parameter)
{
    // The numbers 17 and 42 give ":n0, :n1", with n0 = 17 and n1 = 42 added to the parameters; the
    // numbers themselves never enter the SQL text.
    QStringList platzhalter;
    for (qsizetype i = 0; i < nummern.size(); ++i) {
        platzhalter << u":n%1"_s.arg(i);
        parameter.insert(u"n%1"_s.arg(i), nummern.at(i));
    }
    return platzhalter.join(u", "_s);
}

} // namespace

void druckauswahlSetzen(QueryDataset &druck, const QVariantList &nummern)
{
    // The dataset is reused for every report: after five marked rows, a selection of two would
    // otherwise still carry n2 to n4.
    druck.close();
    druck.clearParams();
    QVariantMap parameter;
    // With nothing marked the condition becomes IN (NULL), which matches no row, so the sheet
    // stays empty instead of listing every open contract.
    const QString liste = nummern.isEmpty() ? u"NULL"_s : nummernliste(nummern, parameter);
    // The addition starts with AND, so abrechnungSql() has to end inside its WHERE clause. arg()
    // applies to the added text alone, before the +, and leaves any percent sign in the base
    // statement untouched.
    druck.setSql(TDM2::abrechnungSql() + u" AND a.Nummer IN (%1) ORDER BY a.Nummer"_s.arg(liste));
    for (auto it = parameter.cbegin(); it != parameter.cend(); ++it)
        druck.setParam(it.key(), it.value());
}

void alsAbgerechnetMarkieren(kalvero::db::Connection &db, const QVariantList &nummern, const QDateTime &jetzt)
{
    // One transaction around the loop keeps a failed update from leaving only part of a printed
    // sheet settled.
    db.transaction([&] {
        for (const QVariant &nummer : nummern)
            db.execCountPrepared(
                u"UPDATE abschl SET Abgerechnet = :ja, druckdatum = :jetzt WHERE Nummer = :nummer"_s,
                { { u"ja"_s, true }, { u"jetzt"_s, jetzt }, { u"nummer"_s, nummer } });
    });
}

} // namespace abrechnung

TAbrechnung::TAbrechnung(QWidget *parent)
    : TVertragslistenfenster(DM2->tablequAbrechnung,
        { .name = u"Abrechnung"_s,
            .titel = u"Abrechnung"_s,
            .text
            = u"Hier finden Sie alle Geschäfte, die noch abgerechnet werden müssen (Datensätze kann man "
              "mit Doppelklick öffnen) - Markieren Sie die zu druckenden Datensätze - Nach Vorschau od. "
              "Druck wird das Geschäft in dieser Liste nicht mehr angezeigt (Druckdatum wird "
              "zugeordnet). "_s,
            .hilfeseite = u"abrechnungen.htm"_s,
            .berichte = { berichtsnamen::abrechnungsbogen },
            .knoepfe = { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
                Datensatzknopf::Letzter } },
        parent)
    , m_druck(std::make_unique<QueryDataset>(DM2->ADOConnection1))
{
    m_druck->setObjectName(u"tablequAbrechnung"_s);
    // In pages by contract number, not all unsettled contracts at once.
    liste()->setSort(u"Nummer"_s);
    // Several rows can be marked at once; markierteNummern() reads this selection.
    gitter()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gitter()->setToolTip(u"rechte Maustaste erlaubt Direktsprung zum Datensatz, Doppelklick ermöglicht "
                         "sofortige Bearbeitung des Geschäftes"_s);
    gitterSpalten(*gitter(),
        { u"Datum"_s, u"Vertragsdatum"_s, u"Produktschluessel"_s, u"UmsatzEuro"_s, u"ProvEuro"_s,
            u"Bewertung"_s, u"Reserve1"_s, u"Nummer"_s, u"Abgerechnet"_s, u"Kundennummer"_s,
            u"Neugeschaeft"_s, u"PGText"_s });
    liste()->afterOpen = [](kalvero::db::Dataset &offen) {
        const std::pair<const char16_t *, const char16_t *> titel[] { { u"Datum", u"Statistikdatum" },
            { u"Produktschluessel", u"PS" }, { u"UmsatzEuro", u"UmsatzEUR" }, { u"ProvEuro", u"ProvEUR" },
            { u"Reserve1", u"BSV-/LV Nummer" }, { u"Kundennummer", u"KD-Nr." },
            { u"Neugeschaeft", u"Neugeschäft" } };
        for (const auto &[feld, text] : titel)
            offen.field(QString::fromUtf16(feld)).setDisplayLabel(QString::fromUtf16(text));
        for (const QString &feld : { u"UmsatzEuro"_s, u"ProvEuro"_s })
            offen.field(feld).setDisplayFormat(u"#,##0.00 €"_s);
    };
}

// Defined here because the header only declares QueryDataset, and unique_ptr needs the complete
// type to delete it.
TAbrechnung::~TAbrechnung() = default;

QVariantList TAbrechnung::markierteNummern()
{
    // The bookmarks of the marked rows name them; the list gives their numbers.
    QVariantList nummern;
    // Reading the numbers moves the list's current record, so its position is kept and restored at
    // the end.
    const QVariant zurueck = liste()->bookmark();
    for (const QVariant &zeile : markierteZeilen(*gitter())) {
        liste()->gotoBookmark(zeile);
        nummern << liste()->value(u"Nummer"_s);
    }
    if (zurueck.isValid())
        liste()->gotoBookmark(zurueck);
    return nummern;
}

void TAbrechnung::berichtsdatenSetzen(Berichtskontext &kontext)
{
    // Kept as a member so that nachBericht() settles what was printed, even if the marking has
    // changed by then.
    m_gedruckt = markierteNummern();
    abrechnung::druckauswahlSetzen(*m_druck, m_gedruckt);
    m_druck->open();
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    // The context gets a plain pointer; the window keeps ownership, and the dataset stays open
    // until nachBericht() closes it.
    kontext.setBerichtsdaten(6, m_druck.get());
}

void TAbrechnung::nachBericht()
{
    m_druck->close();
    // Only the statement sheet settles the contracts it printed.
    if (berichtsauswahl()->currentText().trimmed() != berichtsnamen::abrechnungsbogen || m_gedruckt.isEmpty())
        return;
    TDatensatzleiste::ausfuehren([this] {
        // The time is taken once, so all contracts of one print share the same druckdatum. If the
        // update throws, the refresh below is skipped.
        abrechnung::alsAbgerechnetMarkieren(*DM2->ADOConnection1, m_gedruckt, kalvero::Clock::now());
        // The list shows what is stored now: the settled contracts have left it.
        liste()->refresh();
    });
}

void TAbrechnung::kontaktZeigen()
{
    if (liste()->active() && !liste()->isEmpty())
        auswertung::kontaktBriefeOeffnen(liste()->value(u"Referenz"_s));
}
