/*
 * Generates contacts from a seeded random generator and writes them to stamm in one transaction.
 * generateContacts sizes the batches for the engine, prepareInsert builds a statement for that
 * many rows, and insertBatch fills it with the values ContactMaker returns, one contact per call.
 * A single generator feeds the surname drawer and the other random fields and runs on across
 * batches, so the contacts do not depend on the batch size. The name lists and the order of the
 * draws are part of the result: changing either gives other contacts for the same seed.
 */
#include "generate_contacts.h"

#include "platform/db/errors.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <random>

using namespace Qt::StringLiterals;

namespace kalvero::bench {

namespace {

// The postal code and area code are text because their leading zeros count, as in 01067 for
// Dresden.
struct Town
{
    QString plz;
    QString ort;
    QString vorwahl;
};

// The share of all draws this name gets. It is a true percentage only because SurnameDrawer fills
// the rest up to 100 with the rare names.
struct WeightedName
{
    QString name;
    double percent;
};

// Surnames as they are spread in a German customer base: Müller alone about 12 % of all
// contacts, the prefix "Mül" 14 %, "Schm" 11 %, some forty common names with umlauts and ß,
// and a long tail of rare names that every prefix search has to step over.
const QList<WeightedName> &commonSurnames()
{
    // The shares add up to 55.8, which leaves 44.2 % for the rare names. Raising one entry takes
    // its share from that tail, not from the other names here; the total has to stay below 100, or
    // the tail's weights would no longer be positive.
    static const QList<WeightedName> names { { u"Müller"_s, 12.0 }, { u"Müllner"_s, 1.0 },
        { u"Mülders"_s, 0.5 }, { u"Mülheims"_s, 0.5 }, { u"Schmidt"_s, 4.5 }, { u"Schmitz"_s, 1.5 },
        { u"Schmitt"_s, 1.5 }, { u"Schmid"_s, 1.0 }, { u"Schmidtke"_s, 0.5 }, { u"Schmelzer"_s, 0.5 },
        { u"Schmalz"_s, 0.5 }, { u"Schmied"_s, 0.5 }, { u"Schmiedel"_s, 0.5 }, { u"Schneider"_s, 2.0 },
        { u"Fischer"_s, 2.0 }, { u"Weber"_s, 1.8 }, { u"Meyer"_s, 1.6 }, { u"Wagner"_s, 1.5 },
        { u"Becker"_s, 1.4 }, { u"Schulz"_s, 1.3 }, { u"Hoffmann"_s, 1.2 }, { u"Schäfer"_s, 1.1 },
        { u"Koch"_s, 1.0 }, { u"Bauer"_s, 1.0 }, { u"Richter"_s, 0.9 }, { u"Klein"_s, 0.9 },
        { u"Wolf"_s, 0.8 }, { u"Schröder"_s, 0.8 }, { u"Neumann"_s, 0.8 }, { u"Schwarz"_s, 0.7 },
        { u"Zimmermann"_s, 0.7 }, { u"Braun"_s, 0.7 }, { u"Krüger"_s, 0.6 }, { u"Hofmann"_s, 0.6 },
        { u"Hartmann"_s, 0.6 }, { u"Lange"_s, 0.5 }, { u"Werner"_s, 0.5 }, { u"Krause"_s, 0.5 },
        { u"Meier"_s, 0.5 }, { u"Lehmann"_s, 0.5 }, { u"Köhler"_s, 0.4 }, { u"Böhm"_s, 0.4 },
        { u"Groß"_s, 0.4 }, { u"Weiß"_s, 0.4 }, { u"Jäger"_s, 0.4 }, { u"Förster"_s, 0.3 },
        { u"Günther"_s, 0.3 }, { u"Möller"_s, 0.3 }, { u"Öztürk"_s, 0.3 }, { u"Kühn"_s, 0.3 },
        { u"Dürr"_s, 0.3 }, { u"Bär"_s, 0.3 }, { u"Lößner"_s, 0.2 } };
    return names;
}

// The long tail: 12 000 names built from German name parts, rarer the further down the list.
QStringList rareSurnames()
{
    static const QStringList stems { u"Acker"_s, u"Adel"_s, u"Alt"_s, u"Amsel"_s, u"Apfel"_s, u"Arn"_s,
        u"Bach"_s, u"Bär"_s, u"Baum"_s, u"Berg"_s, u"Biel"_s, u"Birk"_s, u"Blum"_s, u"Bode"_s, u"Brand"_s,
        u"Breit"_s, u"Bröck"_s, u"Buch"_s, u"Bühl"_s, u"Dahl"_s, u"Dorn"_s, u"Drös"_s, u"Eber"_s, u"Eck"_s,
        u"Eich"_s, u"Eis"_s, u"Engel"_s, u"Erl"_s, u"Falk"_s, u"Feld"_s, u"Fels"_s, u"Fink"_s, u"Flöß"_s,
        u"Fried"_s, u"Fröh"_s, u"Gans"_s, u"Gerst"_s, u"Glas"_s, u"Gold"_s, u"Gräf"_s, u"Grün"_s, u"Gut"_s,
        u"Hag"_s, u"Hahn"_s, u"Hain"_s, u"Hall"_s, u"Hamm"_s, u"Hart"_s, u"Hasel"_s, u"Heid"_s, u"Heil"_s,
        u"Hell"_s, u"Herz"_s, u"Hirsch"_s, u"Hoch"_s, u"Höf"_s, u"Holz"_s, u"Horn"_s, u"Hüb"_s, u"Ill"_s,
        u"Jung"_s, u"Kalb"_s, u"Kamm"_s, u"Kär"_s, u"Kirch"_s, u"Klee"_s, u"Knöll"_s, u"Kolb"_s, u"Kreuz"_s,
        u"Kron"_s, u"Kupf"_s, u"Lamm"_s, u"Land"_s, u"Laub"_s, u"Lehn"_s, u"Lind"_s, u"Löw"_s, u"Maas"_s,
        u"Mai"_s, u"Mark"_s, u"Moos"_s, u"Mönch"_s, u"Nagel"_s, u"Nies"_s, u"Nord"_s, u"Nuss"_s, u"Ober"_s,
        u"Ochs"_s, u"Pfeif"_s, u"Pohl"_s, u"Quell"_s, u"Rab"_s, u"Rad"_s, u"Rein"_s, u"Ried"_s, u"Roß"_s,
        u"Roth"_s, u"Rüb"_s, u"Sand"_s, u"Seel"_s, u"Sieg"_s, u"Sonn"_s, u"Spät"_s, u"Stahl"_s, u"Stein"_s,
        u"Storch"_s, u"Süß"_s, u"Tann"_s, u"Thal"_s, u"Trög"_s, u"Ulm"_s, u"Vieh"_s, u"Vogt"_s, u"Wald"_s,
        u"Wein"_s, u"Wend"_s, u"Wies"_s, u"Wild"_s, u"Wurz"_s, u"Zahn"_s, u"Zell"_s };
    // Two endings, "ow" and "ert", are listed twice, so names built with them occupy two ranks.
    // That does no harm to the draw, where the weights of both ranks simply add up.
    static const QStringList endings { u"er"_s, u"ner"_s, u"mann"_s, u"inger"_s, u"hausen"_s, u"bach"_s,
        u"berg"_s, u"meier"_s, u"mayr"_s, u"huber"_s, u"bauer"_s, u"schmidt"_s, u"müller"_s, u"hofer"_s,
        u"reiter"_s, u"stätter"_s, u"häuser"_s, u"ke"_s, u"le"_s, u"l"_s, u"el"_s, u"ert"_s, u"hardt"_s,
        u"wald"_s, u"feld"_s, u"dorf"_s, u"hagen"_s, u"kamp"_s, u"brink"_s, u"brügge"_s, u"rode"_s, u"ling"_s,
        u"lein"_s, u"ler"_s, u"gräber"_s, u"schläger"_s, u"macher"_s, u"wirth"_s, u"weiß"_s, u"mös"_s,
        u"stöckl"_s, u"ecker"_s, u"ig"_s, u"ich"_s, u"isch"_s, u"hold"_s, u"bold"_s, u"heim"_s, u"stein"_s,
        u"thaler"_s, u"wieser"_s, u"grub"_s, u"höfer"_s, u"burg"_s, u"loh"_s, u"ow"_s, u"itz"_s, u"ski"_s,
        u"ens"_s, u"sen"_s, u"s"_s, u"ermann"_s, u"linger"_s, u"schuster"_s, u"krämer"_s, u"becker"_s,
        u"fuß"_s, u"kopf"_s, u"hals"_s, u"bart"_s, u"herr"_s, u"knecht"_s, u"vogel"_s, u"fink"_s, u"wolf"_s,
        u"bär"_s, u"hahn"_s, u"horst"_s, u"brunn"_s, u"quist"_s, u"rath"_s, u"städt"_s, u"zell"_s, u"au"_s,
        u"egger"_s, u"öder"_s, u"ander"_s, u"ing"_s, u"ringer"_s, u"litz"_s, u"nitz"_s, u"witz"_s, u"lich"_s,
        u"rich"_s, u"mund"_s, u"wart"_s, u"wein"_s, u"ow"_s, u"ert"_s, u"sam"_s };
    QStringList names;
    // Endings form the outer loop so that neighbouring ranks differ in their stem: the list starts
    // with "Ackerer", "Adeler", "Alter". The other way round, the most frequent rare names would
    // all begin with "Acker" and crowd into one prefix.
    for (const QString &ending : endings) {
        for (const QString &stem : stems)
            names.append(stem + ending);
    }
    return names;
}

// Draws surnames with the spread above; every twentieth is a double name ("Schmidt-Müller"),
// and one in two hundred was typed in capitals ("MÜLLER").
class SurnameDrawer
{
public:
    SurnameDrawer()
    {
        QList<double> weights;
        double common = 0;
        // m_names and weights grow in step, because the distribution returns a position that next
        // uses as an index into m_names. A name added without its weight would shift all names
        // behind it.
        for (const WeightedName &entry : commonSurnames()) {
            m_names.append(entry.name);
            weights.append(entry.percent);
            common += entry.percent;
        }
        const QStringList rare = rareSurnames();
        // The weight of a rare name falls with its rank as 1 / (rank + 20). The 20 flattens the
        // top: the first name is drawn only 21/20 times as often as the second, where plain 1 /
        // rank would make it twice as often.
        double harmonic = 0;
        for (qsizetype i = 0; i < rare.size(); ++i)
            harmonic += 1.0 / double(i + 20);
        for (qsizetype i = 0; i < rare.size(); ++i) {
            m_names.append(rare[i]);
            // Dividing by the sum of all rank terms makes the tail total exactly what the common
            // names leave. With 44.2 % left, the first rare name gets about 0.34 % of the draws.
            weights.append((100.0 - common) / harmonic / double(i + 20));
        }
        m_pick = std::discrete_distribution<int>(weights.cbegin(), weights.cend());
    }

