#include "platform/report/templateparser.h"

#include "platform/report/readonlyquery.h"

#include <QFile>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kalvero::report {

namespace {

QString composeMessage(const QString &fileName, int line, const QString &text)
{
    if (line <= 0)
        return u"Berichtsvorlage %1: %2"_s.arg(fileName, text);
    return u"Berichtsvorlage %1, Zeile %2: %3"_s.arg(fileName).arg(line).arg(text);
}

} // namespace

TemplateError::TemplateError(QString fileName, int line, QString text)
    : std::runtime_error(composeMessage(fileName, line, text).toStdString())
    , m_fileName(std::move(fileName))
    , m_line(line)
    , m_text(std::move(text))
{ }

QString TemplateError::message() const
{
    return composeMessage(m_fileName, m_line, m_text);
}

namespace {

struct Attribute
{
    QString name;
    QString value;
    bool used = false;
};

// One line of the template (with its here-document, when it has one).
struct Statement
{
    int line = 0;
    QString keyword;
    QStringList words; // bare words after the keyword
    QList<Attribute> attributes;
};

const QHash<QString, BandKind> &bandKinds()
{
    static const QHash<QString, BandKind> kinds { { u"title"_s, BandKind::Title },
        { u"pageheader"_s, BandKind::PageHeader }, { u"pagefooter"_s, BandKind::PageFooter },
        { u"summary"_s, BandKind::Summary }, { u"masterdata"_s, BandKind::MasterData },
        { u"detaildata"_s, BandKind::DetailData }, { u"header"_s, BandKind::Header },
        { u"footer"_s, BandKind::Footer }, { u"groupheader"_s, BandKind::GroupHeader },
        { u"groupfooter"_s, BandKind::GroupFooter } };
    return kinds;
}

// The attributes each statement knows, so that a mistyped one is named before
// anything else about the line.
const QHash<QString, QStringList> &knownAttributes()
{
    static const QStringList box { u"x"_s, u"y"_s, u"width"_s, u"height"_s, u"border"_s, u"borderwidth"_s,
        u"bordercolor"_s, u"fill"_s };
    static const QHash<QString, QStringList> known { { u"report"_s, { u"title"_s, u"font"_s } },
        { u"page"_s,
            { u"size"_s, u"width"_s, u"height"_s, u"orientation"_s, u"margins"_s, u"background"_s } },
        { u"variable"_s, { u"name"_s, u"value"_s } }, { u"query"_s, { u"name"_s, u"sql"_s } },
        { u"band"_s,
            { u"height"_s, u"name"_s, u"dataset"_s, u"master"_s, u"range"_s, u"startnewpage"_s, u"columns"_s,
                u"columnwidth"_s, u"columngap"_s, u"for"_s, u"condition"_s, u"repeat"_s, u"firstpage"_s } },
        { u"text"_s,
            box
                + QStringList { u"value"_s, u"font"_s, u"color"_s, u"align"_s, u"valign"_s, u"wrap"_s,
                    u"stretch"_s, u"padding"_s, u"format"_s } },
        { u"richtext"_s,
            box + QStringList { u"html"_s, u"source"_s, u"font"_s, u"stretch"_s, u"padding"_s } },
        { u"picture"_s, box + QStringList { u"file"_s, u"source"_s, u"fit"_s } },
        { u"line"_s, { u"x"_s, u"y"_s, u"width"_s, u"height"_s, u"linewidth"_s, u"color"_s, u"style"_s } },
        { u"frame"_s, box }, { u"end"_s, {} } };
    return known;
}

class TemplateReader
{
public:
    TemplateReader(const QString &text, const QString &fileName)
        : m_lines(text.split(u'\n'))
        , m_fileName(fileName)
    {
        for (QString &line : m_lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
        m_template.fileName = fileName;
        m_template.font = QFont(u"Arial"_s);
        m_template.font.setPointSizeF(10);
    }

    ReportTemplate run()
    {
        while (auto statement = next()) {
            const QString &keyword = statement->keyword;
            if (keyword == u"report")
                readReport(*statement);
            else if (keyword == u"page")
                readPage(*statement);
            else if (keyword == u"variable")
                readVariable(*statement);
            else if (keyword == u"query")
                readQuery(*statement);
            else if (keyword == u"band")
                readBand(*statement);
            else if (keyword == u"end")
                fail(statement->line, u"„end“ ohne vorangehendes „band“."_s);
            else
                fail(statement->line, u"unbekannte Anweisung „%1“."_s.arg(keyword));
        }
        checkStructure();
        return std::move(m_template);
    }

private:
    [[noreturn]] void fail(int line, const QString &text) const
    {
        throw TemplateError(m_fileName, line, text);
    }

    // Reads the next statement, skipping empty lines and comments.
    std::optional<Statement> next()
    {
        while (m_index < m_lines.size()) {
            const int lineNumber = int(m_index) + 1;
            const QString line = m_lines.at(m_index++).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            Statement statement = tokenize(line, lineNumber);
            checkKnown(statement);
            return statement;
        }
        return std::nullopt;
    }

    void checkKnown(const Statement &statement) const
    {
        const auto known = knownAttributes().constFind(statement.keyword);
        if (known == knownAttributes().constEnd())
            return; // the caller names the unknown statement
        for (const Attribute &attribute : statement.attributes) {
            const bool parameter = statement.keyword == u"query" && attribute.name.startsWith(u"param.");
            if (!parameter && !known->contains(attribute.name))
                fail(statement.line,
                    u"unbekanntes Merkmal „%1“ bei „%2“."_s.arg(attribute.name, statement.keyword));
        }
    }

    Statement tokenize(const QString &line, int lineNumber)
    {
        Statement statement;
        statement.line = lineNumber;
        qsizetype pos = 0;
        const auto skipSpace = [&] {
            while (pos < line.size() && line.at(pos).isSpace())
                ++pos;
        };
        bool first = true;
        while (true) {
            skipSpace();
            if (pos >= line.size())
                break;
            const qsizetype start = pos;
            while (pos < line.size() && !line.at(pos).isSpace() && line.at(pos) != u'=')
                ++pos;
            const QString word = line.mid(start, pos - start);
            if (pos < line.size() && line.at(pos) == u'=') {
                if (first)
                    fail(lineNumber, u"eine Zeile beginnt mit einer Anweisung, nicht mit „%1=“."_s.arg(word));
                ++pos;
                const QString name = word.toLower();
                if (name.isEmpty())
                    fail(lineNumber, u"„=“ ohne Merkmalsnamen."_s);
                for (const Attribute &existing : statement.attributes) {
                    if (existing.name == name)
                        fail(lineNumber, u"das Merkmal „%1“ steht doppelt."_s.arg(word));
                }
                statement.attributes.append({ name, readValue(line, pos, lineNumber), false });
            } else if (first) {
                statement.keyword = word.toLower();
                first = false;
            } else {
                statement.words.append(word);
            }
        }
        return statement;
    }

    QString readValue(const QString &line, qsizetype &pos, int lineNumber)
    {
        if (line.mid(pos, 2) == u"<<")
            return readHereDocument(line, pos, lineNumber);
        if (pos < line.size() && line.at(pos) == u'"')
            return readQuoted(line, pos, lineNumber);
        const qsizetype start = pos;
        while (pos < line.size() && !line.at(pos).isSpace())
            ++pos;
        return line.mid(start, pos - start);
    }

    QString readQuoted(const QString &line, qsizetype &pos, int lineNumber)
    {
        QString value;
        ++pos;
        while (pos < line.size()) {
            const QChar c = line.at(pos++);
            if (c == u'"')
                return value;
            if (c == u'\\' && pos < line.size()) {
                const QChar escaped = line.at(pos++);
                value += escaped == u'n' ? QChar(u'\n') : escaped;
                continue;
            }
            value += c;
        }
        fail(lineNumber, u"das schließende Anführungszeichen fehlt."_s);
    }

    // key=<<END takes the following lines up to a line holding only END, less their
    // common indentation.
    QString readHereDocument(const QString &line, qsizetype &pos, int lineNumber)
    {
        pos += 2;
        const qsizetype start = pos;
        while (pos < line.size() && !line.at(pos).isSpace())
            ++pos;
        const QString marker = line.mid(start, pos - start);
        if (marker.isEmpty())
            fail(lineNumber, u"nach „<<“ fehlt das Endezeichen (zum Beispiel <<ENDE)."_s);
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        if (pos < line.size())
            fail(lineNumber, u"nach „<<%1“ darf in dieser Zeile nichts mehr folgen."_s.arg(marker));
        QStringList body;
        while (m_index < m_lines.size()) {
            const QString bodyLine = m_lines.at(m_index++);
            if (bodyLine.trimmed() == marker)
                return stripIndentation(body);
            body.append(bodyLine);
        }
        fail(lineNumber, u"die Zeile „%1“, die den Text ab hier beendet, fehlt."_s.arg(marker));
    }

    static QString stripIndentation(const QStringList &lines)
    {
        qsizetype indent = -1;
        for (const QString &line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            qsizetype spaces = 0;
            while (spaces < line.size() && line.at(spaces).isSpace())
                ++spaces;
            indent = indent < 0 ? spaces : std::min(indent, spaces);
        }
        QStringList stripped;
        for (const QString &line : lines)
            stripped.append(line.mid(std::max<qsizetype>(indent, 0)));
        return stripped.join(u'\n');
    }

    // Attribute access; every attribute a statement carries must be read by its reader.
    std::optional<QString> take(Statement &statement, const QString &name) const
    {
        for (Attribute &attribute : statement.attributes) {
            if (attribute.name == name) {
                attribute.used = true;
                return attribute.value;
            }
        }
        return std::nullopt;
    }

    QString required(Statement &statement, const QString &name) const
    {
        const auto value = take(statement, name);
        if (!value || value->isEmpty())
            fail(statement.line, u"bei „%1“ fehlt das Merkmal „%2“."_s.arg(statement.keyword, name));
        return *value;
    }

    void finish(const Statement &statement) const
    {
        for (const Attribute &attribute : statement.attributes) {
            if (!attribute.used)
                fail(statement.line,
                    u"unbekanntes Merkmal „%1“ bei „%2“."_s.arg(attribute.name, statement.keyword));
        }
    }

    void noWords(const Statement &statement, qsizetype allowed = 0) const
    {
        if (statement.words.size() > allowed)
            fail(statement.line,
                u"„%1“ ist hier kein gültiges Wort (Merkmale schreibt man name=wert)."_s.arg(
                    statement.words.at(allowed)));
    }

    double number(Statement &statement, const QString &name, double def, bool allowNegative = false) const
    {
        const auto text = take(statement, name);
        if (!text)
            return def;
        bool ok = false;
        const double value = text->toDouble(&ok);
        if (!ok || (!allowNegative && value < 0))
            fail(statement.line,
                u"„%1“ ist kein gültiger Wert für „%2“ (erwartet: eine Zahl in Millimetern)."_s.arg(
                    *text, name));
        return value;
    }

    bool flag(Statement &statement, const QString &name, bool def) const
    {
        const auto text = take(statement, name);
        if (!text)
            return def;
        const QString lower = text->toLower();
        if (lower == u"yes" || lower == u"true" || lower == u"ja" || lower == u"1")
            return true;
        if (lower == u"no" || lower == u"false" || lower == u"nein" || lower == u"0")
            return false;
        fail(statement.line,
            u"„%1“ ist kein gültiger Wert für „%2“ (erwartet: yes oder no)."_s.arg(*text, name));
    }

    QColor color(Statement &statement, const QString &name, const QColor &def) const
    {
        const auto text = take(statement, name);
        if (!text)
            return def;
        const QColor value = QColor::fromString(*text);
        if (!value.isValid())
            fail(statement.line, u"„%1“ ist keine Farbe (zum Beispiel #336699 oder black)."_s.arg(*text));
        return value;
    }

    QFont font(Statement &statement, const QFont &base) const
    {
        const auto text = take(statement, u"font"_s);
        if (!text)
            return base;
        bool ok = false;
        const QFont value = parseFont(*text, base, &ok);
        if (!ok)
            fail(statement.line,
                u"„%1“ ist keine gültige Schrift (zum Beispiel \"Arial 10 bold\")."_s.arg(*text));
        return value;
    }

    TextTemplate textTemplate(Statement &statement, const QString &name) const
    {
        const auto text = take(statement, name);
        if (!text)
            return {};
        try {
            return TextTemplate(*text);
        } catch (const ExpressionError &error) {
            fail(statement.line, error.message());
        }
    }

    template <typename Enum>
    Enum choice(Statement &statement, const QString &name, Enum def,
        const QList<std::pair<QString, Enum>> &choices) const
    {
        const auto text = take(statement, name);
        if (!text)
            return def;
        QStringList names;
        for (const auto &[word, value] : choices) {
            if (text->compare(word, Qt::CaseInsensitive) == 0)
                return value;
            names.append(word);
        }
        fail(statement.line,
            u"„%1“ ist kein gültiger Wert für „%2“ (erlaubt: %3)."_s.arg(*text, name, names.join(u", "_s)));
    }

    void readReport(Statement &statement)
    {
        noWords(statement);
        m_template.title = take(statement, u"title"_s).value_or(QString());
        m_template.font = font(statement, m_template.font);
        finish(statement);
    }

    void readPage(Statement &statement)
    {
        noWords(statement);
        PageSetup &page = m_template.page;
        const QList<std::pair<QString, QPageSize::PageSizeId>> sizes { { u"A3"_s, QPageSize::A3 },
            { u"A4"_s, QPageSize::A4 }, { u"A5"_s, QPageSize::A5 }, { u"A6"_s, QPageSize::A6 },
            { u"Letter"_s, QPageSize::Letter }, { u"Legal"_s, QPageSize::Legal },
            { u"DL"_s, QPageSize::EnvelopeDL }, { u"C4"_s, QPageSize::EnvelopeC4 },
            { u"C5"_s, QPageSize::EnvelopeC5 }, { u"C6"_s, QPageSize::EnvelopeC6 } };
        page.size = QPageSize(choice(statement, u"size"_s, QPageSize::A4, sizes));
        const double width = number(statement, u"width"_s, 0);
        const double height = number(statement, u"height"_s, 0);
        if ((width > 0) != (height > 0))
            fail(statement.line, u"eine eigene Seitengröße braucht width und height."_s);
        if (width > 0)
            page.size = QPageSize(QSizeF(width, height), QPageSize::Millimeter);
        page.orientation = choice(statement, u"orientation"_s, QPageLayout::Portrait,
            { { u"portrait"_s, QPageLayout::Portrait }, { u"landscape"_s, QPageLayout::Landscape } });
        if (const auto margins = take(statement, u"margins"_s)) {
            const QStringList parts = margins->split(u' ', Qt::SkipEmptyParts);
            QList<double> values;
            for (const QString &part : parts) {
                bool ok = false;
                values.append(part.toDouble(&ok));
                if (!ok || values.last() < 0)
                    values.clear();
                if (values.isEmpty())
                    break;
            }
            if (values.size() != 4)
                fail(statement.line, u"margins braucht vier Zahlen: links oben rechts unten (mm)."_s);
            page.margins = QMarginsF(values[0], values[1], values[2], values[3]);
        }
        page.background = take(statement, u"background"_s).value_or(QString());
        finish(statement);
    }

    void readVariable(Statement &statement)
    {
        noWords(statement);
        Variable variable;
        variable.name = required(statement, u"name"_s);
        variable.value = textTemplate(statement, u"value"_s);
        for (const Variable &existing : std::as_const(m_template.variables)) {
            if (existing.name.compare(variable.name, Qt::CaseInsensitive) == 0)
                fail(statement.line, u"die Variable „%1“ ist doppelt."_s.arg(variable.name));
        }
        finish(statement);
        m_template.variables.append(variable);
    }

    void readQuery(Statement &statement)
    {
        noWords(statement);
        Query query;
        query.line = statement.line;
        query.name = required(statement, u"name"_s);
        query.sql = required(statement, u"sql"_s);
        const QString problem = readOnlyStatementProblem(query.sql);
        if (!problem.isEmpty())
            fail(statement.line, u"Abfrage „%1“: %2"_s.arg(query.name, problem));
        for (Attribute &attribute : statement.attributes) {
            if (!attribute.name.startsWith(u"param."))
                continue;
            attribute.used = true;
            try {
                query.parameters.append({ attribute.name.mid(6), TextTemplate(attribute.value) });
            } catch (const ExpressionError &error) {
                fail(statement.line, error.message());
            }
        }
        if (m_template.query(query.name))
            fail(statement.line, u"die Abfrage „%1“ ist doppelt."_s.arg(query.name));
        finish(statement);
        m_template.queries.append(query);
    }

    void readBand(Statement &statement)
    {
        if (statement.words.isEmpty())
            fail(statement.line, u"nach „band“ fehlt die Art (zum Beispiel masterdata)."_s);
        noWords(statement, 1);
        const QString kindName = statement.words.first().toLower();
        if (!bandKinds().contains(kindName))
            fail(statement.line, u"unbekannte Bandart „%1“."_s.arg(statement.words.first()));
        Band band;
        band.kind = bandKinds().value(kindName);
        band.line = statement.line;
        band.height = number(statement, u"height"_s, 0);
        band.name = take(statement, u"name"_s).value_or(QString());
        switch (band.kind) {
        case BandKind::MasterData:
        case BandKind::DetailData:
            band.dataset = required(statement, u"dataset"_s);
            if (band.kind == BandKind::DetailData)
                band.master = required(statement, u"master"_s);
            band.currentRowOnly
                = choice(statement, u"range"_s, false, { { u"all"_s, false }, { u"current"_s, true } });
            band.startNewPage = flag(statement, u"startnewpage"_s, false);
            band.columns = int(number(statement, u"columns"_s, 1));
            if (band.columns < 1)
                fail(statement.line, u"columns muss mindestens 1 sein."_s);
            band.columnWidth = number(statement, u"columnwidth"_s, 0);
            band.columnGap = number(statement, u"columngap"_s, 0);
            break;
        case BandKind::GroupHeader:
            band.target = required(statement, u"for"_s);
            band.condition = textTemplate(statement, u"condition"_s);
            if (band.condition.isEmpty())
                fail(statement.line, u"bei der Gruppe fehlt das Merkmal „condition“."_s);
            band.startNewPage = flag(statement, u"startnewpage"_s, false);
            band.repeat = flag(statement, u"repeat"_s, false);
            break;
        case BandKind::Header:
            band.target = required(statement, u"for"_s);
            band.repeat = flag(statement, u"repeat"_s, false);
            break;
        case BandKind::Footer:
        case BandKind::GroupFooter:
            band.target = required(statement, u"for"_s);
            break;
        case BandKind::PageHeader:
            band.onFirstPage = flag(statement, u"firstpage"_s, true);
            break;
        case BandKind::Title:
        case BandKind::PageFooter:
        case BandKind::Summary:
            break;
        }
        finish(statement);
        readObjects(band);
        m_template.bands.append(band);
    }

    void readObjects(Band &band)
    {
        while (auto statement = next()) {
            const QString &keyword = statement->keyword;
            if (keyword == u"end") {
                noWords(*statement);
                finish(*statement);
                return;
            }
            if (keyword == u"text")
                band.objects.append(readText(*statement));
            else if (keyword == u"richtext")
                band.objects.append(readRichText(*statement));
            else if (keyword == u"picture")
                band.objects.append(readPicture(*statement));
            else if (keyword == u"line")
                band.objects.append(readLine(*statement));
            else if (keyword == u"frame")
                band.objects.append(readFrame(*statement));
            else if (keyword == u"band")
                fail(statement->line,
                    u"das Band aus Zeile %1 ist nicht mit „end“ abgeschlossen."_s.arg(band.line));
            else
                fail(statement->line,
                    u"unbekanntes Element „%1“ (erlaubt: text, richtext, picture, line, frame)."_s.arg(
                        keyword));
            finish(*statement);
        }
        fail(band.line, u"das Band ist nicht mit „end“ abgeschlossen."_s);
    }

    Box box(Statement &statement, bool framedByDefault = false) const
    {
        noWords(statement);
        Box result;
        result.rect = QRectF(number(statement, u"x"_s, 0), number(statement, u"y"_s, 0),
            number(statement, u"width"_s, 0), number(statement, u"height"_s, 0));
        if (result.rect.width() <= 0 || result.rect.height() <= 0)
            fail(statement.line, u"bei „%1“ fehlen width und height."_s.arg(statement.keyword));
        const QString sides = take(statement, u"border"_s).value_or(framedByDefault ? u"all"_s : u"none"_s);
        for (const QString &side : sides.toLower().split(u',', Qt::SkipEmptyParts)) {
            const QString trimmed = side.trimmed();
            Borders &b = result.borders;
            if (trimmed == u"all")
                b.left = b.top = b.right = b.bottom = true;
            else if (trimmed == u"left")
                b.left = true;
            else if (trimmed == u"top")
                b.top = true;
            else if (trimmed == u"right")
                b.right = true;
            else if (trimmed == u"bottom")
                b.bottom = true;
            else if (trimmed != u"none")
                fail(statement.line,
                    u"„%1“ ist keine Rahmenseite (erlaubt: all, none, left, top, right, bottom)."_s.arg(
                        trimmed));
        }
        result.borders.width = number(statement, u"borderwidth"_s, 0.2);
        result.borders.color = color(statement, u"bordercolor"_s, Qt::black);
        result.fill = color(statement, u"fill"_s, QColor());
        return result;
    }

    TextObject readText(Statement &statement)
    {
        TextObject text;
        text.box = box(statement);
        text.text = textTemplate(statement, u"value"_s);
        text.font = font(statement, m_template.font);
        text.color = color(statement, u"color"_s, Qt::black);
        const Qt::Alignment horizontal = choice(statement, u"align"_s, Qt::Alignment(Qt::AlignLeft),
            { { u"left"_s, Qt::AlignLeft }, { u"center"_s, Qt::AlignHCenter }, { u"right"_s, Qt::AlignRight },
                { u"justify"_s, Qt::AlignJustify } });
        const Qt::Alignment vertical = choice(statement, u"valign"_s, Qt::Alignment(Qt::AlignTop),
            { { u"top"_s, Qt::AlignTop }, { u"middle"_s, Qt::AlignVCenter },
                { u"center"_s, Qt::AlignVCenter }, { u"bottom"_s, Qt::AlignBottom } });
        text.alignment = horizontal | vertical;
        text.wrap = flag(statement, u"wrap"_s, true);
        text.stretch = flag(statement, u"stretch"_s, false);
        text.padding = number(statement, u"padding"_s, 0);
        text.format = DisplayFormat(take(statement, u"format"_s).value_or(QString()));
        noteAggregateBands(statement, text.text.aggregates());
        return text;
    }

    RichTextObject readRichText(Statement &statement)
    {
        RichTextObject rich;
        rich.box = box(statement);
        rich.html = textTemplate(statement, u"html"_s);
        rich.source = textTemplate(statement, u"source"_s);
        if (rich.html.isEmpty() == rich.source.isEmpty())
            fail(statement.line, u"„richtext“ braucht genau eines der Merkmale html oder source."_s);
        rich.font = font(statement, m_template.font);
        rich.stretch = flag(statement, u"stretch"_s, false);
        rich.padding = number(statement, u"padding"_s, 0);
        noteAggregateBands(statement, rich.html.aggregates() + rich.source.aggregates());
        return rich;
    }

    PictureObject readPicture(Statement &statement) const
    {
        PictureObject picture;
        picture.box = box(statement);
        picture.file = textTemplate(statement, u"file"_s);
        picture.source = textTemplate(statement, u"source"_s);
        if (picture.file.isEmpty() == picture.source.isEmpty())
            fail(statement.line, u"„picture“ braucht genau eines der Merkmale file oder source."_s);
        picture.fit = choice(statement, u"fit"_s, PictureObject::Fit::KeepAspect,
            { { u"aspect"_s, PictureObject::Fit::KeepAspect },
                { u"stretch"_s, PictureObject::Fit::Stretch } });
        return picture;
    }

    LineObject readLine(Statement &statement) const
    {
        noWords(statement);
        LineObject line;
        const double x = number(statement, u"x"_s, 0);
        const double y = number(statement, u"y"_s, 0);
        line.line = QLineF(
            x, y, x + number(statement, u"width"_s, 0, true), y + number(statement, u"height"_s, 0, true));
        line.width = number(statement, u"linewidth"_s, 0.2);
        line.color = color(statement, u"color"_s, Qt::black);
        line.style = choice(statement, u"style"_s, Qt::SolidLine,
            { { u"solid"_s, Qt::SolidLine }, { u"dash"_s, Qt::DashLine }, { u"dot"_s, Qt::DotLine } });
        return line;
    }

    FrameObject readFrame(Statement &statement) const
    {
        return FrameObject { box(statement, true) };
    }

    void checkStructure() const
    {
        QSet<QString> dataNames;
        QSet<QString> groupNames;
        QSet<QString> headers;
        QSet<QString> footers;
        QSet<QString> groupFooters;
        QSet<BandKind> singles;
        for (const Band &band : m_template.bands) {
            const QString name = band.name.toLower();
            switch (band.kind) {
            case BandKind::Title:
            case BandKind::PageHeader:
            case BandKind::PageFooter:
            case BandKind::Summary:
                if (singles.contains(band.kind))
                    fail(band.line, u"diese Bandart darf nur einmal vorkommen."_s);
                singles.insert(band.kind);
                break;
            case BandKind::MasterData:
            case BandKind::DetailData:
                if (!name.isEmpty() && dataNames.contains(name))
                    fail(band.line, u"der Bandname „%1“ ist doppelt."_s.arg(band.name));
                dataNames.insert(name);
                if (band.kind == BandKind::DetailData)
                    checkMasterChain(band);
                break;
            case BandKind::Header:
            case BandKind::Footer: {
                checkDataTarget(band);
                QSet<QString> &seen = band.kind == BandKind::Header ? headers : footers;
                if (seen.contains(band.target.toLower()))
                    fail(band.line, u"das Datenband „%1“ hat schon ein solches Band."_s.arg(band.target));
                seen.insert(band.target.toLower());
                break;
            }
            case BandKind::GroupHeader:
                checkDataTarget(band);
                if (!name.isEmpty() && groupNames.contains(name))
                    fail(band.line, u"der Gruppenname „%1“ ist doppelt."_s.arg(band.name));
                groupNames.insert(name);
                break;
            case BandKind::GroupFooter:
                break;
            }
        }
        for (const Band &band : m_template.bands) {
            if (band.kind != BandKind::GroupFooter)
                continue;
            if (band.target.isEmpty() || !groupNames.contains(band.target.toLower()))
                fail(band.line, u"es gibt keine Gruppe namens „%1“."_s.arg(band.target));
            if (groupFooters.contains(band.target.toLower()))
                fail(band.line, u"die Gruppe „%1“ hat schon einen Gruppenfuß."_s.arg(band.target));
            groupFooters.insert(band.target.toLower());
        }
        for (const auto &[line, dataBand] : m_aggregateBands) {
            if (!m_template.dataBand(dataBand))
                fail(line, u"es gibt kein Datenband namens „%1“."_s.arg(dataBand));
        }
    }

    void checkDataTarget(const Band &band) const
    {
        if (!m_template.dataBand(band.target))
            fail(band.line, u"es gibt kein Datenband namens „%1“."_s.arg(band.target));
    }

    void checkMasterChain(const Band &band) const
    {
        const Band *current = &band;
        for (int depth = 0; depth < m_template.bands.size(); ++depth) {
            const Band *master = m_template.dataBand(current->master);
            if (!master)
                fail(band.line, u"es gibt kein Datenband namens „%1“."_s.arg(current->master));
            if (master->kind == BandKind::MasterData)
                return;
            current = master;
        }
        fail(band.line, u"die Detailbänder verweisen im Kreis aufeinander."_s);
    }

    // Data bands named in SUM(..., band) and the like, checked once all bands are read.
    void noteAggregateBands(const Statement &statement, const QList<const AggregateCall *> &calls)
    {
        for (const AggregateCall *call : calls) {
            if (!call->dataBand().isEmpty())
                m_aggregateBands.append({ statement.line, call->dataBand() });
        }
    }

    QStringList m_lines;
    QList<std::pair<int, QString>> m_aggregateBands;
    qsizetype m_index = 0;
    QString m_fileName;
    ReportTemplate m_template;
};

} // namespace

ReportTemplate TemplateParser::parse(const QString &text, const QString &fileName)
{
    return TemplateReader(text, fileName).run();
}

ReportTemplate TemplateParser::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(path, 0, u"die Datei lässt sich nicht lesen (%1)."_s.arg(file.errorString()));
    return parse(QString::fromUtf8(file.readAll()), path);
}

} // namespace kalvero::report
