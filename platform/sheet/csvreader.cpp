#include "platform/sheet/sheetfile.h"

#include <QFile>
#include <QStringDecoder>
#include <array>
#include <functional>
#include <optional>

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

// Splits text into the fields of each line, quotes honoured; the text may come in pieces that
// end anywhere, also between a CR and its LF or between two quotes. At most `hoechstens` rows
// (limits.maxRows, or fewer for a look at the first lines).
class CsvZerleger
{
public:
    CsvZerleger(QChar trenner, const SheetLimits &limits, qsizetype hoechstens, SheetRowSink sink)
        : m_trenner(trenner)
        , m_limits(limits)
        , m_hoechstens(hoechstens)
        , m_sink(std::move(sink))
    { }

    void weiter(QStringView text)
    {
        for (const QChar c : text) {
            if (m_zeilen >= m_hoechstens)
                return;
            if (!c.isSpace())
                m_inhalt = true;
            if (m_lfAuslassen) {
                m_lfAuslassen = false;
                if (c == u'\n')
                    continue;
            }
            if (m_anfuehrungOffen) {
                // A quote inside quotes: doubled it is one quote, else it closes them.
                m_anfuehrungOffen = false;
                if (c == u'"') {
                    m_feld += u'"';
                    continue;
                }
                m_inAnfuehrung = false;
            }
            if (m_inAnfuehrung) {
                if (c == u'"')
                    m_anfuehrungOffen = true;
                else
                    m_feld += c;
            } else if (c == u'"' && !m_feldBegonnen) {
                m_inAnfuehrung = true;
                m_feldBegonnen = true;
            } else if (c == m_trenner) {
                feldEnde();
            } else if (c == u'\r' || c == u'\n') {
                m_lfAuslassen = c == u'\r';
                zeileEnde();
            } else {
                m_feld += c;
                m_feldBegonnen = true;
            }
        }
    }

    void ende()
    {
        if (m_anfuehrungOffen)
            m_inAnfuehrung = m_anfuehrungOffen = false;
        if ((!m_feld.isEmpty() || !m_zeile.isEmpty() || m_inAnfuehrung) && m_zeilen < m_hoechstens)
            zeileEnde();
    }

    qsizetype zeilen() const
    {
        return m_zeilen;
    }
    // Whether any character was not white space.
    bool inhalt() const
    {
        return m_inhalt;
    }

private:
    void feldEnde()
    {
        m_zeile.append(m_feld);
        m_feld.clear();
        m_feldBegonnen = false;
    }
    void zeileEnde()
    {
        feldEnde();
        if (m_zeile.size() > m_limits.maxColumns || m_zeilen >= m_limits.maxRows)
            throw SheetError(u"Die Textdatei ist zu groß zum Einlesen."_s);
        ++m_zeilen;
        m_sink(std::move(m_zeile));
        m_zeile = QStringList();
    }

    QChar m_trenner;
    const SheetLimits &m_limits;
    qsizetype m_hoechstens;
    SheetRowSink m_sink;
    QStringList m_zeile;
    QString m_feld;
    qsizetype m_zeilen = 0;
    bool m_inAnfuehrung = false;
    bool m_anfuehrungOffen = false; // a quote inside quotes, its meaning known with the next character
    bool m_feldBegonnen = false;
    bool m_lfAuslassen = false; // after a CR
    bool m_inhalt = false;
};

// Rows of the first lines under a separator.
SheetRows csvErsteZeilen(QStringView text, QChar trenner, const SheetLimits &limits, qsizetype zeilen, bool ganz)
{
    SheetRows rows;
    CsvZerleger zerleger(trenner, limits, zeilen, [&](QStringList &&row) { rows.append(std::move(row)); });
    zerleger.weiter(text);
    if (ganz)
        zerleger.ende();
    return rows;
}

const QList<QChar> csvTrennzeichen { u';', u',', u'\t', u'|' };
constexpr qsizetype csvProbezeilen = 20;
// Past this many characters the separator is chosen from the start alone, as if it were the whole
// text: a quote left open under one separator, or a text without line breaks, would otherwise
// have the start parsed again with every piece until the end of a large file.
constexpr qsizetype csvProbehoechstens = 1 << 20;

// The separator that splits the first lines into the most fields; among equals the first of
// the list, so ';' when none splits at all. Null while `anfang` (not the whole text) does not yet
// hold the first lines whole under every separator.
QChar csvDetectSeparator(QStringView anfang, bool ganz, const SheetLimits &limits)
{
    QChar bester = u';';
    qsizetype besteFelder = 0;
    for (const QChar kandidat : csvTrennzeichen) {
        const SheetRows rows = csvErsteZeilen(anfang, kandidat, limits, csvProbezeilen + 1, ganz);
        // A line is whole once the next one has begun.
        if (!ganz && rows.size() <= csvProbezeilen)
            return {};
        qsizetype felder = 0;
        for (qsizetype i = 0; i < qMin(rows.size(), csvProbezeilen); ++i)
            felder += rows.at(i).size() - 1;
        if (felder > besteFelder) {
            bester = kandidat;
            besteFelder = felder;
        }
    }
    return bester;
}

