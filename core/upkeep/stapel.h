#pragma once

#include "platform/db/connection.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

// Appends many rows to one table with a few multi-row INSERT statements instead of one
// statement a row: on PostgreSQL every statement costs a round trip. The statement of a full
// batch is prepared once and its values bound by position (binding thousands of values by name
// costs time that grows with the square of their number). Values are bound in the
// stored form of each column's type; a text longer than its column is refused before anything
// is written, on both engines, with the German message of the dataset layer.
class Stapeleinfuegung
{
public:
    Stapeleinfuegung(kalvero::db::Connection &db, const QString &tabelle, const QStringList &spalten);
    // Into a table the catalogue does not know (a temporary one), with the columns of vorbild.
    Stapeleinfuegung(kalvero::db::Connection &db, const QString &tabelle, const QStringList &spalten,
        const kalvero::db::TableInfo &vorbild);

    // Values in the order of the columns; written when the batch is full or at schreiben().
    void anfuegen(const QVariantList &werte);
    void schreiben();
    qsizetype anzahl() const
    {
        return m_anzahl;
    }

private:
    QSqlQuery vorbereiten(qsizetype zeilen);

    kalvero::db::Connection &m_db;
    QString m_tabelle;
    QStringList m_spalten;
    QList<kalvero::db::ColumnInfo> m_typen;
    QString m_kopf;
    QString m_gruppe; // "(?, ?, ...)" for one row
    std::optional<QSqlQuery> m_vollerStapel; // prepared once for a full batch
    QList<QVariantList> m_zeilen;
    qsizetype m_anzahl = 0;
};
