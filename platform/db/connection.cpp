/*
 * Opens named Qt database connections to SQLite or PostgreSQL and runs statements, transactions
 * and schema queries on them through one interface. A statement with parameters goes through
 * placeholders() and bind() to the driver, either once with exec() or by way of the cache of
 * prepared statements; one that fails ends in fail(), which throws DbError. m_depth counts the
 * open transaction levels: it decides between BEGIN and SAVEPOINT and whether a failed query must
 * be kept until the rollback.
 */
#include "connection.h"

#include "centrounding.h"
#include "errors.h"
#include "sqlitefold.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

namespace kalvero::db {

namespace {

// The named placeholders of a statement, outside quoted text and "::" casts; only these
// may be bound (Qt's SQLite driver refuses extra values).
QSet<QString> placeholders(const QString &sql)
{
    // A doubled quote inside a literal closes and reopens it at once, so it needs no case of its
    // own. From "a::text = :id AND b = ':x'" only id is returned.
    QSet<QString> names;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_')))
                ++end;
            if (end > i + 1)
                names.insert(sql.mid(i + 1, end - i - 1));
            i = end - 1;
        }
    }
    return names;
}

QString bare(const QString &param)
{
    return param.startsWith(QLatin1Char(':')) ? param.mid(1) : param;
}

// The first test that fits decides. VARCHAR(50) gives Text of size 50; TEXT, or a CHAR type
// without a length, gives Memo. NUMERIC(10,2) gives Double and leaves size alone, as only a single
// number in the brackets is taken.
ColumnType sqliteColumnType(const QString &declared, bool soleIntegerKey, int *size)
{
    const QString t = declared.toUpper();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    if (const auto m = sized.match(t); m.hasMatch())
        *size = m.captured(1).toInt();
    if (t.startsWith(QLatin1String("INT")))
        return soleIntegerKey ? ColumnType::AutoNumber : ColumnType::Long;
    if (t.contains(QLatin1String("BOOL")))
        return ColumnType::Bool;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return ColumnType::DateTime;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DOUB"))
        || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("NUM")))
        return ColumnType::Double;
    if (t.contains(QLatin1String("BLOB")))
        return ColumnType::Blob;
    if (t.contains(QLatin1String("CHAR")) && *size > 0)
        return ColumnType::Text;
    return ColumnType::Memo;
}

// A key filled from a sequence shows itself either as an identity column or, for the serial types,
// by a default that starts with nextval(. Types not named here, text among them, become Memo.
ColumnType postgresColumnType(const QString &dataType, bool identity, const QString &columnDefault)
{
    if (dataType == QLatin1String("integer") || dataType == QLatin1String("bigint"))
        return identity || columnDefault.startsWith(QLatin1String("nextval(")) ? ColumnType::AutoNumber
                                                                               : ColumnType::Long;
    if (dataType == QLatin1String("smallint"))
        return ColumnType::Short;
    if (dataType == QLatin1String("boolean"))
        return ColumnType::Bool;
    if (dataType.startsWith(QLatin1String("timestamp")) || dataType == QLatin1String("date"))
        return ColumnType::DateTime;
    if (dataType == QLatin1String("double precision") || dataType == QLatin1String("real")
        || dataType == QLatin1String("numeric"))
        return ColumnType::Double;
    if (dataType == QLatin1String("bytea"))
        return ColumnType::Blob;
    if (dataType == QLatin1String("character varying") || dataType == QLatin1String("character"))
        return ColumnType::Text;
    return ColumnType::Memo;
}

} // namespace

Connection::Connection(QString name, Dialect dialect)
    : m_name(std::move(name))
    , m_dialect(dialect)
{ }

std::shared_ptr<Connection> Connection::openSqlite(
    const QString &file, const QString &name, int busyTimeoutMs)
{
    // Qt would replace a connection of the same name, and the destructor of a second object would
    // remove the first one's, so this test comes before anything is created.
    if (QSqlDatabase::contains(name))
        throw DbError(QStringLiteral("Die Verbindung \"%1\" ist bereits geöffnet.").arg(name));
    disableSqliteMemoryStatistics();
    // Made before Qt knows the connection: if a step below throws, the destructor closes and
    // removes it. The block ends the local handle first, since Qt wants none left when a
    // connection is removed.
    std::shared_ptr<Connection> connection(new Connection(name, Dialect::Sqlite));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open())
            throw DbError(QStringLiteral("Die Datenbank \"%1\" kann nicht geöffnet werden.").arg(file), {},
                db.lastError().text(), causeOf(db.lastError(), Dialect::Sqlite));
    }
    connection->initSqlite();
    return connection;
}

