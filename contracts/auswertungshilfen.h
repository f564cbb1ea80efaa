#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kalvero::db {
class Dataset;
} // namespace kalvero::db

// Small pieces the evaluation windows share.
namespace auswertung {

// PostgreSQL gives the names of computed columns in lower case: the titles take the spelling.
void spaltentitel(kalvero::db::Dataset &daten, const QStringList &namen);
// The display format of the fields that the open dataset has.
void anzeigeformat(kalvero::db::Dataset &daten, const QStringList &felder, const QString &format);

// German numbers: "1.234,50", "1.234,50 €", "12,34 %" (an empty value counts as 0).
QString zahl(const QVariant &wert, int stellen = 2);
QString euro(const QVariant &wert);
QString prozent(const QVariant &wert);

// Opens the contact with this key in the contact window on its tab "Briefe".
void kontaktBriefeOeffnen(const QVariant &referenz);

} // namespace auswertung
