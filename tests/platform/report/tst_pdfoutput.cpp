#include "platform/report/memoryrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"
#include "testenv.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <numeric>
#include "reportfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;
using namespace kalvero::report::test;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pageCount(const QString &pdf)
{
    static const QRegularExpression pages(u"Pages:\\s+(\\d+)"_s);
    return pages.match(run(u"pdfinfo"_s, { pdf })).captured(1).toInt();
}

struct Word
{
    int page;
    QString text;
    QRectF mm; // position on the page in millimetres
};

// Every word of the PDF with its position, as poppler's pdftotext finds it.
QList<Word> words(const QString &pdf)
{
    const QString xhtml = run(u"pdftotext"_s, { u"-bbox"_s, pdf, u"-"_s });
    static const QRegularExpression word(
        u"<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"_s);
    constexpr double MmPerPoint = 25.4 / 72;
    QList<Word> result;
    int page = 0;
    for (const QRegularExpressionMatch &m : word.globalMatch(xhtml)) {
        if (m.captured(0).startsWith(u"<page"_s)) {
            ++page;
            continue;
        }
        const QRectF points(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        result.append({ page, m.captured(5),
            QRectF(points.x() * MmPerPoint, points.y() * MmPerPoint, points.width() * MmPerPoint,
                points.height() * MmPerPoint) });
    }
    return result;
}

Word find(const QList<Word> &all, int page, const QString &text)
{
    for (const Word &word : all) {
        if (word.page == page && word.text == text)
            return word;
    }
    qFatal("word %s not found on page %d", qPrintable(text), page);
}

QImage solid(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Page 1 of the PDF as a picture, 1 pixel per millimetre (about 25 dpi) is too coarse; 4 per mm.
QImage firstPage(const QString &pdf, const QString &stem)
{
    run(u"pdftoppm"_s, { u"-png"_s, u"-r"_s, u"101.6"_s, u"-f"_s, u"1"_s, u"-singlefile"_s, pdf, stem });
    return QImage(stem + u".png"_s);
}

QColor pixelAtMm(const QImage &page, double xMm, double yMm)
{
    return page.pixelColor(int(xMm * 4), int(yMm * 4));
}

// Pictures may travel JPEG-compressed inside the PDF: allow a little deviation.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
}

ReportData letterData(const QString &pictureFolder)
{
    ReportData data;
    data.pictureFolders = { pictureFolder };
    data.now = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    auto sender = std::make_unique<MemoryRowSource>(
        QStringList { u"Firma"_s, u"Strasse"_s, u"PLZ"_s, u"Ort"_s, u"Unterschrift"_s });
    sender->addRow({ u"Finanzberatung Muster"_s, u"Hauptstraße 1"_s, u"10115"_s, u"Berlin"_s,
        png(solid(QSize(300, 90), QColor(0, 0, 160))) });
    data.addSource(u"absender"_s, std::move(sender));
    auto customers = std::make_unique<MemoryRowSource>(QStringList { u"Anrede"_s, u"Vorname"_s, u"Nachname"_s,
        u"Strasse"_s, u"PLZ"_s, u"Ort"_s, u"Vertrag"_s, u"Betrag"_s });
    customers->addRow({ u"Frau"_s, u"Erika"_s, u"Mustermann"_s, u"Heidestraße 17"_s, u"51147"_s, u"Köln"_s,
        u"LV-4711"_s, 12345.5 });
    customers->addRow(
        { u"Herrn"_s, u"Max"_s, u"Müller"_s, u"Am Markt 3"_s, u"80331"_s, u"München"_s, u"BU-0815"_s, 99.0 });
    data.addSource(u"kunde"_s, std::move(customers));
    return data;
}

// The numbers of the words "Zeile <n>" in the order the PDF holds them.
QList<int> lineNumbers(const QList<Word> &all)
{
    QList<int> numbers;
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        if (all.at(i).text == u"Zeile"_s)
            numbers.append(all.at(i + 1).text.toInt());
    }
    return numbers;
}

} // namespace

class TestPdfOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void aListPdfHoldsItsValuesPagesAndPageNumbers()
    {
        auto source = std::make_unique<MemoryRowSource>(QStringList { u"Name"_s, u"Ort"_s, u"Betrag"_s });
        const QStringList towns { u"Berlin"_s, u"Hamburg"_s, u"München"_s };
        for (int i = 0; i < 120; ++i)
            source->addRow({ u"Kunde %1"_s.arg(i), towns.at(i / 40), 1000.5 + i });
        ReportData data;
        data.addSource(u"umsatz"_s, std::move(source));
        data.setVariable(u"berichtsvariable01"_s, u"01.01.2024"_s);
        data.setVariable(u"berichtsvariable02"_s, u"31.12.2024"_s);
        const PreparedReport report
            = ReportEngine::prepare(TemplateParser::load(dataFile(u"gruppenliste.kbr"_s)), data);
        const QString pdf = kalvero::test::freshDir(u"liste"_s) + u"/Umsatzliste.pdf"_s;
        writePdfFile(report, PdfOptions { u"Umsätze"_s }, pdf);

        QCOMPARE(pageCount(pdf), int(report.pages.size()));
        QCOMPARE(pageCount(pdf), 3);
        const QString text = run(u"pdftotext"_s, { u"-layout"_s, pdf, u"-"_s });
        for (const QString &expected : { u"Zeitraum 01.01.2024 bis 31.12.2024"_s, u"Kunde 0"_s,
                 u"1.000,50 €"_s, u"Kunde 119"_s, u"1.119,50 €"_s, u"Summe Berlin (40 Umsätze):"_s,
                 u"40.800,00 €"_s, u"Summe Hamburg (40 Umsätze):"_s, u"42.400,00 €"_s,
                 u"Summe München (40 Umsätze):"_s, u"44.000,00 €"_s, u"127.200,00 €"_s, u"Seite 1 von 3"_s,
                 u"Seite 2 von 3"_s, u"Seite 3 von 3"_s })
            QVERIFY2(text.contains(expected), qPrintable(expected));
        QVERIFY(run(u"pdfinfo"_s, { pdf }).contains(QRegularExpression(u"Title:\\s+Umsätze\n"_s)));
    }

    void aLetterAddressLandsInTheEnvelopeWindow()
    {
        const QString folder = kalvero::test::freshDir(u"brief"_s);
        QVERIFY(solid(QSize(400, 200), QColor(0x33, 0x66, 0x99)).save(folder + u"/logo.png"_s));
        ReportData data = letterData(folder);
        const PreparedReport report
            = ReportEngine::prepare(TemplateParser::load(dataFile(u"brief.kbr"_s)), data);
        QVERIFY2(report.warnings.isEmpty(), qPrintable(report.warnings.join(u'\n')));
        const QString pdf = folder + u"/Brief.pdf"_s;
        writePdfFile(report, {}, pdf);
        QCOMPARE(pageCount(pdf), 2);

        // DIN 5008 form B: the address field of a DL window envelope lies 20 mm from the
        // left and 45 mm from the top edge, 85 mm wide and 45 mm high.
        const QRectF window(20, 45, 85, 45);
        const QList<Word> all = words(pdf);
        for (const auto &[page, word] : QList<std::pair<int, QString>> { { 1, u"Erika"_s },
                 { 1, u"Mustermann"_s }, { 1, u"Heidestraße"_s }, { 1, u"51147"_s }, { 1, u"Köln"_s },
                 { 2, u"Müller"_s }, { 2, u"München"_s } }) {
            const Word found = find(all, page, word);
            QVERIFY2(window.contains(found.mm), qPrintable(word));
        }
        // The recipient's lines start at the address zone's left edge, below the return line.
        QVERIFY(qAbs(find(all, 1, u"Frau"_s).mm.left() - 25) < 1);
        QVERIFY(find(all, 1, u"Frau"_s).mm.top() > 62);
        QVERIFY(!window.intersects(find(all, 1, u"05.03.2024"_s).mm));
        QVERIFY(find(all, 1, u"LV-4711"_s).mm.top() > window.bottom());

        const QImage page = firstPage(pdf, folder + u"/Brief-1"_s);
        QCOMPARE(page.width(), 840); // A4 at 4 pixels a millimetre
        QVERIFY(near(pixelAtMm(page, 170, 20), QColor(0x33, 0x66, 0x99))); // logo from its file
        QVERIFY(near(pixelAtMm(page, 50, 157), QColor(0, 0, 160))); // signature from the data
        QVERIFY(near(pixelAtMm(page, 110, 200), QColor(Qt::white)));
    }

    void thePageBackgroundIsExportedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("background");
        QTest::addColumn<QColor>("corner");
        QTest::newRow("without") << false << QColor(Qt::white);
        QTest::newRow("with") << true << QColor(255, 230, 230);
    }

    void thePageBackgroundIsExportedOnlyWhenAsked()
    {
        QFETCH(bool, background);
        QFETCH(QColor, corner);
        const QString folder = kalvero::test::freshDir(u"hintergrund"_s);
        QVERIFY(solid(QSize(210, 297), QColor(255, 230, 230)).save(folder + u"/papier.png"_s));
        ReportData data;
        data.pictureFolders = { folder };
        const PreparedReport report = ReportEngine::prepare(
            TemplateParser::parse(u"page background=papier.png\nband title height=5\nend"_s, u"x.kbr"_s),
            data);
        const QString pdf = folder + u"/h.pdf"_s;
        PdfOptions options;
        options.background = background;
        writePdfFile(report, options, pdf);
        QVERIFY(near(pixelAtMm(firstPage(pdf, folder + u"/h"_s), 5, 5), corner));
    }

    void aPdfIsForItsOwnerOnly()
    {
        const QString folder = kalvero::test::freshDir(u"rechte"_s);
        const QString pdf = folder + u"/alt.pdf"_s;
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alt");
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther));
        ReportData data;
        writePdfFile(
            ReportEngine::prepare(TemplateParser::parse(u"band title height=5\nend"_s, u"x.kbr"_s), data), {},
            pdf);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(pdf) & others, QFileDevice::Permissions());
        QVERIFY(QFile(pdf).size() > 100);
    }

    // A body of two and a half pages: plain text and rich text with bold words and
    // line breaks inside paragraphs.
    void aLongTextContinuesOnTheNextPages_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("body");
        QStringList plain;
        QString rich;
        for (int n = 1; n <= 150; ++n) {
            plain.append(u"Zeile %1"_s.arg(n));
            if (n % 25 == 1)
                rich += u"<p>"_s;
            rich += n % 3 == 0 ? u"<b>Zeile %1</b> fett"_s.arg(n) : u"Zeile %1"_s.arg(n);
            rich += n % 25 == 0 ? u"</p>"_s : u"<br>"_s;
        }
        QTest::newRow("text") << u"text"_s << plain.join(u'\n');
        QTest::newRow("richtext") << u"richtext"_s << rich;
    }
    void aLongTextContinuesOnTheNextPages()
    {
        QFETCH(QString, object);
        QFETCH(QString, body);
        ReportData data;
        auto source = std::make_unique<MemoryRowSource>(QStringList { u"Text"_s });
        source->addRow({ body });
        data.addSource(u"n"_s, std::move(source));
        const QString templateText = uR"KBR(
report font="Arial 10"
page size=A4 margins="20 15 20 15"
band pageheader height=10
  text x=0 y=0 width=170 height=6 value="Kopfzeile"
end
band title height=40
  text x=0 y=0 width=170 height=6 value="Titel"
end
band masterdata dataset=n height=12
  text x=0 y=0 width=170 height=5 value="Vorspann"
  %1 x=0 y=6 width=170 height=5 stretch=yes %2="[n.Text]"
end
band pagefooter height=12
  text x=0 y=2 width=170 height=6 value="Fußzeile [Page]/[TotalPages]"
end
)KBR"_s.arg(object, object == u"text"_s ? u"value"_s : u"source"_s);
        const PreparedReport report = ReportEngine::prepare(TemplateParser::parse(templateText, u"lang.kbr"_s), data);
        QVERIFY2(report.warnings.isEmpty(), qPrintable(report.warnings.join(u'\n')));
        const QString pdf = kalvero::test::freshDir(u"lang_"_s + object) + u"/lang.pdf"_s;
        writePdfFile(report, PdfOptions {}, pdf);

        QCOMPARE(pageCount(pdf), 3);
        const QList<Word> all = words(pdf);
        QList<int> expected(150);
        std::iota(expected.begin(), expected.end(), 1);
        QCOMPARE(lineNumbers(all), expected);
        constexpr double BodyBottom = 297 - 15 - 12;
        for (int page = 1; page <= 3; ++page) {
            const Word header = find(all, page, u"Kopfzeile"_s);
            const Word footer = find(all, page, u"%1/3"_s.arg(page));
            QVERIFY(footer.mm.top() >= BodyBottom);
            double lastBottom = 0;
            for (const Word &word : all) {
                if (word.page != page || !word.text.startsWith(u"Zeile"_s))
                    continue;
                QVERIFY2(word.mm.top() > header.mm.bottom(), qPrintable(word.text));
                QVERIFY2(word.mm.bottom() <= BodyBottom, qPrintable(u"%1 on page %2"_s.arg(word.mm.bottom()).arg(page)));
                lastBottom = std::max(lastBottom, word.mm.bottom());
            }
            // The body fills every page but the last down to the footer, less than a line short.
            if (page < 3)
                QVERIFY2(lastBottom > BodyBottom - 6, qPrintable(QString::number(lastBottom)));
        }
        // The band's other objects come with its first part only.
        QCOMPARE(std::count_if(all.cbegin(), all.cend(), [](const Word &w) { return w.text == u"Vorspann"_s; }), 1);
    }

    void aFailedWriteLeavesNoFile()
    {
        const QString pdf = kalvero::test::freshDir(u"fehler"_s) + u"/fehlt/ordner/x.pdf"_s;
        ReportData data;
        const PreparedReport report
            = ReportEngine::prepare(TemplateParser::parse(u"band title height=5\nend"_s, u"x.kbr"_s), data);
        QVERIFY_THROWS_EXCEPTION(ReportError, writePdfFile(report, {}, pdf));
        QVERIFY(!QFileInfo::exists(pdf));
    }
};

QTEST_MAIN(TestPdfOutput)
#include "tst_pdfoutput.moc"
