/*
 * Checks that rich text stored in plain-text database columns is turned into plain text while
 * formatted-text columns keep theirs. werte() supplies one shared list of cells with stored and
 * expected content; einfuegen writes them, a cleanup runs, and gelesen reads them back. The
 * cleanup is reached in two ways: through a full upgrade in aktualisieren, or through nachholen,
 * which depends on a mark in Schluesselzaehler. The last test converts single strings without a
 * database.
 */
#include "../core/hauptdatenbank.h"
#include "dbadmin/databasechecker.h"
#include "dbadmin/klartextbereinigung.h"
#include "dbadmin/richtext.h"

#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// What the rich-text control of earlier versions stored for typed text.
QString alsHtmlDokument(const QString &text)
{
    // toHtml returns a whole HTML document even for empty text, so the result for QString() is not
    // an empty string.
    QTextDocument dokument;
    dokument.setPlainText(text);
    return dokument.toHtml();
}

// The blank before \b is text, the one after it only ends the control word. The plain text is
// "Rückruf heute", with no line break for the closing \par.
const QString rtfText = uR"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 R\'fcckruf \b heute\b0\par})"_s;

// One database cell: the row is found by schluessel = schluesselwert, gespeichert goes in before
// the cleanup and erwartet must come out after it.
struct Wert
{
    QString tabelle;
    QString schluessel; // column of the row's key
    QVariant schluesselwert;
    QString spalte;
    QString gespeichert;
    QVariant erwartet; // null: the column is empty after the upgrade
};

// Built anew on each call; the rows that keep their HTML match because toHtml gives the same
// document for the same input.
QList<Wert> werte()
{
    const QString position = u"Beratung Altersvorsorge\nzweite Zeile"_s;
    const QString formatiert = alsHtmlDokument(u"Notiz mit Format"_s);
    return {
        // Plain-text columns: rich text in them becomes its plain text.
        { u"PositionenRechnung"_s, u"IDRechnung"_s, 1, u"Artikelbeschreibung"_s, alsHtmlDokument(position),
            position },
        { u"PositionenRechnung"_s, u"IDRechnung"_s, 2, u"Artikelbeschreibung"_s, alsHtmlDokument(position),
            position },
        { u"PositionenRechnung"_s, u"IDRechnung"_s, 3, u"Artikelbeschreibung"_s, alsHtmlDokument(QString()),
            QVariant() },
        { u"Rechnung"_s, u"Nummerkomplett"_s, u"R1"_s, u"AdresseBild"_s, rtfText, u"Rückruf heute"_s },
        { u"Verteilerlisten"_s, u"Verteilerlistenname"_s, u"Kunden"_s, u"Verteilerliste"_s,
            alsHtmlDokument(u"a@example.org;\nb@example.org;"_s), u"a@example.org;\nb@example.org;"_s },
        // Plain text, and text that merely mentions markup, stays.
        { u"PositionenRechnung"_s, u"IDRechnung"_s, 4, u"Artikelbeschreibung"_s, u"<b>fett</b> bleibt"_s,
            u"<b>fett</b> bleibt"_s },
        { u"Rechnung"_s, u"Nummerkomplett"_s, u"R2"_s, u"AdresseBild"_s, u"Anna Müller\nHauptstr. 1"_s,
            u"Anna Müller\nHauptstr. 1"_s },
        // Formatted-text columns keep their rich text.
        { u"stamm"_s, u"Referenz"_s, 1, u"BemerkungenAllgemein"_s, formatiert, formatiert },
        { u"Letter"_s, u"ID"_s, 1, u"Haupttext"_s, rtfText, rtfText },
        { u"Rechnung"_s, u"Nummerkomplett"_s, u"R3"_s, u"Kopftext"_s, formatiert, formatiert },
    };
}

// Updates the row if its key exists and inserts it otherwise, so a key already present does no
// harm. Table and column names cannot be bound and go into the statement's text; the two values
// are bound.
void einfuegen(db::Connection &c, const Wert &wert)
{
    const QVariantMap werte { { u"k"_s, wert.schluesselwert }, { u"v"_s, wert.gespeichert } };
    if (c.execCount(
            u"UPDATE %1 SET %2 = :v WHERE %3 = :k"_s.arg(wert.tabelle, wert.spalte, wert.schluessel), werte)
        == 0)
        c.exec(u"INSERT INTO %1 (%3, %2) VALUES (:k, :v)"_s.arg(wert.tabelle, wert.spalte, wert.schluessel),
            werte);
}

// Null becomes an invalid QVariant, equal to the erwartet of an emptied cell; an empty string
// would stay a string and fail the comparison. Other values become text, so that the column's type
// does not matter.
QVariant gelesen(db::Connection &c, const Wert &wert)
{
    const QVariant v
        = c.scalar(u"SELECT %1 FROM %2 WHERE %3 = :k"_s.arg(wert.spalte, wert.tabelle, wert.schluessel),
            { { u"k"_s, wert.schluesselwert } });
    return v.isNull() ? QVariant() : QVariant(v.toString());
}