    QString next(std::mt19937 &random)
    {
        QString name = m_names[m_pick(random)];
        // One draw from 0 to 199 settles the form: 0 to 9 make a double name, 10 makes capitals,
        // the rest leave the name as it is, so a double name is never put in capitals. The second
        // half is drawn independently and can repeat the first, as in "Müller-Müller".
        const int kind = std::uniform_int_distribution<int>(0, 199)(random);
        if (kind < 10)
            name += u'-' + m_names[m_pick(random)];
        else if (kind == 10)
            name = name.toUpper();
        return name;
    }

private:
    QStringList m_names;
    std::discrete_distribution<int> m_pick;
};

const QStringList &maleFirstNames()
{
    static const QStringList names { u"Jürgen"_s, u"Jörg"_s, u"Günter"_s, u"Björn"_s, u"Sören"_s, u"Thomas"_s,
        u"Michael"_s, u"Andreas"_s, u"Stefan"_s, u"Uwe"_s, u"Klaus"_s, u"Hans-Jürgen"_s, u"Matthias"_s,
        u"Lukas"_s, u"Jonas"_s, u"Dieter"_s, u"René"_s, u"Frank"_s };
    return names;
}

const QStringList &femaleFirstNames()
{
    static const QStringList names { u"Sabine"_s, u"Jutta"_s, u"Bärbel"_s, u"Käthe"_s, u"Anna-Lena"_s,
        u"Ute"_s, u"Monika"_s, u"Petra"_s, u"Claudia"_s, u"Birgit"_s, u"Jülide"_s, u"Lea"_s, u"Sophie"_s,
        u"Hannah"_s, u"Gisela"_s, u"Renate"_s, u"Zoë"_s, u"Heike"_s };
    return names;
}

const QStringList &streets()
{
    static const QStringList names { u"Hauptstraße"_s, u"Schloßallee"_s, u"Bahnhofstraße"_s,
        u"Lindenstraße"_s, u"Mühlenweg"_s, u"Gartenstraße"_s, u"Am Höhenweg"_s, u"Kirchplatz"_s,
        u"Königstraße"_s, u"Bürgerstraße"_s, u"Schulstraße"_s, u"Rosenweg"_s, u"Mörikestraße"_s,
        u"Goethestraße"_s, u"Brückenstraße"_s, u"Jägerweg"_s, u"Am Grünen Hang"_s, u"Feldstraße"_s,
        u"Überseering"_s, u"Lößweg"_s };
    return names;
}

const QList<Town> &towns()
{
    static const QList<Town> list { { u"80331"_s, u"München"_s, u"089"_s },
        { u"50667"_s, u"Köln"_s, u"0221"_s }, { u"40213"_s, u"Düsseldorf"_s, u"0211"_s },
        { u"90402"_s, u"Nürnberg"_s, u"0911"_s }, { u"23552"_s, u"Lübeck"_s, u"0451"_s },
        { u"97070"_s, u"Würzburg"_s, u"0931"_s }, { u"66111"_s, u"Saarbrücken"_s, u"0681"_s },
        { u"37073"_s, u"Göttingen"_s, u"0551"_s }, { u"72070"_s, u"Tübingen"_s, u"07071"_s },
        { u"90762"_s, u"Fürth"_s, u"0911"_s }, { u"10115"_s, u"Berlin"_s, u"030"_s },
        { u"20095"_s, u"Hamburg"_s, u"040"_s }, { u"60311"_s, u"Frankfurt am Main"_s, u"069"_s },
        { u"70173"_s, u"Stuttgart"_s, u"0711"_s }, { u"01067"_s, u"Dresden"_s, u"0351"_s },
        { u"04109"_s, u"Leipzig"_s, u"0341"_s }, { u"88045"_s, u"Friedrichshafen"_s, u"07541"_s },
        { u"59555"_s, u"Lippstadt"_s, u"02941"_s }, { u"25980"_s, u"Sylt"_s, u"04651"_s },
        { u"83471"_s, u"Schönau am Königssee"_s, u"08652"_s } };
    return list;
}

// Mail addresses keep to ASCII, as most mail providers do.
QString mailPart(const QString &name)
{
    // Lower case comes first, so the replacements need only the small letters: "MÜLLER" and
    // "Müller" both become "mueller". The letters handled are the non-ASCII ones found in the name
    // lists above; a new name with another accent needs its own replacement.
    QString ascii = name.toLower();
    ascii.replace(u"ä"_s, u"ae"_s).replace(u"ö"_s, u"oe"_s).replace(u"ü"_s, u"ue"_s).replace(u"ß"_s, u"ss"_s);
    ascii.replace(u"é"_s, u"e"_s).replace(u"ë"_s, u"e"_s).replace(u' ', u'-');
    return ascii;
}

// The order must match the list of values ContactMaker::next returns, position by position, since
// they are bound by number and not by name. A new column needs its value at the same place there.
const QStringList &columns()
{
    static const QStringList names { u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s,
        u"Anrede"_s, u"StrasseHausNr"_s, u"PLZ"_s, u"Ort"_s, u"Land"_s, u"Laenderkuerzel"_s,
        u"TelefonPrivat"_s, u"TelefonMobil"_s, u"Email"_s, u"Geburtsdatum"_s, u"Briefanrede1"_s,
        u"Adressebild"_s, u"Kontaktverbund"_s, u"Personalnummer"_s, u"PFarbe"_s, u"GebKal"_s, u"DatumNeu"_s };
    return names;
}

class ContactMaker
{
public:
    ContactMaker(quint32 seed, db::Dialect dialect)
        : m_random(seed)
        , m_dialect(dialect)
    { }

