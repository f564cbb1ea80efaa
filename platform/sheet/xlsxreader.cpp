#include "platform/sheet/sheetfile.h"
#include "platform/zip/ziparchive.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <memory>
#include <optional>

namespace kalvero {

namespace {

using namespace Qt::StringLiterals;

// One XML part of the workbook, unpacked piece by piece as the reader needs it. A document type
// declaration is refused: a workbook never needs one, and its entities are the way to blow a
// small file up in memory.
class XlsxPart
{
public:
    XlsxPart(const QString &path, std::unique_ptr<ZipEntryReader> entry)
        : m_path(path)
        , m_entry(std::move(entry))
    { }

    // The next token; false at the end of the part.
    bool next()
    {
        for (;;) {
            if (m_reader->atEnd() && !moreData()) {
                check();
                return false;
            }
            switch (m_reader->readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                throw SheetError(u"Die Excel-Datei %1 enthält eine Dokumenttyp-Erklärung und wird aus "
                                 "Sicherheitsgründen nicht gelesen."_s.arg(m_path));
            case QXmlStreamReader::Invalid:
                if (moreData())
                    continue;
                check();
                return false;
            default:
                return true;
            }
        }
    }
    bool isStart() const
    {
        return m_reader->isStartElement();
    }
    bool isEnd() const
    {
        return m_reader->isEndElement();
    }

    // The next start element, or false at the end of the part.
    bool nextStart()
    {
        while (next())
            if (m_reader->isStartElement())
                return true;
        return false;
    }

    // The text of the current element and its children; the reader stands on its end.
    QString text()
    {
        QString inhalt;
        int tiefe = 1;
        while (tiefe > 0) {
            if (!next())
                break;
            switch (m_reader->tokenType()) {
            case QXmlStreamReader::StartElement:
                // Phonetic hints of East Asian texts are not part of the value.
                if (m_reader->name() == "rPh"_L1)
                    skip();
                else
                    ++tiefe;
                break;
            case QXmlStreamReader::EndElement:
                --tiefe;
                break;
            case QXmlStreamReader::Characters:
                inhalt += m_reader->text();
                break;
            default:
                break;
            }
        }
        check();
        return inhalt;
    }

    QStringView name() const
    {
        return m_reader->name();
    }
    QString attribute(const char *name) const
    {
        return m_reader->attributes().value(QLatin1StringView(name)).toString();
    }
    // Attributes with a namespace prefix (r:id), found by their local name.
    QString attributeLocal(QStringView localName) const
    {
        for (const QXmlStreamAttribute &attribut : m_reader->attributes())
            if (attribut.name() == localName)
                return attribut.value().toString();
        return {};
    }
    // Passes over the current element and its children; the reader stands on its end.
    void skip()
    {
        int tiefe = 1;
        while (tiefe > 0 && next()) {
            if (isStart())
                ++tiefe;
            else if (isEnd())
                --tiefe;
        }
    }

private:
    // Feeds the next piece when the reader ran out of data; false at the part's end.
    bool moreData()
    {
        if (m_reader->error() != QXmlStreamReader::PrematureEndOfDocumentError
            && m_reader->tokenType() != QXmlStreamReader::NoToken)
            return false;
        if (!m_entry)
            return false;
        QByteArray piece;
        try {
            piece = m_entry->read();
        } catch (const ZipError &fehler) {
            throw SheetError(fehler.message());
        }
        if (piece.isEmpty()) {
            m_entry.reset();
            return false;
        }
        m_reader->addData(piece);
        return true;
    }

    void check() const
    {
        if (m_reader->hasError())
            throw SheetError(u"Die Excel-Datei %1 ist beschädigt: %2"_s.arg(m_path, m_reader->errorString()));
    }

    QString m_path;
    std::unique_ptr<ZipEntryReader> m_entry; // null once the part is read to its end
    std::unique_ptr<QXmlStreamReader> m_reader = std::make_unique<QXmlStreamReader>();
};

class XlsxBook
{
public:
    XlsxBook(const QString &path, const SheetLimits &limits)
        : m_path(path)
        , m_limits(limits)
    { }

    // The part to be read piece by piece; nullopt when the workbook has none of that name.
    std::optional<XlsxPart> part(const QString &name) const
    {
        try {
            std::unique_ptr<ZipEntryReader> eintrag
                = ZipEntryReader::open(m_path, name, m_limits.maxPartBytes, m_limits.maxRatio);
            if (!eintrag)
                return std::nullopt;
            return std::optional<XlsxPart>(std::in_place, m_path, std::move(eintrag));
        } catch (const ZipError &fehler) {
            throw SheetError(fehler.message());
        }
    }

