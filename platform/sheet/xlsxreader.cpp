#include "platform/sheet/sheetfile.h"
#include "platform/zip/ziparchive.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <optional>

namespace kalvero {

namespace {

using namespace Qt::StringLiterals;

// One XML part of the workbook. A document type declaration is refused: a workbook never needs
// one, and its entities are the way to blow a small file up in memory.
class XlsxPart
{
public:
    XlsxPart(const QString &path, const QByteArray &xml)
        : m_path(path)
        , m_reader(xml)
    { }

    // The next token; false at the end of the part.
    bool next()
    {
        if (m_reader.atEnd()) {
            check();
            return false;
        }
        switch (m_reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            throw SheetError(u"Die Excel-Datei %1 enthält eine Dokumenttyp-Erklärung und wird aus "
                             "Sicherheitsgründen nicht gelesen."_s.arg(m_path));
        case QXmlStreamReader::Invalid:
            check();
            return false;
        default:
            return true;
        }
    }
    bool isStart() const
    {
        return m_reader.isStartElement();
    }
    bool isEnd() const
    {
        return m_reader.isEndElement();
    }

    // The next start element, or false at the end of the part.
    bool nextStart()
    {
        while (next())
            if (m_reader.isStartElement())
                return true;
        return false;
    }

    // The text of the current element and its children; the reader stands on its end.
    QString text()
    {
        QString inhalt;
        int tiefe = 1;
        while (tiefe > 0 && !m_reader.atEnd()) {
            if (!next())
                break;
            switch (m_reader.tokenType()) {
            case QXmlStreamReader::StartElement:
                // Phonetic hints of East Asian texts are not part of the value.
                if (m_reader.name() == "rPh"_L1)
                    m_reader.skipCurrentElement();
                else
                    ++tiefe;
                break;
            case QXmlStreamReader::EndElement:
                --tiefe;
                break;
            case QXmlStreamReader::Characters:
                inhalt += m_reader.text();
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
        return m_reader.name();
    }
    QString attribute(const char *name) const
    {
        return m_reader.attributes().value(QLatin1StringView(name)).toString();
    }
    // Attributes with a namespace prefix (r:id), found by their local name.
    QString attributeLocal(QStringView localName) const
    {
        for (const QXmlStreamAttribute &attribut : m_reader.attributes())
            if (attribut.name() == localName)
                return attribut.value().toString();
        return {};
    }
    void skip()
    {
        m_reader.skipCurrentElement();
    }

private:
    void check() const
    {
        if (m_reader.hasError())
            throw SheetError(u"Die Excel-Datei %1 ist beschädigt: %2"_s.arg(m_path, m_reader.errorString()));
    }

    QString m_path;
    QXmlStreamReader m_reader;
};

class XlsxBook
{
public:
    XlsxBook(const QString &path, const SheetLimits &limits)
        : m_path(path)
        , m_limits(limits)
    { }

    std::optional<QByteArray> part(const QString &name) const
    {
        try {
            return readZipEntry(m_path, name, m_limits.maxPartBytes, m_limits.maxRatio);
        } catch (const ZipError &fehler) {
            throw SheetError(fehler.message());
        }
    }

    QByteArray requiredPart(const QString &name) const
    {
        std::optional<QByteArray> inhalt = part(name);
        if (!inhalt)
            throw SheetError(u"Die Datei %1 ist keine Excel-Arbeitsmappe (%2 fehlt)."_s.arg(m_path, name));
        return *inhalt;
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
    XlsxPart mappe(buch.path(), buch.requiredPart(u"xl/workbook.xml"_s));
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

    XlsxPart beziehungen(buch.path(), buch.requiredPart(u"xl/_rels/workbook.xml.rels"_s));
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

QStringList sharedStrings(const XlsxBook &buch)
{
    QStringList texte;
    const std::optional<QByteArray> inhalt = buch.part(u"xl/sharedStrings.xml"_s);
    if (!inhalt)
        return texte;
    XlsxPart teil(buch.path(), *inhalt);
    while (teil.nextStart())
        if (teil.name() == "si"_L1)
            texte.append(teil.text());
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
    const std::optional<QByteArray> inhalt = buch.part(u"xl/styles.xml"_s);
    if (!inhalt)
        return styles;
    QSet<int> datumsformate { 14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47 };
    XlsxPart teil(buch.path(), *inhalt);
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
    const XlsxBook buch(path, limits);
    const SheetChoice blatt = activeSheet(buch);
    const QStringList texte = sharedStrings(buch);
    const QList<bool> datumsstile = dateStyles(buch);

    const auto zuGross
        = [&] { return SheetError(u"Die Excel-Datei %1 ist zu groß zum Einlesen."_s.arg(path)); };
    XlsxPart teil(path, buch.requiredPart(blatt.part));
    SheetRows rows;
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
        while (rows.size() <= zeile)
            rows.append(QStringList());
        QStringList &werte = rows[zeile];
        while (werte.size() < spalte)
            werte.append(QString());
        werte.append(wert);
    }
    return rows;
}

} // namespace kalvero
