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

struct Town
{
    QString plz;
    QString ort;
    QString vorwahl;
};

const QStringList &surnames()
{
    static const QStringList names { u"Müller"_s, u"Schmidt"_s, u"Schneider"_s, u"Fischer"_s, u"Weber"_s,
        u"Meyer"_s, u"Wagner"_s, u"Becker"_s, u"Schulz"_s, u"Hoffmann"_s, u"Schäfer"_s, u"Koch"_s, u"Bauer"_s,
        u"Richter"_s, u"Klein"_s, u"Wolf"_s, u"Schröder"_s, u"Neumann"_s, u"Schwarz"_s, u"Zimmermann"_s,
        u"Braun"_s, u"Krüger"_s, u"Hofmann"_s, u"Hartmann"_s, u"Lange"_s, u"Schmitt"_s, u"Werner"_s,
        u"Schmitz"_s, u"Krause"_s, u"Meier"_s, u"Lehmann"_s, u"Köhler"_s, u"Böhm"_s, u"Groß"_s, u"Weiß"_s,
        u"Jäger"_s, u"Förster"_s, u"Günther"_s, u"Möller"_s, u"Öztürk"_s, u"Kühn"_s, u"Sauer"_s, u"Fuchs"_s,
        u"Vogel"_s, u"Friedrich"_s, u"Keller"_s, u"Günzel"_s, u"Dürr"_s, u"Bär"_s, u"Lößner"_s };
    return names;
}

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
    QString ascii = name.toLower();
    ascii.replace(u"ä"_s, u"ae"_s).replace(u"ö"_s, u"oe"_s).replace(u"ü"_s, u"ue"_s).replace(u"ß"_s, u"ss"_s);
    ascii.replace(u"é"_s, u"e"_s).replace(u"ë"_s, u"e"_s).replace(u' ', u'-');
    return ascii;
}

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
        const QString surname = surnames()[pick(surnames().size())];
        const QString firstName = female ? femaleFirstNames()[pick(femaleFirstNames().size())]
                                         : maleFirstNames()[pick(maleFirstNames().size())];
        const Town &town = towns()[pick(towns().size())];
        const QString street = u"%1 %2"_s.arg(streets()[pick(streets().size())]).arg(1 + pick(180));
        const QString salutation = female ? u"Frau"_s : u"Herr"_s;
        const QDate birthday = QDate(1935, 1, 1).addDays(pick(70 * 365));
        const QDate created = QDate(2005, 1, 1).addDays(pick(15 * 365));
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
            u"%1.%2@beispiel.de"_s.arg(mailPart(firstName), mailPart(surname)),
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
        return date.toString(u"yyyy-MM-dd"_s)
            + u" %1:%2:00"_s.arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0'));
    }

    int pick(qsizetype bound)
    {
        return std::uniform_int_distribution<int>(0, int(bound) - 1)(m_random);
    }

    std::mt19937 m_random;
    db::Dialect m_dialect;
};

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
        m_previous = connection.scalar(u"PRAGMA cache_size"_s).toLongLong();
        connection.exec(u"PRAGMA cache_size = -262144"_s);
    }

    ~LargeSqliteCache()
    {
        if (!m_active)
            return;
        try {
            m_connection.exec(u"PRAGMA cache_size = %1"_s.arg(m_previous));
        } catch (const db::DbError &) {
            // Only the speed of later statements on this connection depends on it.
        }
    }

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
    const LargeSqliteCache cache(connection);
    ContactMaker maker(seed, connection.dialect());
    connection.transaction([&] {
        QSqlQuery full = prepareInsert(connection, batch);
        int written = 0;
        for (; written + batch <= count; written += batch)
            insertBatch(full, maker, firstReferenz + written, batch);
        if (written < count) {
            QSqlQuery rest = prepareInsert(connection, count - written);
            insertBatch(rest, maker, firstReferenz + written, count - written);
        }
    });
}

} // namespace kalvero::bench
