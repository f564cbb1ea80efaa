#include "core/report/berichtsnamen.h"
#include "correspondence/briefe/briefregeln.h"
#include "platform/report/memoryrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"
#include "testenv.h"

#include <QFont>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <numeric>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

QString ausfuehren(const QString &programm, const QStringList &argumente)
{
    QProcess prozess;
    prozess.start(programm, argumente);
    if (!prozess.waitForFinished(60000) || prozess.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(programm), prozess.readAllStandardError().constData());
    return QString::fromUtf8(prozess.readAllStandardOutput());
}

struct Wort
{
    int seite;
    QString text;
    QRectF mm; // on the page, in millimetres from its top left corner
};

// Every word of the PDF with its position, as poppler's pdftotext finds it.
QList<Wort> woerter(const QString &pdf)
{
    const QString xhtml = ausfuehren(u"pdftotext"_s, { u"-bbox"_s, pdf, u"-"_s });
    static const QRegularExpression wort(
        u"<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"_s);
    constexpr double mmJePunkt = 25.4 / 72;
    QList<Wort> ergebnis;
    int seite = 0;
    for (const QRegularExpressionMatch &m : wort.globalMatch(xhtml)) {
        if (m.captured(0).startsWith(u"<page"_s)) {
            ++seite;
            continue;
        }
        const QPointF oben(m.captured(1).toDouble() * mmJePunkt, m.captured(2).toDouble() * mmJePunkt);
        const QPointF unten(m.captured(3).toDouble() * mmJePunkt, m.captured(4).toDouble() * mmJePunkt);
        ergebnis.append({ seite, m.captured(5), QRectF(oben, unten) });
    }
    return ergebnis;
}

std::unique_ptr<MemoryRowSource> quelle(const QStringList &spalten, const QVariantList &zeile)
{
    auto q = std::make_unique<MemoryRowSource>(spalten);
    q->addRow(zeile);
    return q;
}

// A letter as the editor stores it: rich text in the blocks, with a formatted body.
ReportData briefdaten(const QString &haupttext = u"<p>der Beitrag steigt auf <b>125,00 €</b> im Monat.</p>"_s)
{
    ReportData daten;
    daten.now = QDateTime(QDate(2026, 3, 10), QTime(8, 0));
    daten.setVariable(u"berichtsvariable05"_s, QString()); // not a copy
    daten.addSource(u"tablesysdat"_s,
        quelle({ u"FBVorname"_s, u"FBNachname"_s, u"grafik"_s }, { u"Jörg"_s, u"Öztürk"_s, QVariant() }));
    const QFont arial(u"Arial"_s, 10);
    const QStringList felder = brieftextfelder();
    QVariantList werte;
    for (const QString &feld : felder) {
        QString text;
        if (feld == u"AdresseBild"_s)
            text = u"Frau\nAnna Weiß\nGartenweg 2\n80331 München"_s;
        else if (feld == u"Absenderzeile"_s)
            text = u"Jörg Öztürk - Hauptstraße 5 - 50667 Köln"_s;
        else if (feld == u"Betreff"_s)
            text = u"Ihre Rentenversicherung"_s;
        else if (feld == u"Haupttext"_s)
            text = haupttext;
        else if (feld == u"Datum"_s)
            text = u"10.03.2026"_s;
        else if (feld == u"Reserve4"_s)
            text = u"Anna Weiß"_s;
        else
            text = feld;
        werte.append(mitSchrift(text, arial, true));
    }
    daten.addSource(u"tableBrief"_s, quelle(felder, werte));
    daten.addSource(u"tablestamm"_s, quelle({ u"Referenz"_s, u"Nachname"_s }, { 7.0, u"Weiß"_s }));
    return daten;
}

} // namespace