// Own functions and the foreign key setting belong to one SQLite connection, not to the file, so
// this runs for each one opened, before any SQL that names the functions.
void Connection::initSqlite()
{
    if (!registerSqliteFold(database()))
        throw DbError(QStringLiteral("Die Vergleichsfunktion kann nicht angemeldet werden."));
    if (!registerSqliteCents(database()))
        throw DbError(QStringLiteral("Die Rundungsfunktion kann nicht angemeldet werden."));
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    const QString mode = scalar(QStringLiteral("PRAGMA journal_mode = WAL")).toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0
        && mode.compare(QLatin1String("memory"), Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("Die Datenbank kann nicht im WAL-Modus geöffnet werden."), {}, mode);
}

// An idle link that went dead is given up after about 30 + 3 × 10 = 60 seconds, and sent data
// without an acknowledgement after 60000 ms, the same time.
std::shared_ptr<Connection> Connection::openPostgres(const PostgresParams &p, const QString &name)
{
    if (QSqlDatabase::contains(name))
        throw DbError(QStringLiteral("Die Verbindung \"%1\" ist bereits geöffnet.").arg(name));
    std::shared_ptr<Connection> connection(new Connection(name, Dialect::Postgres));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setDatabaseName(p.database);
    db.setUserName(p.user);
    db.setPassword(p.password);
    // A server that does not answer, or a link that went dead, ends in an error within
    // seconds instead of whenever the system's TCP gives up.
    db.setConnectOptions(QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=30;"
                                        "keepalives_interval=10;keepalives_count=3;tcp_user_timeout=60000"));
    if (!db.open())
        throw DbError(QStringLiteral("Die Datenbank \"%1\" auf \"%2\" kann nicht geöffnet werden.")
                          .arg(p.database, p.host),
            {}, db.lastError().text());
    connection->initPostgres();
    return connection;
}

QString Connection::createGermanCollationStatement()
{
    // Upper case before lower case among otherwise equal names, as SQLite's tie on the stored
    // text orders them.
    return QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 (provider = icu, locale = 'de-DE-u-kf-upper')")
        .arg(quoteName(germanCollationName));
}

void Connection::initPostgres()
{
    // Schema and name of the collation, the program's own first.
    const auto find = [this] {
        QSqlQuery found
            = exec(QStringLiteral(
                       "SELECT n.nspname, c.collname FROM pg_collation c JOIN pg_namespace n"
                       " ON n.oid = c.collnamespace WHERE c.collname IN (:own, 'de-x-icu')"
                       " AND n.nspname IN ('pg_catalog', current_schema()) ORDER BY c.collname = :own DESC"),
                { { QStringLiteral("own"), germanCollationName } });
        return found.next() ? QStringList { found.value(0).toString(), found.value(1).toString() }
                            : QStringList {};
    };
    QStringList found = find();
    // value(1) of an empty list is an empty text, so the program's own collation is also tried
    // when neither of the two was found.
    if (found.value(1) != germanCollationName) {
        // Two programs may create it at once; the loser finds the winner's below.
        tryStep([this] { exec(createGermanCollationStatement()); });
        found = find();
    }
    if (found.isEmpty())
        return;
    // The names come from the catalogue and are quoted letter for letter; quoteName() would fold
    // them to lower case.
    for (QString &name : found)
        name = QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    m_germanCollation = found.join(QLatin1Char('.'));
    m_ownGermanCollation = found.at(1) == quoteName(germanCollationName);
}

bool Connection::hasOwnGermanCollation() const
{
    return m_ownGermanCollation;
}

QString Connection::germanCollation() const
{
    return m_germanCollation;
}

