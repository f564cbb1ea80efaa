// The quick search on generated contacts, beside the bare statement that does the same run by
// the engine's own command-line program (sqlite3 on the same file, psql on the same database).
// The contacts' surnames are skewed as in a real customer base (generate_contacts.cpp).
//   bench_schnellsuche [contacts ...] [--runs N]     default 100000 contacts, 9 runs
//   KALVERO_BENCH_MILLION=1 adds a run over 1 000 000 contacts (its generation takes minutes).
//   PostgreSQL too when KALVERO_TEST_PGHOST is set (scripts/pg-test-server).
//   KALVERO_BENCH_REUSE=1 uses the database of an earlier run with as many contacts again
//   (kontaktbestand.h; the contact list's bench shares it). KALVERO_BENCH_FALL=text runs only the
//   cases whose name holds the text; KALVERO_BENCH_SQLITE_SKIP=1 leaves SQLite out.
#include "benchdb.h"
#include "kontaktbestand.h"
#include "contacts/ergebnisschnellsuche.h"
#include "contacts/schnellsuchabfrage.h"
#include "core/common/programmwerte.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;

// One search to measure. felder needs at least one entry, because messen takes the first one to
// prepare the dialog, and at most five, because programm passes on no more. nurAmAnfang true looks
// for the text at the start of a field, false anywhere in it. The name is both the table's first
// column and what KALVERO_BENCH_FALL is matched against.
struct Fall
{
    QString name;
    QString profil;
    QStringList felder;
    QString text;
    bool nurAmAnfang;
};

// Built once and kept for the whole run, so the references handed out stay valid. The cases pair
// frequent, rare and unmatched texts with one field and with several, since each combination can
// lead an engine to a different plan.
const QList<Fall> &faelle()
{
    static const QList<Fall> liste {
        { u"Nachname, Anfang \"Mül\" (14 %)"_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"mül"_s, true },
        { u"Nachname, Anfang \"Müller\" (12 %)"_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"müller"_s, true },
        { u"Nachname, Anfang \"Schrö\""_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"schrö"_s, true },
        { u"Nachname, Anfang \"Zahnbo\" (selten)"_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"zahnbo"_s,
            true },
        { u"Nachname, Teil \"röde\""_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"röde"_s, false },
        { u"Nachname, Teil \"üll\""_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"üll"_s, false },
        { u"Nachname, Teil \"xyz\" (kein Treffer)"_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"xyz"_s,
            false },
        { u"Nachname, Teil \"ahnbo\" (selten)"_s, u"SucheAdressen"_s, { u"Nachname"_s }, u"ahnbo"_s, false },
        { u"Kundennummer, Anfang \"K-0500\""_s, u"SucheAdressen"_s, { u"Kundennummer"_s }, u"K-0500"_s,
            true },
        { u"fünf Kontaktfelder, Anfang \"Schrö\""_s, u"SucheAdressen"_s,
            { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s },
            u"schrö"_s, true },
        { u"fünf Kontaktfelder, Teil \"röde\""_s, u"SucheAdressen"_s,
            { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s },
            u"röde"_s, false },
        { u"fünf Kontaktfelder, Teil \"üll\""_s, u"SucheAdressen"_s,
            { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s },
            u"üll"_s, false },
        { u"fünf Kontaktfelder, Teil \"4711\" (ohne Buchstaben)"_s, u"SucheAdressen"_s,
            { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s },
            u"4711"_s, false },
        { u"Telefon, Teil \"4711\""_s, u"SucheTelefon"_s,
            { u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s, u"TelefonAuto"_s }, u"4711"_s,
            false },
    };
    return liste;
}

// Writes a value as an SQL text literal, with quotes inside it doubled: O'Neil becomes 'O''Neil'.
// Numbers are quoted as well, so 5 becomes '5'.
QString literal(const QVariant &wert)
{
    return u'\'' + wert.toString().replace(u'\'', u"''"_s) + u'\'';
}

