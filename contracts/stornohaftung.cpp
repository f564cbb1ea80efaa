/*
 * Lists the contracts whose cancellation liability ends tomorrow or later, totals them in the
 * footer and recalculates their reserves on request. The window loads through neuLaden, which sets
 * up the query, opens it and refreshes the footer; the recalculation first saves the row being
 * edited, then updates the table in SQL and reloads. List, totals and update must select the same
 * contracts, so they share one condition and one cut-off moment. Months are counted in C++ for the
 * displayed columns and in SQL for the update, and a change to the counting has to reach both.
 */
#include "contracts/stornohaftung.h"

#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/records/vertragsregeln.h"
#include "core/report/berichtskontext.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QSqlQuery>
#include <QTimeZone>
#include <QToolBar>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace stornohaftung {

namespace {

// Each statement built on this must bind :morgen. The UPDATE below cannot use the text because of
// its FROM and repeats the condition, so change both together. Rows without an end date never
// match.
const QString bedingung = u" FROM abschl WHERE StornohaftungBIS >= :morgen"_s;
// An average month (30.4375 days) in milliseconds, the unit of monateZwischen.
constexpr qint64 msJeDurchschnittsmonat = 2'629'800'000;

// The first moment of the next day, so an end at any time today is left out: on 10 May the limit
// is 11 May 00:00, and an end on 10 May at 18:00 is not listed.
QDateTime morgen(const QDate &heute)
{
    return QDateTime(heute.addDays(1), QTime(0, 0));
}

} // namespace

// Moving the start back a day makes the first day count. From 1 to 31 January is then 31 days,
// just over an average month of 30.4375 days, and gives 1; 30 days would give 0.
qint64 monate(const QDateTime &von, const QDateTime &bis)
{
    // A missing date gives 0 months, the same value the update uses to leave a row out.
    if (!von.isValid() || !bis.isValid())
        return 0;
    return monateZwischen(von.addDays(-1), bis);
}

// Counts from yesterday, while the update counts its remaining months from the start of today, so
// the two can differ at a month's edge. On 10 May with an end on 9 June, this sees 31 days and
// gives 1; the update sees 30 and gives 0.
qint64 restmonate(const QDateTime &bis, const QDate &heute)
{
    if (!bis.isValid())
        return 0;
    return monateZwischen(QDateTime(heute.addDays(-1), QTime(0, 0)), bis);
}

void listeSetzen(QueryDataset &liste, const QDate &heute)
{
    // Nummer breaks ties between equal end dates, so the row order is fixed.
    liste.setSql(u"SELECT StornohaftungBIS, StornohaftungVON, StornohaftungUrsprungsbetrag, StornoReserve,"
                 " Zahlungsweise, Produktgruppe, ProvEuro, PGText, Produktschluessel, Beschreibung,"
                 " Vertragsdatum, Widerrufen, Nummer, Referenz, Nachname, Vorname"_s
        + bedingung + u" ORDER BY StornohaftungBIS, Nummer"_s);
    liste.setParam(u"morgen"_s, morgen(heute));
    liste.setUpdateTable(u"abschl"_s);
    // Read in pages in the statement's order (end, then number); a sort the user chose stays.
    if (liste.sort().isEmpty())
        liste.setSort(u"StornohaftungBIS"_s);
    // This runs on each reload, so the fields are added just once, and only while the dataset is
    // closed.
    if (!liste.findField(u"Monate"_s) && !liste.active()) {
        liste.addCalculatedField(u"Monate"_s, QMetaType::Int);
        liste.addCalculatedField(u"Restmonate"_s, QMetaType::Int);
    }
    // The day is captured by value because the handler outlives this call. Each reload installs a
    // new handler with the current day.
    liste.onCalcFields = [heute](Dataset &zeile) {
        const QDateTime bis = zeile.value(u"StornohaftungBIS"_s).toDateTime();
        zeile.setValue(u"Monate"_s, monate(zeile.value(u"StornohaftungVON"_s).toDateTime(), bis));
        zeile.setValue(u"Restmonate"_s, restmonate(bis, heute));
    };
}