// The bytes of a text table, piece by piece from the start each time it is called; an empty
// piece ends them.
using CsvStueckquelle = std::function<std::function<QByteArray()>()>;

// Reads the bytes in pieces twice: once to learn whether they are valid UTF-8, once to split them.
void csvRowsLesen(const CsvStueckquelle &quelle, const SheetRowSink &sink, CsvFormat *format, const SheetLimits &limits)
{
    const auto ohneBom = [](QByteArray stueck, bool erstes) {
        if (erstes && stueck.startsWith("\xEF\xBB\xBF"))
            stueck.remove(0, 3);
        return stueck;
    };
    bool utf8 = true;
    {
        QStringDecoder pruefung(QStringDecoder::Utf8);
        const auto naechstes = quelle();
        bool erstes = true;
        for (QByteArray stueck = naechstes(); !stueck.isEmpty() && utf8; stueck = naechstes(), erstes = false) {
            // Decoding is what sets the error; the text itself is not needed here.
            const QString entschluesselt = pruefung.decode(ohneBom(stueck, erstes));
            utf8 = !pruefung.hasError();
        }
        // A sequence cut off at the end shows when anything follows it.
        if (utf8) {
            const QString ende = pruefung.decode(QByteArrayView("\n"));
            utf8 = !pruefung.hasError();
        }
    }
    QStringDecoder utf8Text(QStringDecoder::Utf8);
    const auto text = [&](const QByteArray &stueck) {
        return utf8 ? QString(utf8Text(stueck)) : decodeWindows1252(stueck);
    };

    std::optional<CsvZerleger> zerleger;
    QString anfang; // the text until the separator is known
    const auto naechstes = quelle();
    bool erstes = true;
    for (QByteArray stueck = naechstes();; stueck = naechstes(), erstes = false) {
        const bool ganz = stueck.isEmpty();
        const QString teil = ganz ? QString() : text(ohneBom(stueck, erstes));
        if (zerleger) {
            zerleger->weiter(teil);
        } else {
            anfang += teil;
            const QChar trenner = csvDetectSeparator(anfang, ganz || anfang.size() >= csvProbehoechstens, limits);
            if (!trenner.isNull()) {
                if (format)
                    *format = { trenner, utf8 ? u"UTF-8"_s : u"Windows-1252"_s };
                zerleger.emplace(trenner, limits, limits.maxRows, sink);
                zerleger->weiter(anfang);
                anfang.clear();
            }
        }
        if (ganz)
            break;
    }
    zerleger->ende();
    if (!zerleger->inhalt())
        throw SheetError(u"Die Datei ist leer."_s);
}

} // namespace

SheetRows parseCsv(const QByteArray &bytes, CsvFormat *format, const SheetLimits &limits)
{
    const CsvStueckquelle quelle = [&bytes] {
        return [&bytes, gegeben = false]() mutable {
            const QByteArray stueck = gegeben ? QByteArray() : bytes;
            gegeben = true;
            return stueck;
        };
    };
    return collectSheetRows([&](const SheetRowSink &sink) { csvRowsLesen(quelle, sink, format, limits); });
}

SheetRows readCsv(const QString &path, CsvFormat *format, const SheetLimits &limits)
{
    return collectSheetRows([&](const SheetRowSink &sink) { readCsvRows(path, sink, format, limits); });
}

void readCsvRows(const QString &path, const SheetRowSink &sink, CsvFormat *format, const SheetLimits &limits)
{
    QFile datei(path);
    if (!datei.open(QIODevice::ReadOnly))
        throw SheetError(u"Die Datei %1 kann nicht geöffnet werden: %2"_s.arg(path, datei.errorString()));
    if (datei.size() > limits.maxPartBytes)
        throw SheetError(u"Die Datei %1 ist zu groß zum Einlesen."_s.arg(path));
    const CsvStueckquelle quelle = [&datei] {
        datei.seek(0);
        return [&datei] { return datei.read(256 * 1024); };
    };
    try {
        csvRowsLesen(quelle, sink, format, limits);
    } catch (const SheetError &fehler) {
        throw SheetError(u"Die Datei %1 kann nicht gelesen werden: %2"_s.arg(path, fehler.message()));
    }
}

} // namespace kalvero
