#include "platform/sheet/sheetfile.h"

#include <QFile>
#include <QStringDecoder>
#include <array>

namespace kalvero {

using namespace Qt::StringLiterals;

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; the five unused codes stay as they are.
QString decodeWindows1252(QByteArrayView bytes)
{
    static constexpr std::array<char16_t, 32> mitte { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
        0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019,
        0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E,
        0x0178 };
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *ziel = text.data();
    for (const char zeichen : bytes) {
        const auto code = static_cast<unsigned char>(zeichen);
        *ziel++ = (code >= 0x80 && code < 0xA0) ? QChar(mitte[code - 0x80]) : QChar(code);
    }
    return text;
}

namespace {

QString csvDecode(const QByteArray &bytes, QString &encoding)
{
    QByteArrayView inhalt(bytes);
    if (inhalt.startsWith("\xEF\xBB\xBF"))
        inhalt = inhalt.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(inhalt);
    if (!utf8.hasError()) {
        encoding = u"UTF-8"_s;
        return text;
    }
    encoding = u"Windows-1252"_s;
    return decodeWindows1252(inhalt);
}

// Fields of each line, quotes honoured; limits.maxRows lines at most.
SheetRows csvSplit(const QString &text, QChar trenner, const SheetLimits &limits, int hoechstensZeilen)
{
    SheetRows rows;
    QStringList zeile;
    QString feld;
    bool inAnfuehrung = false;
    bool feldBegonnen = false;
    const auto feldEnde = [&] {
        zeile.append(feld);
        feld.clear();
        feldBegonnen = false;
    };
    const auto zeileEnde = [&] {
        feldEnde();
        if (zeile.size() > limits.maxColumns || rows.size() >= limits.maxRows)
            throw SheetError(u"Die Textdatei ist zu groß zum Einlesen."_s);
        rows.append(zeile);
        zeile.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && rows.size() < hoechstensZeilen; ++i) {
        const QChar c = text[i];
        if (inAnfuehrung) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    feld += u'"';
                    ++i;
                } else {
                    inAnfuehrung = false;
                }
            } else {
                feld += c;
            }
        } else if (c == u'"' && !feldBegonnen) {
            inAnfuehrung = true;
            feldBegonnen = true;
        } else if (c == trenner) {
            feldEnde();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            zeileEnde();
        } else {
            feld += c;
            feldBegonnen = true;
        }
    }
    if ((!feld.isEmpty() || !zeile.isEmpty() || inAnfuehrung) && rows.size() < hoechstensZeilen)
        zeileEnde();
    return rows;
}

// The separator that splits the first lines into the most fields; among equals the first of
// the list, so ';' when none splits at all.
QChar csvDetectSeparator(const QString &text, const SheetLimits &limits)
{
    QChar bester = u';';
    qsizetype besteFelder = 0;
    for (const QChar kandidat : { u';', u',', u'\t', u'|' }) {
        qsizetype felder = 0;
        for (const QStringList &zeile : csvSplit(text, kandidat, limits, 20))
            felder += zeile.size() - 1;
        if (felder > besteFelder) {
            bester = kandidat;
            besteFelder = felder;
        }
    }
    return bester;
}

} // namespace

SheetRows parseCsv(const QByteArray &bytes, CsvFormat *format, const SheetLimits &limits)
{
    QString encoding;
    const QString text = csvDecode(bytes, encoding);
    if (text.trimmed().isEmpty())
        throw SheetError(u"Die Datei ist leer."_s);
    const QChar trenner = csvDetectSeparator(text, limits);
    if (format)
        *format = { trenner, encoding };
    return csvSplit(text, trenner, limits, limits.maxRows);
}

SheetRows readCsv(const QString &path, CsvFormat *format, const SheetLimits &limits)
{
    QFile datei(path);
    if (!datei.open(QIODevice::ReadOnly))
        throw SheetError(u"Die Datei %1 kann nicht geöffnet werden: %2"_s.arg(path, datei.errorString()));
    if (datei.size() > limits.maxPartBytes)
        throw SheetError(u"Die Datei %1 ist zu groß zum Einlesen."_s.arg(path));
    try {
        return parseCsv(datei.readAll(), format, limits);
    } catch (const SheetError &fehler) {
        throw SheetError(u"Die Datei %1 kann nicht gelesen werden: %2"_s.arg(path, fehler.message()));
    }
}

} // namespace kalvero