Summen summen(kalvero::db::Connection &db, const QDate &heute)
{
    QSqlQuery abfrage = db.exec(u"SELECT COUNT(StornohaftungBIS), SUM(StornoReserve),"
                                " SUM(StornohaftungUrsprungsbetrag)"_s
            + bedingung,
        { { u"morgen"_s, morgen(heute) } });
    // An aggregate without grouping yields one row even when nothing matches. The sums are then
    // NULL and read as 0.
    if (!abfrage.next())
        return {};
    return { abfrage.value(0).toDouble(), abfrage.value(1).toDouble(), abfrage.value(2).toDouble() };
}

// Builds the month counts as SQL text and lets the database do the arithmetic. A liable amount of
// 1200 with 60 months in the period and 24 remaining gives a reserve of 480.
Aktualisierung reservenAktualisieren(kalvero::db::Connection &db, const QDate &heute)
{
    // The months as monateZwischen counts them, worked out by the engine for every listed row at
    // once: the calendar distance of the two moments in whole seconds (both engines read a stored
    // date as a moment without a zone), in milliseconds, over the average month, truncated.
    const auto sekunden = [&db](const QString &zeitpunkt) {
        // The first form is for SQLite, the second for PostgreSQL. Both cast to whole numbers so
        // that the later division truncates. arg replaces numbered markers only, so '%s' survives.
        return db.pick(u"CAST(strftime('%s', %1) AS INTEGER)"_s, u"CAST(EXTRACT(EPOCH FROM %1) AS bigint)"_s)
            .arg(zeitpunkt);
    };
    const auto monate = [](const QString &a, const QString &b) {
        // The brackets around the second operand matter: it may itself be a subtraction, and
        // without them the 86400 seconds would be taken off twice over instead of moving the start
        // back. 31 days are 2678400 seconds, which gives 1.
        return u"(abs(%1 - (%2)) * 1000 / %3)"_s.arg(a, b, QString::number(msJeDurchschnittsmonat));
    };
    const QString ende = sekunden(u"StornohaftungBIS"_s);
    // M1 from the day before the start, M2 from the first moment of today (a number the program
    // works out, read the same way).
    const QString gesamt = monate(ende, sekunden(u"StornohaftungVON"_s) + u" - 86400"_s);
    // Midnight is taken as UTC because the stored dates are read without a zone; local time would
    // shift the distance by the zone's offset.
    const QString rest
        = monate(ende, QString::number(QDateTime(heute, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch()));
    const QVariantMap parameter { { u"morgen"_s, morgen(heute) } };
    Aktualisierung ergebnis;
    db.transaction([&] {
        // Collects the rows with a period of 0 months, and COALESCE adds those without a start
        // date. They are reported to the user, since the reserve cannot be divided by 0 months.
        QSqlQuery kurz = db.exec(u"SELECT Nummer"_s + bedingung + u" AND COALESCE("_s + gesamt
                + u", 0) = 0 ORDER BY StornohaftungBIS, Nummer"_s,
            parameter);
        while (kurz.next())
            ergebnis.ohneZeitraum << u"Nr. %1"_s.arg(kurz.value(0).toLongLong());
        // Only rows whose reserve changes are written: a second run on the same day writes nothing.
        const QString neu = u"CAST(COALESCE(StornohaftungUrsprungsbetrag, 0) AS %1) / %2 * %3"_s.arg(
            db.pick(u"REAL"_s, u"double precision"_s), gesamt, rest);
        // The NULL test is needed because comparing NULL with <> is not true in SQL, so a reserve
        // that was never set would be skipped. Rows without a start also drop out, as their month
        // count is NULL.
        ergebnis.geaendert = db.execCount(u"UPDATE abschl SET StornoReserve = %1 WHERE StornohaftungBIS >= :morgen"
                                          " AND %2 <> 0 AND (StornoReserve IS NULL OR StornoReserve <> %1)"_s.arg(
                                              neu, gesamt),
            parameter);
    });
    return ergebnis;
}

} // namespace stornohaftung