// The letter layouts print a letter as a German business letter: the address in the window
// of a DIN envelope, umlauts and the euro sign as written.
class TestBriefbericht : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void anschriftImFenster_data()
    {
        QTest::addColumn<QString>("vorlage");
        QTest::addColumn<double>("feldOben"); // 0: the layout has no address field
        for (const QString &name : berichtsnamen::briefvorlagen()) {
            double oben = 45;
            if (name == u"Briefvorlage2"_s || name == u"Briefvorlage6"_s)
                oben = 27; // form A
            else if (name == u"Faxvorlage"_s || name == u"InterneNotiz"_s || name == u"Kurzmitteilung2"_s)
                oben = 0;
            QTest::newRow(qPrintable(name)) << name << oben;
        }
    }
    void anschriftImFenster()
    {
        QFETCH(QString, vorlage);
        QFETCH(double, feldOben);
        ReportData daten = briefdaten();
        const PreparedReport bericht
            = ReportEngine::prepare(TemplateParser::load(u":/berichte/"_s + vorlage + u".kbr"_s), daten);
        QVERIFY2(bericht.warnings.isEmpty(), qPrintable(bericht.warnings.join(u'\n')));
        QCOMPARE(bericht.pages.size(), 1);
        const QString pdf = kalvero::test::freshDir(u"brief_"_s + vorlage) + u"/brief.pdf"_s;
        writePdfFile(bericht, PdfOptions { vorlage }, pdf);

        const QList<Wort> alle = woerter(pdf);
        QStringList texte;
        for (const Wort &w : alle)
            texte << w.text;
        const QString text = texte.join(u' ');
        QVERIFY2(text.contains(u"125,00 €"_s), qPrintable(text));
        QVERIFY2(text.contains(u"Weiß"_s), qPrintable(text));
        if (feldOben == 0)
            return;
        // The window of the envelope shows the address field: 20 mm from the left edge, 85 x 45 mm
        // (compared to a tenth of a millimetre, as the PDF's positions are rounded).
        const QRectF fenster = QRectF(20, feldOben, 85, 45).adjusted(-0.1, -0.1, 0.1, 0.1);
        for (const QString &zeile : { u"Anna"_s, u"Gartenweg"_s, u"München"_s, u"Öztürk"_s }) {
            const auto wort = std::find_if(alle.cbegin(), alle.cend(),
                [&](const Wort &w) { return w.text == zeile && fenster.contains(w.mm); });
            QVERIFY2(wort != alle.cend(), qPrintable(zeile + u" outside the window"_s));
        }
        // The recipient's lines lie in the field's address zone, below the return address line.
        const auto muenchen
            = std::find_if(alle.cbegin(), alle.cend(), [](const Wort &w) { return w.text == u"München"_s; });
        QVERIFY(muenchen->mm.top() > feldOben + 17);
    }

    // A body of two and a half pages continues on the next pages: every line once, in
    // order, above the footer of its page.
    void langerBriefGehtAufFolgeseitenWeiter_data()
    {
        QTest::addColumn<QString>("vorlage");
        for (const QString &name : berichtsnamen::briefvorlagen())
            QTest::newRow(qPrintable(name)) << name;
    }
    void langerBriefGehtAufFolgeseitenWeiter()
    {
        QFETCH(QString, vorlage);
        QString haupttext = u"<p>"_s;
        for (int n = 1; n <= 150; ++n)
            haupttext += (n % 4 == 0 ? u"<b>Zeile %1</b>"_s : u"Zeile %1"_s).arg(n)
                + (n % 30 == 0 ? u"</p><p>"_s : u"<br>"_s);
        ReportData daten = briefdaten(haupttext + u"</p>"_s);
        const PreparedReport bericht
            = ReportEngine::prepare(TemplateParser::load(u":/berichte/"_s + vorlage + u".kbr"_s), daten);
        QVERIFY2(bericht.warnings.isEmpty(), qPrintable(bericht.warnings.join(u'\n')));
        QVERIFY(bericht.pages.size() >= 3);
        const QString pdf = kalvero::test::freshDir(u"langerbrief_"_s + vorlage) + u"/brief.pdf"_s;
        writePdfFile(bericht, PdfOptions { vorlage }, pdf);

        const QList<Wort> alle = woerter(pdf);
        QList<int> nummern;
        for (qsizetype i = 0; i + 1 < alle.size(); ++i) {
            if (alle.at(i).text == u"Zeile"_s)
                nummern.append(alle.at(i + 1).text.toInt());
        }
        QList<int> erwartet(150);
        std::iota(erwartet.begin(), erwartet.end(), 1);
        QCOMPARE(nummern, erwartet);
        for (const Wort &w : alle) {
            if (w.seite > 1) // the following pages keep a top margin
                QVERIFY2(w.mm.top() >= 20, qPrintable(w.text));
        }
        const auto fuss = [&](int seite) {
            return std::find_if(alle.cbegin(), alle.cend(),
                [&](const Wort &w) { return w.seite == seite && w.text == u"Fusslinks"_s; });
        };
        if (fuss(1) == alle.cend())
            return; // a layout for preprinted paper
        for (int seite = 1; seite <= bericht.pages.size(); ++seite) {
            const auto fusszeile = fuss(seite);
            QVERIFY2(fusszeile != alle.cend(), qPrintable(u"no footer on page %1"_s.arg(seite)));
            for (const Wort &w : alle) {
                if (w.seite == seite && w.text == u"Zeile"_s)
                    QVERIFY2(w.mm.bottom() < fusszeile->mm.top(), qPrintable(u"page %1"_s.arg(seite)));
            }
        }
    }
};

QTEST_MAIN(TestBriefbericht)
#include "tst_briefbericht.moc"