    XlsxPart requiredPart(const QString &name) const
    {
        std::optional<XlsxPart> teil = part(name);
        if (!teil)
            throw SheetError(u"Die Datei %1 ist keine Excel-Arbeitsmappe (%2 fehlt)."_s.arg(m_path, name));
        return std::move(*teil);
    }

    const QString &path() const
    {
        return m_path;
    }

private:
    QString m_path;
    SheetLimits m_limits;
};

// The part of the active sheet, and whether the workbook counts dates from 1904.
struct SheetChoice
{
    QString part;
    bool date1904 = false;
};

SheetChoice activeSheet(const XlsxBook &buch)
{
    XlsxPart mappe = buch.requiredPart(u"xl/workbook.xml"_s);
    QStringList ids;
    int aktiv = 0;
    bool date1904 = false;
    while (mappe.nextStart()) {
        if (mappe.name() == "sheet"_L1)
            ids.append(mappe.attributeLocal(u"id"));
        else if (mappe.name() == "workbookView"_L1 && !mappe.attribute("activeTab").isEmpty())
            aktiv = mappe.attribute("activeTab").toInt();
        else if (mappe.name() == "workbookPr"_L1)
            date1904 = mappe.attribute("date1904") == "1"_L1 || mappe.attribute("date1904") == "true"_L1;
    }
    if (ids.isEmpty())
        throw SheetError(u"Die Excel-Arbeitsmappe %1 enthält kein Tabellenblatt."_s.arg(buch.path()));
    const QString id = ids.value(aktiv, ids.constFirst());

    XlsxPart beziehungen = buch.requiredPart(u"xl/_rels/workbook.xml.rels"_s);
    while (beziehungen.nextStart()) {
        if (beziehungen.name() != "Relationship"_L1 || beziehungen.attribute("Id") != id)
            continue;
        QString ziel = beziehungen.attribute("Target");
        ziel = ziel.startsWith(u'/') ? ziel.mid(1) : u"xl/"_s + ziel;
        return { ziel, date1904 };
    }
    throw SheetError(
        u"Die Excel-Arbeitsmappe %1 ist beschädigt: das Tabellenblatt fehlt."_s.arg(buch.path()));
}

// The workbook's shared texts, packed as UTF-8 one after the other: a sheet of many different
// texts holds them all here while its rows are read, at a fraction of a list of strings' room.
class XlsxTexte
{
public:
    void append(const QString &text)
    {
        m_anfang.append(m_utf8.size());
        m_utf8.append(text.toUtf8());
    }
    qsizetype size() const
    {
        return m_anfang.size();
    }
    QString at(qsizetype index) const
    {
        const qsizetype ende = index + 1 < m_anfang.size() ? m_anfang.at(index + 1) : m_utf8.size();
        return QString::fromUtf8(m_utf8.constData() + m_anfang.at(index), ende - m_anfang.at(index));
    }

private:
    QByteArray m_utf8;
    QList<qsizetype> m_anfang;
};

XlsxTexte sharedStrings(const XlsxBook &buch)
{
    XlsxTexte texte;
    std::optional<XlsxPart> teil = buch.part(u"xl/sharedStrings.xml"_s);
    if (!teil)
        return texte;
    while (teil->nextStart())
        if (teil->name() == "si"_L1)
            texte.append(teil->text());
    return texte;
}

bool isDateFormatCode(QString code)
{
    // Quoted texts, bracketed parts (colours, locales) and escaped characters are no date parts.
    static const QRegularExpression ohneText(u"\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*."_s);
    code.remove(ohneText);
    return code.contains(QRegularExpression(u"[dDmMyYhHsS]"_s)) && !code.contains(u'@');
}

// For each cell style: whether it shows numbers as dates.
QList<bool> dateStyles(const XlsxBook &buch)
{
    QList<bool> styles;
    std::optional<XlsxPart> gefunden = buch.part(u"xl/styles.xml"_s);
    if (!gefunden)
        return styles;
    XlsxPart &teil = *gefunden;
    QSet<int> datumsformate { 14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47 };
    bool inZellformaten = false;
    while (teil.nextStart()) {
        if (teil.name() == "numFmt"_L1 && isDateFormatCode(teil.attribute("formatCode")))
            datumsformate.insert(teil.attribute("numFmtId").toInt());
        else if (teil.name() == "cellXfs"_L1)
            inZellformaten = true;
        else if (teil.name() == "cellStyleXfs"_L1 || teil.name() == "dxfs"_L1)
            inZellformaten = false;
        else if (teil.name() == "xf"_L1 && inZellformaten)
            styles.append(datumsformate.contains(teil.attribute("numFmtId").toInt()));
    }
    return styles;
}

// "BC12" → column 54 (0-based), row 11 (0-based); false for anything else.
bool xlsxCellPosition(const QString &referenz, int &zeile, int &spalte)
{
    int i = 0;
    qint64 s = 0;
    while (i < referenz.size() && referenz[i].isLetter() && i < 3)
        s = s * 26 + (referenz[i++].toUpper().unicode() - 'A' + 1);
    bool ok = false;
    const qint64 z = referenz.mid(i).toLongLong(&ok);
    if (i == 0 || !ok || z < 1 || z > (qint64(1) << 30))
        return false;
    spalte = int(s - 1);
    zeile = int(z - 1);
    return true;
}

} // namespace

SheetRows readXlsx(const QString &path, const SheetLimits &limits)
{
    return collectSheetRows([&](const SheetRowSink &sink) { readXlsxRows(path, sink, limits); });
}

void readXlsxRows(const QString &path, const SheetRowSink &sink, const SheetLimits &limits)
{
    const XlsxBook buch(path, limits);
    const SheetChoice blatt = activeSheet(buch);
    const XlsxTexte texte = sharedStrings(buch);
    const QList<bool> datumsstile = dateStyles(buch);

    const auto zuGross
        = [&] { return SheetError(u"Die Excel-Datei %1 ist zu groß zum Einlesen."_s.arg(path)); };
    XlsxPart teil = buch.requiredPart(blatt.part);
    // Rows go to the sink as soon as a later row has a value; a row without values is passed on
    // empty only when a later row has one, so trailing empty rows are left out.
    int gegeben = 0; // rows passed to the sink
    int offeneZeile = -1; // the row whose values are being gathered
    QStringList werte;
    const auto offeneGeben = [&] {
        if (offeneZeile < 0)
            return;
        sink(std::move(werte));
        werte = QStringList();
        gegeben = offeneZeile + 1;
        offeneZeile = -1;
    };
    int zeile = -1;
    int spalte = -1;
    // The cell being read: its type, style, place and value (<v>, or <is> for an inline string;
    // a formula <f> is passed over, its last value is in <v>).
    bool inZelle = false;
    QString typ;
    int stil = 0;
    QString wert;
    bool hatWert = false;
    QString referenz;
    while (teil.next()) {
        if (teil.isStart()) {
            if (teil.name() == "row"_L1) {
                const QString nummer = teil.attribute("r");
                const int naechste = nummer.isEmpty() ? zeile + 1 : nummer.toInt() - 1;
                if (naechste <= zeile || naechste >= limits.maxRows)
                    throw zuGross();
                zeile = naechste;
                spalte = -1;
            } else if (teil.name() == "c"_L1 && zeile >= 0) {
                int z = zeile;
                int s = spalte + 1;
                referenz = teil.attribute("r");
                if (!referenz.isEmpty() && (!xlsxCellPosition(referenz, z, s) || z != zeile))
                    throw SheetError(u"Die Excel-Datei %1 ist beschädigt: Zelle %2."_s.arg(path, referenz));
                if (s <= spalte || s >= limits.maxColumns)
                    throw zuGross();
                spalte = s;
                typ = teil.attribute("t");
                stil = teil.attribute("s").toInt();
                wert.clear();
                hatWert = false;
                inZelle = true;
            } else if (inZelle && (teil.name() == "v"_L1 || teil.name() == "is"_L1)) {
                wert = teil.text();
                hatWert = true;
            } else if (inZelle) {
                teil.skip();
            }
            continue;
        }
        if (!teil.isEnd() || teil.name() != "c"_L1 || !inZelle)
            continue;
        inZelle = false;
        if (!hatWert)
            continue;
        if (typ == "s"_L1) {
            bool ok = false;
            const int index = wert.toInt(&ok);
            if (!ok || index < 0 || index >= texte.size())
                throw SheetError(u"Die Excel-Datei %1 ist beschädigt: Zelle %2."_s.arg(path, referenz));
            wert = texte.at(index);
        } else if (typ == "b"_L1) {
            wert = wert == "1"_L1 ? u"WAHR"_s : u"FALSCH"_s;
        } else if (typ.isEmpty() || typ == "n"_L1) {
            bool ok = false;
            const double zahl = wert.toDouble(&ok);
            if (ok)
                wert = datumsstile.value(stil) ? sheetDateText(zahl, blatt.date1904) : sheetNumberText(zahl);
        }
        if (offeneZeile != zeile) {
            offeneGeben();
            for (; gegeben < zeile; ++gegeben)
                sink(QStringList());
            offeneZeile = zeile;
        }
        while (werte.size() < spalte)
            werte.append(QString());
        werte.append(wert);
    }
    offeneGeben();
}

} // namespace kalvero
