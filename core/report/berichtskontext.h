#pragma once

#include <QPointer>
#include <QString>
#include <array>

namespace kalvero::db {
class Dataset;
}

// What a window hands to the report verbs: the report's name, up to ten datasets,
// five report variables and the texts of the mail verb. The verbs clear it after
// every run, so one window's datasets never reach another window's report.
struct Berichtskontext
{
    static constexpr int Datenplaetze = 10;
    static constexpr int Variablen = 5;

    QString berichtsname;
    QString berichtsmailempfaenger;
    QString berichtsmailbetreff;
    QString berichtsmailtext;
    // The mail verb leaves the mailing to the caller's own mail editor.
    int mailmiteditor = 0;

    // Slot 1 .. 10 (berichtsdaten1 .. berichtsdaten10); a slot may stay empty.
    void setBerichtsdaten(int slot, kalvero::db::Dataset *dataset);
    kalvero::db::Dataset *berichtsdaten(int slot) const;

    // berichtsvariable01 .. berichtsvariable05.
    void setBerichtsvariable(int nummer, const QString &wert);
    QString berichtsvariable(int nummer) const;

    void leeren();

private:
    std::array<QPointer<kalvero::db::Dataset>, Datenplaetze> m_daten;
    std::array<QString, Variablen> m_variablen;
};
