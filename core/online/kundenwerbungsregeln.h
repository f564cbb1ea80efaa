#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the recommendation form sends: the adviser ("Werber") and the colleague.
struct Kundenwerbungsdaten
{
    QString nachnameWerber; // sysdat.FBNachname
    QString emailWerber; // sysdat.FBEmail
    QString anrede;
    QString vorname;
    QString nachname;
    QString email;
    QString telefon;
    QString mobiltelefon;
};

// The message of the first entry that is missing or too short, in the order the form
// checks them; empty when everything may be sent.
QString kundenwerbungPruefen(const Kundenwerbungsdaten &daten);

// The JSON message in its fixed member order, every member a string.
QString kundenwerbungNachricht(const Kundenwerbungsdaten &daten);

// text as a JSON string literal with its quotes: '"' and '\' escaped, every character
// below 32 and above 127 as "\u" and four hexadecimal digits; characters above U+FFFF
// become their two UTF-16 halves.
QString jsonTextLiteral(const QString &text);

// The text to show for the service's answer: the member "ergebnis" of a JSON object;
// nothing for any other answer.
std::optional<QString> kundenwerbungErgebnis(const QString &antwort);

inline const QString kundenwerbungNichtUebermittelt
    = QStringLiteral("Daten konnten nicht übermittelt werden, bitte versuchen Sie es später erneut.");