Connection::~Connection()
{
    m_prepared.clear(); // their statements belong to the connection that closes below
    m_failed.clear();
    {
        // The handle must be gone before removeDatabase(), hence the block. The false keeps Qt
        // from opening the connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

Dialect Connection::dialect() const
{
    return m_dialect;
}

bool Connection::sqldb() const
{
    return m_dialect == Dialect::Postgres;
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QString Connection::storageName() const
{
    const QSqlDatabase db = database();
    if (m_dialect == Dialect::Postgres)
        return QStringLiteral("%1 auf dem Server %2").arg(db.databaseName(), db.hostName());
    return db.databaseName();
}

QString Connection::name() const
{
    return m_name;
}

// Returns a reference to one of its arguments. With temporaries the result must be used or copied
// within the same statement, as the calls here do.
const QString &Connection::pick(const QString &sqlite, const QString &postgres) const
{
    return m_dialect == Dialect::Postgres ? postgres : sqlite;
}

QVariant Connection::toDb(const QVariant &value) const
{
    return db::toDb(value, m_dialect);
}

QSqlQuery Connection::exec(const QString &sql, const QVariantMap &params)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    bool ok = false;
    if (params.isEmpty() && !sql.contains(QLatin1Char(':'))) {
        ok = query.exec(sql);
    } else {
        if (!query.prepare(sql))
            fail(query, QStringLiteral("Die Datenbankanweisung ist ungültig."), sql);
        bind(query, placeholders(sql), params);
        ok = query.exec();
    }
    if (!ok)
        fail(query, QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen."), sql);
    return query;
}

// Goes by the names in the statement, not by params: extra entries are left out, a key may carry
// its colon or not, and a placeholder without an entry gets what toDb() makes of an invalid
// QVariant. As each name is bound on each run, a cached statement keeps no value from the run
// before.
void Connection::bind(QSqlQuery &query, const QSet<QString> &names, const QVariantMap &params) const
{
    QVariantMap byName;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        byName.insert(bare(it.key()), it.value());
    for (const QString &name : names)
        query.bindValue(QLatin1Char(':') + name, toDb(byName.value(name)));
}

// The cache is keyed by the exact text. An entry is added only after a successful prepare, so a
// text that failed is prepared afresh next time.
Connection::Prepared &Connection::prepared(const QString &sql)
{
    std::shared_ptr<Prepared> prepared = m_prepared.value(sql);
    if (!prepared) {
        // Statement texts are built by the program, so their number stays small; the bound
        // keeps a caller that builds many texts from holding many statements on the server.
        if (m_prepared.size() >= 64)
            m_prepared.clear();
        prepared = std::make_shared<Prepared>(Prepared { QSqlQuery(database()), placeholders(sql) });
        prepared->query.setForwardOnly(true);
        if (!prepared->query.prepare(sql))
            fail(prepared->query, QStringLiteral("Die Datenbankanweisung ist ungültig."), sql);
        m_prepared.insert(sql, prepared);
    }
    return *prepared;
}

QSqlQuery &Connection::execPrepared(const QString &sql, Prepared &statement)
{
    QSqlQuery &query = statement.query;
    if (!query.exec()) {
        // Kept alive until fail() has taken the query's error and parked it.
        const std::shared_ptr<Prepared> failed = m_prepared.take(sql);
        fail(failed->query, QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen."), sql);
    }
    return query;
}

// The reference points into the cache. It must be used up before the next prepared call: the same
// text runs the same query object again, and a new text may empty the cache.
QSqlQuery &Connection::runPrepared(const QString &sql, const QVariantMap &params)
{
    Prepared &statement = prepared(sql);
    bind(statement.query, statement.names, params);
    return execPrepared(sql, statement);
}

QSqlQuery &Connection::runPreparedPositional(const QString &sql, const QVariantList &values)
{
    Prepared &statement = prepared(sql);
    // Positions count from 0 in the order of the placeholders; the caller must pass one value for
    // each.
    for (qsizetype i = 0; i < values.size(); ++i)
        statement.query.bindValue(int(i), toDb(values.at(i)));
    return execPrepared(sql, statement);
}

// Copies the row out before finish() ends the result. nullopt means no row; a row of nulls still
// comes back as a record.
std::optional<QSqlRecord> Connection::firstRowPrepared(const QString &sql, const QVariantMap &params)
{
    QSqlQuery &query = runPrepared(sql, params);
    std::optional<QSqlRecord> row;
    if (query.next()) {
        row = query.record();
        for (int i = 0; i < row->count(); ++i)
            row->setValue(i, query.value(i));
    }
    // The statement stays in the cache, so its result has to be ended by hand; on SQLite an
    // unfinished SELECT would keep its read transaction open.
    query.finish();
    return row;
}

std::optional<QVariantList> Connection::firstRowPreparedPositional(const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = runPreparedPositional(sql, values);
    std::optional<QVariantList> row;
    if (query.next()) {
        const int columns = query.record().count();
        row.emplace();
        row->reserve(columns);
        for (int i = 0; i < columns; ++i)
            row->append(query.value(i));
    }
    query.finish();
    return row;
}

int Connection::execCountPrepared(const QString &sql, const QVariantMap &params)
{
    QSqlQuery &query = runPrepared(sql, params);
    // The count can be read only while the query is active, so before finish().
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
}

int Connection::execCountPreparedPositional(const QString &sql, const QVariantList &values)
{
    QSqlQuery &query = runPreparedPositional(sql, values);
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
}

// Never returns, and its callers rely on that. The copy in m_failed shares the query's result, so
// the driver's statement lives on after the caller's own QSqlQuery is gone.
void Connection::fail(const QSqlQuery &query, const QString &message, const QString &sql)
{
    const DbCause cause = causeOf(query.lastError(), m_dialect);
    // A full disk is something the user can mend, so the message says where and what.
    const QString text = cause == DbCause::DiskFull
        ? QStringLiteral("Auf dem Datenträger der Datenbank %1 ist kein Platz mehr frei; die Änderung wurde "
                         "nicht gespeichert. Bitte schaffen Sie Platz und versuchen Sie es erneut.")
              .arg(storageName())
        : message;
    const DbError error(text, sql, query.lastError().text(), cause);
    // PostgreSQL refuses to free a prepared statement inside an aborted transaction:
    // keep it until the rollback.
    if (m_depth > 0)
        m_failed.push_back(query);
    throw error;
}

QVariant Connection::scalar(const QString &sql, const QVariantMap &params)
{
    QSqlQuery query = exec(sql, params);
    return query.next() ? query.value(0) : QVariant();
}

int Connection::execCount(const QString &sql, const QVariantMap &params)
{
    return exec(sql, params).numRowsAffected();
}

// Outside a whole transaction each nested level has its own savepoint and can be undone alone.
// Inside one, nested levels only count: a failed level cannot be undone alone, so m_wholeFailed
// makes the outermost level roll everything back, even if a caller catches the exception.
void Connection::transaction(const std::function<void()> &work)
{
    if (!m_whole || m_depth == 0) {
        savepointTransaction(work);
        return;
    }
    ++m_depth;
    try {
        work();
    } catch (...) {
        --m_depth;
        m_wholeFailed = true;
        throw;
    }
    --m_depth;
}

// Inside an open transaction it joins that one and leaves m_whole as it is. Otherwise m_whole
// changes how transaction() behaves until the end; it is reset on both ways out, so later
// transactions use savepoints again.
void Connection::wholeTransaction(const std::function<void()> &work)
{
    if (m_depth > 0) {
        transaction(work);
        return;
    }
    m_whole = true;
    m_wholeFailed = false;
    try {
        savepointTransaction([&] {
            work();
            // Reached when work() ended normally although a nested step had failed and its
            // exception was caught. Throwing inside the lambda makes savepointTransaction() roll
            // back instead of commit.
            if (m_wholeFailed)
                throw DbError(QStringLiteral("Ein Schritt der Änderung ist fehlgeschlagen; es wurde nichts gespeichert."));
        });
    } catch (...) {
        m_whole = false;
        throw;
    }
    m_whole = false;
}

// Three nested calls send BEGIN, SAVEPOINT kalvero_sp1 and SAVEPOINT kalvero_sp2, so the names
// differ among the open levels. m_depth rises only after the statement succeeded; a failed BEGIN
// leaves the count right.
void Connection::savepointTransaction(const std::function<void()> &work)
{
    const int depth = m_depth;
    const QString savepoint = QStringLiteral("kalvero_sp%1").arg(depth);
    exec(depth == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT ") + savepoint);
    ++m_depth;
    try {
        work();
    } catch (...) {
        m_depth = depth;
        try {
            if (depth == 0) {
                exec(QStringLiteral("ROLLBACK"));
            } else {
                // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then
                // removes it.
                exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
                exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
            }
        } catch (const DbError &) {
            // The original error tells more than a failed rollback after it.
        }
        // The parked queries are freed only here, after the rollback has ended the aborted state.
        m_failed.clear();
        throw;
    }
    m_depth = depth;
    if (depth > 0) {
        // The changes now belong to the surrounding level and are still lost if that one rolls
        // back.
        exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        return;
    }
    try {
        // A COMMIT can fail with the transaction still open, for instance when SQLite is busy;
        // without the ROLLBACK the next BEGIN would fail.
        exec(QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The failed commit is the error to report.
        }
        m_failed.clear();
        throw;
    }
    m_failed.clear();
}

// A DbError costs only what work() itself did and gives false. Other exceptions pass through, and
// so does a DbError from the final COMMIT when no transaction was open before.
bool Connection::tryStep(const std::function<void()> &work)
{
    bool ok = true;
    auto step = [&] {
        // Its own savepoint also inside a whole transaction: what fails here is undone here.
        const bool failedBefore = m_wholeFailed;
        try {
            savepointTransaction(work);
        } catch (const DbError &) {
            ok = false;
            // A nested transaction() inside work() may have set the flag. Its changes are undone
            // with this savepoint, so the older value is restored; a failure from before this step
            // stays noted.
            m_wholeFailed = failedBefore;
        }
    };
    if (m_depth == 0)
        transaction(step); // a savepoint needs a surrounding transaction
    else
        step();
    return ok;
}

void Connection::isolatedStatement(const std::function<void()> &work)
{
    // PostgreSQL ends a whole transaction at its first error; SQLite undoes the failed
    // statement alone, and outside a transaction a statement commits or fails alone.
    if (m_depth > 0 && m_dialect == Dialect::Postgres)
        transaction(work);
    else
        work();
}

bool Connection::inTransaction() const
{
    return m_depth > 0;
}

bool Connection::tableExists(const QString &table)
{
    const QString sql
        = pick(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view') "
                              "AND kfold(name) = kfold(:t)"),
            QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                           "WHERE table_schema = current_schema() AND lower(table_name) = lower(:t)"));
    return scalar(sql, { { QStringLiteral("t"), table } }).toInt() > 0;
}

bool Connection::columnExists(const QString &table, const QString &column)
{
    // liveTable() throws for an unknown table, so existence is asked first. The pointer from
    // column() is only compared, as the temporary TableInfo ends with the statement.
    return tableExists(table) && liveTable(table).column(column) != nullptr;
}

QStringList Connection::tables()
{
    // The underscore is escaped because LIKE would take it for any character and also hide a table
    // named sqlitedata.
    QSqlQuery query = exec(pick(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
        QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema "
                       "= current_schema() AND table_type = 'BASE TABLE' ORDER BY 1")));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// First finds the stored spelling of the name, preferring an exact match when two differ only in
// case, and uses that spelling for the column and key queries. Views are found too; an unknown
// name throws.
TableInfo Connection::liveTable(const QString &table)
{
    TableInfo info;
    const QVariantMap byName { { QStringLiteral("t"), table } };
    info.name
        = scalar(pick(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                                     "AND kfold(name) = kfold(:t) ORDER BY name = :t DESC"),
                     QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                    "current_schema() AND lower(table_name) = lower(:t) "
                                    "ORDER BY table_name = :t DESC")),
            byName)
              .toString();
    if (info.name.isEmpty())
        throw DbError(QStringLiteral("Die Tabelle \"%1\" gibt es nicht.").arg(table));
    const QVariantMap exact { { QStringLiteral("t"), info.name } };
    if (m_dialect == Dialect::Sqlite) {
        QSqlQuery query = exec(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(:t) "
                                              "ORDER BY cid"),
            exact);
        // pk is 0 outside the key and otherwise the column's place in it, which can differ from
        // the table order. Columns a with pk 2 and b with pk 1 give the primary key b, a after
        // sorting.
        QList<std::pair<int, QString>> keys;
        QList<QString> declared;
        while (query.next()) {
            ColumnInfo c;
            c.name = query.value(0).toString();
            c.notNull = query.value(2).toInt() != 0;
            declared << query.value(1).toString();
            if (const int pk = query.value(3).toInt(); pk > 0)
                keys << std::make_pair(pk, c.name);
            info.columns << c;
        }
        std::sort(keys.begin(), keys.end());
        for (const auto &key : keys)
            info.primaryKey << key.second;
        // A second pass, because whether a column is the sole key is known only after all columns
        // were read.
        for (qsizetype i = 0; i < info.columns.size(); ++i) {
            ColumnInfo &c = info.columns[i];
            const bool soleKey = info.primaryKey == QStringList { c.name };
            c.type = sqliteColumnType(declared.at(i), soleKey, &c.size);
        }
        return info;
    }
    QSqlQuery query
        = exec(QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_nullable, "
                              "is_identity, column_default FROM information_schema.columns WHERE "
                              "table_schema = current_schema() AND table_name = :t "
                              "ORDER BY ordinal_position"),
            exact);
    while (query.next()) {
        ColumnInfo c;
        c.name = query.value(0).toString();
        c.type = postgresColumnType(query.value(1).toString(),
            query.value(4).toString() == QLatin1String("YES"), query.value(5).toString());
        c.size = query.value(2).toInt();
        c.notNull = query.value(3).toString() == QLatin1String("NO");
        info.columns << c;
    }
    QSqlQuery keys
        = exec(QStringLiteral("SELECT k.column_name FROM information_schema.table_constraints c "
                              "JOIN information_schema.key_column_usage k ON k.constraint_name = "
                              "c.constraint_name AND k.table_schema = c.table_schema AND k.table_name = "
                              "c.table_name WHERE c.constraint_type = 'PRIMARY KEY' AND c.table_schema = "
                              "current_schema() AND c.table_name = :t ORDER BY k.ordinal_position"),
            exact);
    while (keys.next())
        info.primaryKey << keys.value(0).toString();
    return info;
}

