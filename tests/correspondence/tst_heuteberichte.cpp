/*
 * Feeds two report layouts from the Qt resources with hand-made rows and checks the text they
 * print. Each test fills a ReportData with a fixed time and named row sources, lets TemplateParser
 * load the layout and ReportEngine prepare it, and then looks at the resulting pages. Warnings are
 * checked before the text, so a report that complains fails even when its text is right. No
 * database or window takes part, so the source and column names written here stand in for those
 * the windows supply.
 */
#include "platform/report/memoryrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"
#include "testenv.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

// Each inner list is one row, with its values in the order of the column names. The caller owns
// the source and hands it straight on to addSource.
std::unique_ptr<MemoryRowSource> heuteQuelle(const QStringList &spalten, const QList<QVariantList> &zeilen)
{
    auto quelle = std::make_unique<MemoryRowSource>(spalten);
    for (const QVariantList &zeile : zeilen)
        quelle->addRow(zeile);
    return quelle;
}

// Walks pages and items in their stored order and skips whatever is not a TextItem. The bar
// between texts stops a search from matching across two items: "2" followed by " Aufgaben" would
// give "2| Aufgaben" and not be found.
QString heuteSeitentexte(const PreparedReport &bericht)
{
    QStringList texte;
    for (const PreparedPage &seite : bericht.pages)
        for (const PreparedItem &item : seite.items)
            if (const auto *text = std::get_if<TextItem>(&item))
                texte << text->text;
    return texte.join(u'|');
}

} // namespace

// The shipped layouts of the today view and the task list print the rows of their slots under
// the names the windows give them.
class TestHeuteberichte : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void today()
    {
        ReportData daten;
        // A fixed time keeps the day of the test run out of the result.
        daten.now = QDateTime(QDate(2026, 3, 10), QTime(8, 0));
        // The two dates arrive separately and none of the data contains "bis", yet the text is
        // expected as "10.03.2026 bis 12.03.2026", so joining them is left to the report.
        daten.setVariable(u"berichtsvariable01"_s, u"10.03.2026"_s);
        daten.setVariable(u"berichtsvariable02"_s, u"12.03.2026"_s);
        daten.addSource(
            u"tablesysdat"_s, heuteQuelle({ u"FBVorname"_s, u"FBNachname"_s }, { { u"Eva"_s, u"Berg"_s } }));
        daten.addSource(u"queryTermine"_s,
            heuteQuelle({ u"Personalnummer"_s, u"Beginn"_s, u"Ende"_s, u"Betreff"_s, u"TerminNotiz"_s },
                { { 3, QDateTime(QDate(2026, 3, 10), QTime(15, 0)),
                    QDateTime(QDate(2026, 3, 10), QTime(16, 0)), u"Beratung Müller"_s,
                    u"Unterlagen mitbringen"_s } }));
        // The name is expected as one text, surname first, although it comes from two columns. The
        // three contact fields are null strings and must not cause a warning.
        daten.addSource(u"queryGeburtstage"_s,
            heuteQuelle({ u"GebDatlfd"_s, u"Alter"_s, u"Nachname"_s, u"Vorname"_s, u"Telefon"_s,
                            u"Mobiltelefon"_s, u"Email"_s },
                { { QDateTime(QDate(2026, 3, 11), QTime(0, 0)), 50, u"Schmidt"_s, u"Jürgen"_s, QString(),
                    QString(), QString() } }));
        daten.addSource(u"queryWiedervorlagen"_s,
            heuteQuelle({ u"WVDatum"_s, u"Nachname"_s, u"Vorname"_s, u"TelefonPrivat"_s, u"WVGrund"_s },
                { { QDateTime(QDate(2026, 3, 3), QTime(0, 0)), u"Weber"_s, u"Anna"_s, QString(),
                    u"Angebot nachfassen"_s } }));
        daten.addSource(u"queryAkquisitionen"_s,
            heuteQuelle({ u"Wiedervorlagedatum"_s, u"Nachname"_s, u"Vorname"_s, u"Leistungsart"_s,
                            u"Status"_s, u"Bemerkung"_s },
                { { QDateTime(QDate(2026, 3, 12), QTime(0, 0)), u"Meyer"_s, QString(), u"Altersvorsorge"_s,
                    QString(), QString() } }));
        daten.addSource(u"queryAufgaben"_s,
            heuteQuelle({ u"DueDate"_s, u"Subject"_s, u"Notes"_s },
                { { QDateTime(QDate(2026, 3, 9), QTime(9, 0)), u"Steuerbescheid prüfen"_s, QString() } }));
        const PreparedReport bericht
            = ReportEngine::prepare(TemplateParser::load(u":/berichte/Today.kbr"_s), daten);
        QVERIFY2(bericht.warnings.isEmpty(), qPrintable(bericht.warnings.join(u'\n')));
        const QString texte = heuteSeitentexte(bericht);
        // One text from each of the five lists besides the date range, so a list that prints
        // nothing is named in the failure message.
        for (const QString &erwartet :
            { u"10.03.2026 bis 12.03.2026"_s, u"Beratung Müller"_s, u"Schmidt, Jürgen"_s,
                u"Angebot nachfassen"_s, u"Altersvorsorge"_s, u"Steuerbescheid prüfen"_s })
            QVERIFY2(texte.contains(erwartet), qPrintable(erwartet));
    }

    void aufgaben()
    {
        ReportData daten;
        daten.now = QDateTime(QDate(2026, 3, 10), QTime(8, 0));
        daten.addSource(
            u"tablesysdat"_s, heuteQuelle({ u"FBVorname"_s, u"FBNachname"_s }, { { u"Eva"_s, u"Berg"_s } }));
        // The second row is eight invalid variants, one for each column. It checks that a record
        // without any values passes through the report without a warning.
        daten.addSource(u"tableNotizen"_s,
            heuteQuelle({ u"Complete"_s, u"DueDate"_s, u"Priority"_s, u"Subject"_s, u"Notes"_s, u"Status"_s,
                            u"Completion"_s, u"CompletionDate"_s },
                { { false, QDateTime(QDate(2026, 3, 11), QTime(9, 0)), 2, u"Rückruf"_s, QString(), 1, 40,
                      QVariant() },
                    QVariantList(8) }));
        const PreparedReport bericht
            = ReportEngine::prepare(TemplateParser::load(u":/berichte/Aufgaben.kbr"_s), daten);
        QVERIFY2(bericht.warnings.isEmpty(), qPrintable(bericht.warnings.join(u'\n')));
        const QString texte = heuteSeitentexte(bericht);
        // Neither "Normal" nor "In Bearbeitung" is in the data: they stand for Priority 2 and
        // Status 1. The total of 2 includes the blank row.
        for (const QString &erwartet : { u"Rückruf"_s, u"Normal"_s, u"In Bearbeitung"_s, u"2 Aufgaben"_s })
            QVERIFY2(texte.contains(erwartet), qPrintable(erwartet));
    }
};

QTEST_MAIN(TestHeuteberichte)
#include "tst_heuteberichte.moc"