// The bare statement of a search with its values written in. SQLite's command-line program
// has no kfold(): there the nearest native form is LIKE, which ignores case for ASCII letters only.
QString blankeAnweisung(const schnellsuche::Anfrage &anfrage, bool postgres)
{
    QString sql = anfrage.sql;
    if (!postgres) {
        static const QRegularExpression faltung(u"kfold\\(([^()]*)\\)"_s);
        // The coarse condition that stands in front of the folded comparison: a LIKE on :grob and
        // two instr tests in one pair of parentheses, with the AND behind it. It has to be removed
        // before the ESCAPE clauses are, because the pattern itself contains one and would no
        // longer match. Its text must follow the SQL that schnellsuche::bauen writes; if the two
        // differ, the condition silently stays in the bare statement.
        static const QRegularExpression vorfilter(
            u"\\((?:\"[^\"]*\"\\.)?\"[^\"]*\" LIKE :grob ESCAPE '\\\\' OR instr\\([^()]*\\) > 0 OR instr\\([^()]*\\) > 0\\) AND "_s);
        sql.replace(vorfilter, QString());
        sql.replace(faltung, u"\\1"_s);
        sql.replace(u" ESCAPE '\\'"_s, QString());
    }
    // Named placeholders give way to literals, as the statement goes to the command-line program
    // as plain text with nothing bound to it.
    for (auto it = anfrage.parameter.cbegin(); it != anfrage.parameter.cend(); ++it)
        sql.replace(u':' + it.key(), literal(it.value()));
    return sql;
}

// Runs the statement runs times in one session of the engine's program; its own timer.
double kommandozeile(
    const QString &sql, bool postgres, const QString &datei, const QString &datenbank, int runs)
{
    // The rows go nowhere, but all of them are made: a COUNT(*) around the statement would let
    // the engine skip the columns that the program reads.
    QString skript = postgres ? u"\\timing on\n\\o /dev/null\n"_s : u".timer on\n.output /dev/null\n"_s;
    // The statement is repeated within one session, so start-up and connecting stay out of the
    // times and later runs profit from warm caches, as they do in the program.
    for (int i = 0; i < runs; ++i)
        skript += sql + u";\n"_s;
    QProcess programm;
    // Error text arrives in the same stream as the timings, so the message below can show why none
    // were found.
    programm.setProcessChannelMode(QProcess::MergedChannels);
    if (postgres)
        programm.start(u"psql"_s,
            { u"-X"_s, u"-q"_s, u"-h"_s, test::postgresHost(), u"-p"_s, QString::number(test::postgresPort()),
                u"-U"_s, test::postgresUser(), u"-d"_s, datenbank });
    else
        programm.start(u"sqlite3"_s, { u"-batch"_s, datei });
    programm.write(skript.toUtf8());
    // Closing the input tells the program that the script is over; without it the program would
    // wait for more, and the wait below, which has no time limit, would never return.
    programm.closeWriteChannel();
    programm.waitForFinished(-1);
    const QString ausgabe = QString::fromUtf8(programm.readAllStandardOutput());
    static const QRegularExpression sqliteZeit(u"Run Time: real ([0-9.]+)"_s);
    static const QRegularExpression pgZeit(u"Time: ([0-9.]+) ms"_s);
    QList<double> zeiten;
    for (auto it = (postgres ? pgZeit : sqliteZeit).globalMatch(ausgabe); it.hasNext();) {
        const double wert = it.next().captured(1).toDouble();
        // sqlite3 reports seconds and psql milliseconds: "real 0.012" becomes 12, while "Time:
        // 12.345 ms" is taken as it is.
        zeiten << (postgres ? wert : wert * 1000);
    }
    if (zeiten.isEmpty())
        QTextStream(stderr) << "no timing from the command-line program: " << ausgabe << '\n';
    return median(zeiten);
}

// The program's search as the window runs it: statement, result, count, grid.
double programm(TErgebnisSchnellsuche &dialog, const Fall &fall, int runs, int &zeilen)
{
    QList<double> zeiten;
    for (int i = 0; i < runs; ++i) {
        // value() gives an empty string past the end of the list, so a case with one field blanks
        // the other four instead of searching with those of an earlier case.
        pw().suchfeld1 = fall.felder.value(0);
        pw().suchfeld2 = fall.felder.value(1);
        pw().suchfeld3 = fall.felder.value(2);
        pw().suchfeld4 = fall.felder.value(3);
        pw().suchfeld5 = fall.felder.value(4);
        QElapsedTimer uhr;
        uhr.start();
        dialog.btnstartClick();
        zeiten << uhr.nsecsElapsed() / 1e6;
    }
    // -1 in the rows column means that the search left no open result, as distinct from 0 for a
    // search without hits.
    zeilen = dialog.ostrelsearch->active() ? dialog.ostrelsearch->recordCount() : -1;
    return median(zeiten);
}

