#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

namespace kalvero::db {

class Connection;

// The libpq session (PGconn *) under a PostgreSQL connection's driver, for work that Qt's driver
// does not offer. Throws DbError on SQLite or a closed connection.
void *postgresSession(Connection &connection);

// Loads rows into one PostgreSQL table through COPY ... FROM STDIN (text format) on the
// connection's own session, so the load belongs to the transaction that is open there.
// Rows are sent in blocks of about 256 KB as they are added; nothing waits for the whole
// table, so memory stays flat however large the table is. Values are given as text in
// PostgreSQL's input form; the writer escapes them.
class PgCopyWriter
{
public:
    // Starts the COPY. The table and column names are quoted here (Connection::quoteIdentifier).
    // Throws DbError when the connection is not PostgreSQL or the server refuses the COPY.
    PgCopyWriter(Connection &connection, const QString &table, const QStringList &columns);
    // A writer that was neither finished nor aborted aborts its COPY.
    ~PgCopyWriter();
    PgCopyWriter(const PgCopyWriter &) = delete;
    PgCopyWriter &operator=(const PgCopyWriter &) = delete;

    void addNull();
    void addText(QStringView text); // escaped: backslash, tab, line breaks
    void addUtf8(const char *utf8, qsizetype size); // the same for text already in UTF-8
    void addPlain(const QByteArray &latin); // a number or other text that needs no escaping
    void addPlain(const char *latin, qsizetype size);
    void addBytes(const QByteArray &bytes); // a bytea value, written as hex
    // A value in stored form (toDb), as the driver would send it: null, bool, number, bytes or text.
    void addValue(const QVariant &value);
    // Ends the row; its number of values must match the columns. Sends a full block.
    void endRow();

    // Ends the COPY and returns the number of rows the server stored. Throws DbError with the
    // server's message when it refused a row (then nothing of this COPY is stored).
    qint64 finish();
    // Ends the COPY so that the server stores nothing of it; leaves the session usable.
    void abort();

private:
    void send();
    void field();
    char *room(qsizetype bytes); // where the next bytes go; the block grows to hold them
    void put(const char *data, qsizetype size);
    [[noreturn]] void fail(const QString &message);

    void *m_conn; // PGconn of the QPSQL driver
    QString m_table;
    QByteArray m_buffer; // the block being filled: its first m_used bytes
    qsizetype m_used = 0;
    qsizetype m_columns;
    qsizetype m_inRow = 0;
    bool m_open = false;
};

} // namespace kalvero::db
