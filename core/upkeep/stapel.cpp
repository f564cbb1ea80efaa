/*
 * Collects rows in memory and writes them in groups of up to 100 with one INSERT each. anfuegen
 * checks and queues a row and calls schreiben when the group is full; the caller must call
 * schreiben once more at the end, since nothing else writes a partial group. With 250 rows, two
 * full groups share one prepared statement and the last 50 get their own.
 */
#include "core/upkeep/stapel.h"

#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QSqlError>

using kalvero::db::ColumnType;
using kalvero::db::DbError;

namespace {

// Well below the bound-value limits of both engines for the widest table written this way.
constexpr qsizetype zeilenJeAnweisung = 100;

} // namespace

Stapeleinfuegung::Stapeleinfuegung(
    kalvero::db::Connection &db, const QString &tabelle, const QStringList &spalten)
    : Stapeleinfuegung(db, tabelle, spalten, db.resolveTable(tabelle))
{ }

Stapeleinfuegung::Stapeleinfuegung(kalvero::db::Connection &db, const QString &tabelle,
    const QStringList &spalten, const kalvero::db::TableInfo &info)
    : m_db(db)
    , m_tabelle(tabelle)
    , m_spalten(spalten)
{
    QStringList namen;
    for (const QString &spalte : spalten) {
        const kalvero::db::ColumnInfo *spalteInfo = info.column(spalte);
        if (!spalteInfo)
            throw DbError(QStringLiteral("Die Tabelle %1 hat keine Spalte %2.").arg(tabelle, spalte));
        // m_typen follows the order of spalten, so position i of a row, of the column list and of
        // m_typen mean the same column.
        m_typen.append(*spalteInfo);
        namen.append(db.quoteIdentifier(spalte));
    }
    m_kopf
        = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(db.quoteIdentifier(tabelle), namen.join(u", "));
    QStringList fragen;
    fragen.fill(QStringLiteral("?"), namen.size());
    m_gruppe = u'(' + fragen.join(u", ") + u')';
}

void Stapeleinfuegung::anfuegen(const QVariantList &werte)
{
    // Lengths are checked before the row is queued, so a refused row never joins the group. A size
    // of 0 or less sets no limit.
    for (qsizetype i = 0; i < m_typen.size(); ++i) {
        const kalvero::db::ColumnInfo &typ = m_typen.at(i);
        const bool text = typ.type == ColumnType::Text || typ.type == ColumnType::Guid;
        if (text && typ.size > 0 && werte.value(i).toString().size() > typ.size)
            throw DbError(QStringLiteral("Der Wert für das Feld %1 ist zu lang (höchstens %2 Zeichen).")
                              .arg(typ.name)
                              .arg(typ.size));
    }
    m_zeilen.append(werte);
    if (m_zeilen.size() >= zeilenJeAnweisung)
        schreiben();
}

void Stapeleinfuegung::schreiben()
{
    if (m_zeilen.isEmpty())
        return;
    const bool voll = m_zeilen.size() == zeilenJeAnweisung;
    if (voll && !m_vollerStapel)
        m_vollerStapel = vorbereiten(m_zeilen.size());
    std::optional<QSqlQuery> rest;
    if (!voll)
        rest = vorbereiten(m_zeilen.size());
    QSqlQuery &abfrage = voll ? *m_vollerStapel : *rest;
    // The position runs on across the rows: with three columns, the second row starts at 3.
    int stelle = 0;
    for (const QVariantList &zeile : std::as_const(m_zeilen)) {
        for (qsizetype s = 0; s < m_typen.size(); ++s)
            abfrage.bindValue(
                stelle++, kalvero::db::toDb(zeile.value(s), m_typen.at(s).type, m_db.dialect()));
    }
    if (!abfrage.exec())
        throw DbError(QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen."), abfrage.lastQuery(),
            abfrage.lastError().text());
    // Reached only after a successful INSERT; when it throws, the rows stay queued and uncounted.
    m_anzahl += m_zeilen.size();
    m_zeilen.clear();
}

QSqlQuery Stapeleinfuegung::vorbereiten(qsizetype zeilen)
{
    QStringList gruppen;
    // One group of placeholders for each row: two columns and three rows give (?, ?), (?, ?), (?,
    // ?).
    gruppen.fill(m_gruppe, zeilen);
    QSqlQuery abfrage(m_db.database());
    if (!abfrage.prepare(m_kopf + gruppen.join(u", ")))
        throw DbError(QStringLiteral("Die Datenbankanweisung ist ungültig."), abfrage.lastQuery(),
            abfrage.lastError().text());
    return abfrage;
}