void messen(bool postgres, int kontakte, int runs)
{
    // Name and path must agree with those in kontaktbestand.cpp: the command-line programs open
    // the database by them, not through the connection.
    const QString name = u"bench_kontakte_%1"_s.arg(kontakte);
    const QString datei = QDir::tempPath() + u"/kalvero-bench/"_s + name + u"/persdat.db"_s;
    QElapsedTimer uhr;
    uhr.start();
    auto verbindung = bench::kontaktbestand(postgres ? db::Dialect::Postgres : db::Dialect::Sqlite, kontakte);
    // A reused database comes back from kontaktbestand without fresh statistics, so they are
    // gathered here for both paths, before anything is measured.
    verbindung->exec(verbindung->pick(u"ANALYZE"_s, u"ANALYZE stamm"_s));
    QTextStream out(stdout);
    out << "\n"
        << (postgres ? "postgres" : "sqlite") << ", " << kontakte << " contacts (ready in "
        << uhr.elapsed() / 1000.0 << " s), median of " << runs << " runs, ms\n"
        << "| case | rows | program | of it: statement built | of it: result set opened "
           "| of that: statement alone | bare statement | ratio |\n"
        << "|---|---|---|---|---|---|---|---|\n";

    // Unset, the variable is empty, and every name contains the empty string, so all cases run.
    // The comparison is case-sensitive.
    const QString nurFall = qEnvironmentVariable("KALVERO_BENCH_FALL");
    for (const Fall &fall : faelle()) {
        if (!fall.name.contains(nurFall))
            continue;
        TErgebnisSchnellsuche dialog;
        dialog.vorbereiten(verbindung, fall.profil, fall.felder.first(), fall.text, false);
        dialog.findChild<QCheckBox *>(u"checkAnfang"_s)->setChecked(fall.nurAmAnfang);
        int zeilen = 0;
        const double eigen = programm(dialog, fall, runs, zeilen);
        // Building is timed on its own, and the request from the last round is what the three
        // measurements below run, so they all use the same SQL and values. The parts are measured
        // separately from the whole and need not add up to it.
        QList<double> bauzeiten;
        schnellsuche::Anfrage anfrage;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer bau;
            bau.start();
            anfrage = schnellsuche::bauen(*verbindung, fall.profil, fall.felder, fall.text, fall.nurAmAnfang);
            bauzeiten << bau.nsecsElapsed() / 1e6;
        }
        QList<double> oeffnen;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer uhr;
            uhr.start();
            db::QueryDataset ergebnis(verbindung);
            ergebnis.setReadOnly(true);
            ergebnis.setSql(anfrage.sql);
            for (auto it = anfrage.parameter.cbegin(); it != anfrage.parameter.cend(); ++it)
                ergebnis.setParam(it.key(), it.value());
            ergebnis.open();
            ergebnis.recordCount();
            oeffnen << uhr.nsecsElapsed() / 1e6;
        }
        QList<double> anweisung;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer uhr;
            uhr.start();
            QSqlQuery abfrage = verbindung->exec(anfrage.sql, anfrage.parameter);
            // Stepping through all rows belongs to the measurement: SQLite computes rows as they
            // are fetched, so without the loop little more than the first would be timed.
            while (abfrage.next()) { }
            anweisung << uhr.nsecsElapsed() / 1e6;
        }
        // The ratio in the last column divides the program's median by this one: 12 ms against 8
        // ms gives 1.50.
        const double blank = kommandozeile(blankeAnweisung(anfrage, postgres), postgres, datei, name, runs);
        out << "| " << fall.name << " | " << zeilen << " | " << QString::number(eigen, 'f', 1) << " | "
            << QString::number(median(bauzeiten), 'f', 1) << " | " << QString::number(median(oeffnen), 'f', 1)
            << " | " << QString::number(median(anweisung), 'f', 1) << " | " << QString::number(blank, 'f', 1)
            << " | " << QString::number(eigen / blank, 'f', 2) << " |\n";
        out.flush();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when QApplication is constructed, so the default has to be set before
    // that. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    QList<int> groessen;
    int runs = 9;
    const QStringList argumente = app.arguments().mid(1);
    // Any argument other than --runs with its number is a contact count: "50000 --runs 5 200000"
    // measures 50 000 and then 200 000 contacts, with 5 runs each.
    for (qsizetype i = 0; i < argumente.size(); ++i) {
        if (argumente.at(i) == u"--runs"_s && i + 1 < argumente.size())
            runs = argumente.at(++i).toInt();
        else
            groessen << argumente.at(i).toInt();
    }
    if (groessen.isEmpty())
        groessen << 100000;
    // The check keeps a million given on the command line from being measured twice.
    if (qEnvironmentVariableIntValue("KALVERO_BENCH_MILLION") == 1 && !groessen.contains(1000000))
        groessen << 1000000;
    for (const int kontakte : std::as_const(groessen)) {
        if (qEnvironmentVariableIntValue("KALVERO_BENCH_SQLITE_SKIP") != 1)
            messen(false, kontakte, runs);
        if (bench::postgresConfigured())
            messen(true, kontakte, runs);
    }
    return 0;
}