TableInfo Connection::resolveTable(const QString &table)
{
    // The provider's description wins when there is a provider and it knows the table; otherwise
    // the database itself is asked.
    if (const SchemaProvider *provider = schemaProvider()) {
        if (std::optional<TableInfo> info = provider->table(table))
            return *info;
    }
    return liveTable(table);
}

QString Connection::quoteIdentifier(const QString &name) const
{
    return quoteName(name);
}

QString quoteName(const QString &name)
{
    // Stored names are in ASCII lower case: the form to which PostgreSQL folds an
    // unquoted name (it leaves other letters as they are), so hand-written SQL may
    // name tables and columns without quotes in any letter case on both engines.
    QString quoted;
    // MÄRZ becomes "mÄrz", quotes included: only A to Z are folded. A quote inside the name is
    // doubled, so it cannot end the identifier early.
    quoted.reserve(name.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : name) {
        if (c == QLatin1Char('"'))
            quoted += QLatin1String("\"\"");
        else if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            quoted += QChar(c.unicode() + ('a' - 'A'));
        else
            quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString Connection::fold(const QString &expr) const
{
    return (m_dialect == Dialect::Sqlite ? QStringLiteral("kfold(") : QStringLiteral("lower(")) + expr
        + QLatin1Char(')');
}

QString Connection::caseInsensitivePrefixMatch(const QString &expr, const QString &param) const
{
    const QString p = QLatin1Char(':') + bare(param);
    // The backslash is doubled first; done last, it would double the ones just put before % and _.
    // A search for 50%_a becomes 50\%\_a, and the % added outside the escaping stands for the rest
    // of the text.
    const QString escaped
        = QStringLiteral("replace(replace(replace(%1, '\\', '\\\\'), '%', '\\%'), '_', '\\_')").arg(p);
    return fold(expr) + QStringLiteral(" LIKE ") + fold(escaped) + QStringLiteral(" || '%' ESCAPE '\\'");
}

} // namespace kalvero::db