    QVariantList next(double referenz)
    {
        const bool female = pick(2) == 0;
        const QString surname = m_surnames.next(m_random);
        const QString firstName = female ? femaleFirstNames()[pick(femaleFirstNames().size())]
                                         : maleFirstNames()[pick(maleFirstNames().size())];
        const Town &town = towns()[pick(towns().size())];
        const QString street = u"%1 %2"_s.arg(streets()[pick(streets().size())]).arg(1 + pick(180));
        const QString salutation = female ? u"Frau"_s : u"Herr"_s;
        // Birthdays run from 1935 to December 2004 and creation dates start on 1 January 2005, so
        // no contact is created before it is born.
        const QDate birthday = QDate(1935, 1, 1).addDays(pick(70 * 365));
        const QDate created = QDate(2005, 1, 1).addDays(pick(15 * 365));
        // A braced list is evaluated from left to right, so the draws inside it have a fixed order
        // too. Some results: key 42 gives "K-0000042", and mobile prefixes run from 0151 to 0179.
        // The mail name is cut to 38 characters, because "@beispiel.de" takes the other 12 of the
        // 50.
        return {
            referenz,
            u"K-%1"_s.arg(qlonglong(referenz), 7, 10, QChar(u'0')),
            surname,
            firstName,
            salutation,
            street,
            town.plz,
            town.ort,
            u"Deutschland"_s,
            u"D"_s,
            u"%1 %2"_s.arg(town.vorwahl).arg(100000 + pick(8999999)),
            u"01%1 %2"_s.arg(51 + pick(29)).arg(1000000 + pick(8999999)),
            // The column holds 50 characters; long double names are cut as a mail provider would.
            u"%1.%2"_s.arg(mailPart(firstName), mailPart(surname)).left(50 - 12) + u"@beispiel.de"_s,
            storedDate(birthday, 0, 0),
            (female ? u"Sehr geehrte Frau %1,"_s : u"Sehr geehrter Herr %1,"_s).arg(surname),
            u"%1\n%2 %3\n%4\n%5 %6"_s.arg(salutation, firstName, surname, street, town.plz, town.ort),
            u"[-]"_s,
            0,
            16777215,
            db::toDb(true, db::ColumnType::Bool, m_dialect),
            storedDate(created, 8 + pick(10), pick(60)),
        };
    }

private:
    // The stored form of a date and time, built directly: a QDateTime in local time would ask the
    // C library for the time zone (and the file system with it) twice per contact.
    static QString storedDate(const QDate &date, int hour, int minute)
    {
        // Hour and minute are padded to two digits: 8 and 7 on 5 March 2010 give "2010-03-05
        // 08:07:00".
        return date.toString(u"yyyy-MM-dd"_s)
            + u" %1:%2:00"_s.arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0'));
    }