void aktualisieren(db::Connection &c)
{
    TDatabaseChecker pruefer;
    QStringList protokoll;
    // The fourth callback collects the messages for the failure text. It holds protokoll by
    // reference, so the list must live until datenbankcheck returns.
    pruefer.setAnzeige({ {}, {}, {}, [&](const QString &text) { protokoll.append(text); } });
    const UpgradeErgebnis ergebnis = pruefer.datenbankcheck(c);
    QVERIFY2(ergebnis.fehlgeschlagen.isEmpty(), qPrintable(protokoll.join(u'\n')));
}

} // namespace

class TestKlartextspalten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
    }

    void cleanupTestCase()
    {
        db::setSchemaProvider(nullptr);
    }

    void richTextWirdKlartext_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Only plain-text columns change, and a second run finds nothing left to change.
    void richTextWirdKlartext()
    {
        KALVERO_ENGINE_ROW();
        auto verbindung = neueHauptdatenbank(postgres);
        auto &c = *verbindung;
        for (const Wert &wert : werte())
            einfuegen(c, wert);

        aktualisieren(c);
        for (const Wert &wert : werte())
            QVERIFY2(gelesen(c, wert) == wert.erwartet,
                qPrintable(u"%1.%2 (%3): %4"_s.arg(
                    wert.tabelle, wert.spalte, wert.schluesselwert.toString(), gelesen(c, wert).toString())));

        // Counting starts after the first upgrade and so covers the second run alone. A cell
        // rewritten with the same text would pass the value comparison below; the count of 0 rules
        // that out for these three tables.
        schreibzaehlerAnlegen(c, { u"PositionenRechnung"_s, u"Rechnung"_s, u"Verteilerlisten"_s });
        aktualisieren(c);
        QCOMPARE(geschriebeneZeilen(c), 0);
        for (const Wert &wert : werte())
            QCOMPARE(gelesen(c, wert), wert.erwartet);
    }

    void nachholenBeiAktuellerVersion_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A database already at the program's version gets the cleanup once at connect; its mark
    // keeps later connects from scanning again. After an upgrade's own run it is not repeated.
    void nachholenBeiAktuellerVersion()
    {
        KALVERO_ENGINE_ROW();
        namespace bereinigung = schema::klartextbereinigung;
        auto verbindung = neueHauptdatenbank(postgres);
        auto &c = *verbindung;
        // A non-null Wert counts as set; what it holds does not matter.
        const auto markeGesetzt = [&] {
            return !c.scalar(u"SELECT Wert FROM Schluesselzaehler WHERE Tabelle = :t"_s,
                         { { u"t"_s, bereinigung::marke() } })
                        .isNull();
        };
        // Removed first, because nachholen does nothing while the mark is there, as the second
        // call below shows.
        c.exec(u"DELETE FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, bereinigung::marke() } });
        for (const Wert &wert : werte())
            einfuegen(c, wert);

        // True means the cleanup ran, false that the mark made it unnecessary.
        QVERIFY(bereinigung::nachholen(c));
        QVERIFY(markeGesetzt());
        for (const Wert &wert : werte())
            QVERIFY2(gelesen(c, wert) == wert.erwartet,
                qPrintable(u"%1.%2 (%3): %4"_s.arg(
                    wert.tabelle, wert.spalte, wert.schluesselwert.toString(), gelesen(c, wert).toString())));

        schreibzaehlerAnlegen(c, { u"PositionenRechnung"_s, u"Rechnung"_s, u"Verteilerlisten"_s });
        QVERIFY(!bereinigung::nachholen(c));
        QCOMPARE(geschriebeneZeilen(c), 0);

        // Now the upgrade has to set the mark itself, although the first cleanup left no cell to
        // convert.
        c.exec(u"DELETE FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, bereinigung::marke() } });
        aktualisieren(c);
        QVERIFY(markeGesetzt());
        QVERIFY(!bereinigung::nachholen(c));
    }

    void klartextDerGespeichertenFormate_data()
    {
        QTest::addColumn<QString>("gespeichert");
        QTest::addColumn<QString>("klartext");
        QTest::newRow("html document")
            << alsHtmlDokument(u"Zeile 1\nZeile 2\tmit Tab"_s) << u"Zeile 1\nZeile 2\tmit Tab"_s;
        // As a string the result is empty; in a plain-text column the same document ends as null.
        QTest::newRow("empty html document") << alsHtmlDokument(QString()) << QString();
        QTest::newRow("rtf") << rtfText << u"Rückruf heute"_s;
        // Tags inside typed text do not make it rich text, so it comes back unchanged.
        QTest::newRow("plain text") << u"a < b, <i>kein Format</i>"_s << u"a < b, <i>kein Format</i>"_s;
    }

    void klartextDerGespeichertenFormate()
    {
        QFETCH(QString, gespeichert);
        QFETCH(QString, klartext);
        QCOMPARE(schema::plainTextOfRichText(gespeichert), klartext);
    }
};

// QTextDocument belongs to Qt Gui, hence QTEST_MAIN and not the variant without a GUI application.
QTEST_MAIN(TestKlartextspalten)
#include "tst_klartextspalten.moc"