// DM2 and its connection must exist before the window is created, because the dataset is built on
// them here.
TAnalyseStornohaftung::TAnalyseStornohaftung(QWidget *parent)
    : TVertragslistenfenster(new QueryDataset(DM2->ADOConnection1),
        { .name = u"AnalyseStornohaftung"_s,
            .titel = u"AnalyseStornohaftung"_s,
            .text = u"Alle Geschäfte, bei denen das Datum AblaufStornohaftung größer ist als das "
                    "Tagesdatum. Die Neuberechnung der Restsummen können Sie hier auf Knopfdruck für den "
                    "Produktbereich Vorsorge durchführen. Evt. Ablauf \"StornohaftungBIS\" abändern und "
                    "neu berechnen lassen. (Vorsorge mit Einmalzahlung keine automat. Berechnung der "
                    "Stornoreserve, das Ablaufdatum=Vertragsdatum, Stornobetrag=0). "_s,
            .hilfeseite = u"AnaylyseStornohaftung.htm"_s,
            .berichtsname = berichtsnamen::analyseStornohaftung,
            .exportname = u"AnalyseStornohaftung.xls"_s,
            .knoepfe = { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
                Datensatzknopf::Letzter, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen },
            .bearbeitbar = true },
        parent)
{
    liste()->setObjectName(u"queryliste"_s);
    QAction *aktualisieren = leiste()->aktion(u"Stornoreserven aktualisieren (Vorsorge)"_s);
    connect(aktualisieren, &QAction::triggered, this, &TAnalyseStornohaftung::reservenAktualisieren);
    // The names must match the columns selected in listeSetzen plus its two calculated fields.
    gitterSpalten(*gitter(),
        { u"StornohaftungBIS"_s, u"StornohaftungVON"_s, u"Monate"_s, u"StornohaftungUrsprungsbetrag"_s,
            u"Restmonate"_s, u"StornoReserve"_s, u"Widerrufen"_s, u"ProvEuro"_s, u"Produktgruppe"_s,
            u"PGText"_s, u"Produktschluessel"_s, u"Beschreibung"_s, u"Vertragsdatum"_s, u"Nachname"_s,
            u"Vorname"_s, u"Nummer"_s, u"Referenz"_s, u"Zahlungsweise"_s });
    // Set when the dataset opens, so each reload applies the formats again.
    liste()->afterOpen = [](Dataset &offen) {
        for (const QString &feld : { u"StornohaftungUrsprungsbetrag"_s, u"StornoReserve"_s, u"ProvEuro"_s })
            offen.field(feld).setDisplayFormat(u"#,##0.00 €"_s);
    };
}

// Closing comes first, because listeSetzen adds its fields to a closed dataset only. The day is
// read afresh, so a window left open past midnight moves to the new day on reload.
void TAnalyseStornohaftung::neuLaden()
{
    liste()->close();
    stornohaftung::listeSetzen(*liste(), kalvero::Clock::today());
    liste()->open();
    fussZeigen();
}

void TAnalyseStornohaftung::fussZeigen()
{
    // The totals come from the database and not from the loaded rows, so they cover the whole list
    // even while it is read in pages.
    const stornohaftung::Summen s = stornohaftung::summen(*DM2->ADOConnection1, kalvero::Clock::today());
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    // The count goes through the same format as the amounts: 12 contracts appear as 12,00.
    const auto zahl = [&deutsch](double wert) { return deutsch.toString(wert, 'f', 2); };
    fusszeile()->setText(u"Anzahl: %1    Stornoreserve: %2 €    Ursprungsbetrag: %3 €"_s.arg(
        zahl(s.anzahl), zahl(s.stornoreserve), zahl(s.ursprungsbetrag)));
}

void TAnalyseStornohaftung::reservenAktualisieren()
{
    // The open row must be stored first, so that the update works with its edited values and the
    // reload does not drop them. If it cannot be saved, nothing is recalculated.
    if (!offeneZeileSpeichern(*liste()))
        return;
    // Declared outside the lambda because the warning below needs it after the run.
    stornohaftung::Aktualisierung ergebnis;
    if (!TDatensatzleiste::ausfuehren([&] {
            ergebnis = stornohaftung::reservenAktualisieren(*DM2->ADOConnection1, kalvero::Clock::today());
            neuLaden();
        }))
        return;
    // Reached only when update and reload both succeeded.
    if (!ergebnis.ohneZeitraum.isEmpty())
        meldungen().warning(u"Bei diesen Geschäften ist der Zeitraum der Stornohaftung kürzer als ein Monat;"
                            " ihre Stornoreserve wurde nicht neu berechnet:\n"_s
            + ergebnis.ohneZeitraum.join(u", "_s));
}

void TAnalyseStornohaftung::berichtsdatenSetzen(Berichtskontext &kontext)
{
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    // The report draws on the window's own dataset, including the two calculated month fields.
    kontext.setBerichtsdaten(2, liste());
}