    // Returns 0 to bound - 1; the distribution includes both its limits, hence the subtraction.
    // bound must be at least 1. The standard leaves open how a distribution maps the generator's
    // numbers, so a seed repeats its contacts with the same standard library but not necessarily
    // with another.
    int pick(qsizetype bound)
    {
        return std::uniform_int_distribution<int>(0, int(bound) - 1)(m_random);
    }

    std::mt19937 m_random;
    SurnameDrawer m_surnames;
    db::Dialect m_dialect;
};

// Builds one INSERT with a group of placeholders for each row. At 21 columns, 50 rows need 1050
// parameters, well below the 65535 PostgreSQL allows in a statement, a limit to keep in mind when
// raising the batch size.
QSqlQuery prepareInsert(db::Connection &connection, int rows)
{
    QStringList quoted;
    for (const auto &column : columns())
        quoted.append(connection.quoteIdentifier(column));
    const QString row = u'(' + QStringList(columns().size(), u"?"_s).join(u", "_s) + u')';
    QSqlQuery query(connection.database());
    const QString sql = u"INSERT INTO %1 (%2) VALUES %3"_s.arg(
        connection.quoteIdentifier(u"stamm"_s), quoted.join(u", "_s), QStringList(rows, row).join(u", "_s));
    if (!query.prepare(sql))
        throw db::DbError(
            u"Die Anweisung für die Testkontakte ist ungültig."_s, sql, query.lastError().text());
    return query;
}

// rows must be the number the query was prepared for. The position runs on across the rows, so
// with 21 columns the second contact starts at 21, and each call binds every placeholder anew,
// leaving nothing of the previous batch.
void insertBatch(QSqlQuery &query, ContactMaker &maker, double firstReferenz, int rows)
{
    int position = 0;
    for (int row = 0; row < rows; ++row) {
        for (const QVariant &value : maker.next(firstReferenz + row))
            query.bindValue(position++, value);
    }
    if (!query.exec())
        throw db::DbError(u"Die Testkontakte können nicht geschrieben werden."_s, query.lastQuery(),
            query.lastError().text());
}

// With SQLite's small default page cache the pages of the name index, hit at random, are spilled
// into the journal again and again inside the one transaction; a cache that holds the indexes
// keeps a million rows as fast as a hundred thousand. The connection gets its own size back.
class LargeSqliteCache
{
public:
    explicit LargeSqliteCache(db::Connection &connection)
        : m_connection(connection)
        , m_active(connection.dialect() == db::Dialect::Sqlite)
    {
        if (!m_active)
            return;
        // Read before the change so that the destructor can put it back. SQLite counts a positive
        // size in pages and a negative one in KiB, so the sign must be kept; -262144 below means
        // 256 MiB.
        m_previous = connection.scalar(u"PRAGMA cache_size"_s).toLongLong();
        connection.exec(u"PRAGMA cache_size = -262144"_s);
    }

