#pragma once

#include <QString>
#include <functional>

namespace kalvero::db {
class Dataset;
}

// The address block of a contact from its name and address fields (read by column name), lines
// separated by carriage return and line feed, as letters and envelopes print it.
QString adressblock(const std::function<QString(const QString &spalte)> &feld);

// Builds the address block of the current contact row and writes it into Adressebild
// when the dataset is inserting or editing.
void adressebilden(kalvero::db::Dataset &stamm);
