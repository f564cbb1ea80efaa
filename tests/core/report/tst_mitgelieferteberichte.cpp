/*
 * Tests the report templates found under the :/berichte resource path: the set of names must match
 * exactly, and four page frames must load, prepare and fit their page. The layout test builds its
 * settings record in memory, fixes the clock, parses one template, prepares it and inspects the
 * items of the single resulting page. Texts are searched as substrings and boxes are compared with
 * the page size in millimetres, so nothing depends on rendered pixels.
 */
#include "core/report/berichtsnamen.h"
#include "core/report/mitgelieferteberichte.h"
#include "platform/report/memoryrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"
#include "testenv.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

// The settings record with a letterhead as the options dialog stores it.
std::unique_ptr<MemoryRowSource> sysdat()
{
    // The logo is a real encoded bitmap because the layout test requires each picture item to hold
    // a non-null image.
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(QColor(0x33, 0x66, 0x99));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "BMP");
    // Values in addRow belong to these columns by position, so both lists must keep the same order
    // and length.
    auto row = std::make_unique<MemoryRowSource>(QStringList {
        u"grafik"_s, u"kopflinksoben"_s, u"Kopfrechts"_s, u"fusslinks"_s, u"fussmitte"_s, u"fussrechts"_s });
    row->addRow({ bytes, u"<p><b>Finanzberatung Muster</b></p>"_s, u"Hauptstraße 1<br>10115 Berlin"_s,
        u"Bank: Musterbank"_s, u"Steuer-Nr. 12/345"_s, u"Telefon 030 123"_s });
    return row;
}

// Rich text is returned with its markup, so an expected string must not cross a tag: "10115
// Berlin" is found after the <br>, while "Hauptstraße 1 10115 Berlin" would not be. Other item
// kinds are skipped.
QStringList pageTexts(const PreparedPage &page)
{
    QStringList result;
    for (const PreparedItem &item : page.items) {
        if (const auto *text = std::get_if<TextItem>(&item))
            result.append(text->text);
        else if (const auto *rich = std::get_if<RichTextItem>(&item))
            result.append(rich->html);
    }
    return result;
}

} // namespace

class TestMitgelieferteBerichte : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Exactly the reports the windows offer ship, and the page frames that own designs start from.
    void theTemplatesShip()
    {
        QStringList namen;
        for (const QString &datei : mitgelieferteBerichtsvorlagen())
            namen.append(QFileInfo(datei).completeBaseName());
        // Sorting both lists makes order irrelevant, while a missing, additional or duplicate name
        // still fails the comparison.
        QStringList erwartet = berichtsnamen::alle()
            + QStringList { u"A4_hoch"_s, u"A4_quer"_s, u"Hochformat-DIN-A4"_s, u"Querformat-DIN-A4"_s };
        namen.sort();
        erwartet.sort();
        QCOMPARE(namen, erwartet);
    }

    void eachLayoutPrintsItsFrame_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QSizeF>("seite");
        QTest::addColumn<QStringList>("erwartet");
        const QSizeF hoch(210, 297);
        const QSizeF quer(297, 210);
        QTest::newRow("A4_hoch") << u":/berichte/A4_hoch.kbr"_s << hoch
                                 << QStringList { u"05.03.2024"_s, u"Seite 1 von 1"_s };
        QTest::newRow("A4_quer") << u":/berichte/A4_quer.kbr"_s << quer
                                 << QStringList { u"05.03.2024"_s, u"Seite 1 von 1"_s };
        const QStringList briefbogen { u"Finanzberatung Muster"_s, u"10115 Berlin"_s, u"Musterbank"_s,
            u"Steuer-Nr. 12/345"_s, u"Telefon 030 123"_s, u"Seite 1 von 1"_s };
        QTest::newRow("Hochformat-DIN-A4") << u":/berichte/Hochformat-DIN-A4.kbr"_s << hoch << briefbogen;
        QTest::newRow("Querformat-DIN-A4") << u":/berichte/Querformat-DIN-A4.kbr"_s << quer << briefbogen;
    }

    void eachLayoutPrintsItsFrame()
    {
        QFETCH(QString, datei);
        QFETCH(QSizeF, seite);
        QFETCH(QStringList, erwartet);
        ReportData daten;
        daten.addSource(u"tablesysdat"_s, sysdat());
        // The printed date comes from this value, not from the system clock: 5 March 2024 gives
        // the expected "05.03.2024".
        daten.now = QDateTime(QDate(2024, 3, 5), QTime(8, 0));
        const ReportTemplate vorlage = TemplateParser::load(datei);
        const PreparedReport bericht = ReportEngine::prepare(vorlage, daten);
        QVERIFY2(bericht.warnings.isEmpty(), qPrintable(bericht.warnings.join(u'\n')));
        QCOMPARE(bericht.pages.size(), 1);
        QCOMPARE(vorlage.page.sizeMillimetres(), seite);
        // The separator keeps the end of one item and the start of the next from forming an
        // accidental match.
        const QString alles = pageTexts(bericht.pages.first()).join(u'|');
        for (const QString &text : erwartet)
            QVERIFY2(alles.contains(text), qPrintable(text));
        for (const PreparedItem &item : bericht.pages.first().items) {
            std::visit(
                [&](const auto &gesetzt) {
                    using T = std::decay_t<decltype(gesetzt)>;
                    // The generic lambda is instantiated for each item type, and if constexpr
                    // drops this block for LineItem. The 0.001 mm absorbs rounding: on a 210 mm
                    // page, a right edge at 210.0004 passes and one at 210.01 fails.
                    if constexpr (!std::is_same_v<T, LineItem>) {
                        QVERIFY(gesetzt.box.rect.right() <= seite.width() + 0.001);
                        QVERIFY(gesetzt.box.rect.bottom() <= seite.height() + 0.001);
                    }
                    if constexpr (std::is_same_v<T, PictureItem>)
                        QVERIFY(!gesetzt.image.isNull());
                },
                item);
        }
    }
};

// Because the Q_OBJECT class is defined in this source file, the moc result must be included after
// it, or its meta-object would be missing when linking.
QTEST_MAIN(TestMitgelieferteBerichte)
#include "tst_mitgelieferteberichte.moc"