    ~LargeSqliteCache()
    {
        if (!m_active)
            return;
        // This may run while an exception from a failed insert is on its way out, and a second one
        // leaving the destructor would end the program.
        try {
            m_connection.exec(u"PRAGMA cache_size = %1"_s.arg(m_previous));
        } catch (const db::DbError &) {
            // Only the speed of later statements on this connection depends on it.
        }
    }

    // A copy would set the old cache size back at its own end, while the original still relies on
    // the large one.
    LargeSqliteCache(const LargeSqliteCache &) = delete;
    LargeSqliteCache &operator=(const LargeSqliteCache &) = delete;

private:
    db::Connection &m_connection;
    bool m_active;
    qlonglong m_previous = 0;
};

} // namespace

void generateContacts(db::Connection &connection, int count, quint32 seed, double firstReferenz)
{
    // On PostgreSQL many rows per statement save the round trips that dominate there; Qt's SQLite
    // driver binds each value with a name lookup, so there one row per statement is fastest.
    const int batch = connection.dialect() == db::Dialect::Sqlite ? 1 : 50;
    // Declared outside the transaction, so the large cache lasts until the transaction has ended,
    // also when it ends with an exception.
    const LargeSqliteCache cache(connection);
    ContactMaker maker(seed, connection.dialect());
    connection.transaction([&] {
        QSqlQuery full = prepareInsert(connection, batch);
        int written = 0;
        // Writes only full batches. On PostgreSQL 120 contacts make two batches of 50, and the
        // remaining 20 need a statement of their own size below. With one row per batch nothing
        // remains, and a count of 0 inserts nothing.
        for (; written + batch <= count; written += batch)
            insertBatch(full, maker, firstReferenz + written, batch);
        if (written < count) {
            QSqlQuery rest = prepareInsert(connection, count - written);
            insertBatch(rest, maker, firstReferenz + written, count - written);
        }
    });
}

} // namespace kalvero::bench
