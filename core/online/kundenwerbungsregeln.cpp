/*
 * Holds the rules of the recommendation form as plain functions without window or network: the
 * check of the entries, the building of the JSON message and the reading of the answer. They keep
 * no state; the caller runs the check first, as the message builder takes the data as they are.
 */
#include "core/online/kundenwerbungsregeln.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <utility>

QString kundenwerbungPruefen(const Kundenwerbungsdaten &daten)
{
    if (daten.vorname.isEmpty())
        return QStringLiteral("Bitte einen Vornamen eintragen");
    if (daten.nachname.isEmpty())
        return QStringLiteral("Bitte einen Nachnamen eintragen");
    if (daten.email.size() < 7)
        return QStringLiteral("Bitte die Emailadresse eintragen");
    if (daten.telefon.size() < 5)
        return QStringLiteral("Bitte Telefon-geschäftlich eintragen");
    // The adviser's fields, the form of address and the mobile number are not checked and may go
    // out empty.
    return QString();
}

QString jsonTextLiteral(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'"';
    for (const QChar zeichen : text) {
        const char16_t code = zeichen.unicode();
        if (code == u'"' || code == u'\\') {
            literal += u'\\';
            literal += zeichen;
        } else if (code < 32 || code > 127) {
            // A character above U+FFFF is already two UTF-16 halves here: each gets its escape.
            literal += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        } else {
            literal += zeichen;
        }
    }
    literal += u'"';
    return literal;
}

QString kundenwerbungNachricht(const Kundenwerbungsdaten &daten)
{
    // Stores pointers instead of copies, valid because daten outlives the loop. EmailFrom is the
    // adviser's address, EmailAN the colleague's.
    const std::pair<const char *, const QString *> mitglieder[] = {
        { "NachnameWerber", &daten.nachnameWerber },
        { "EmailFrom", &daten.emailWerber },
        { "EmailAN", &daten.email },
        { "Nachname", &daten.nachname },
        { "Vorname", &daten.vorname },
        { "Anrede", &daten.anrede },
        { "tel", &daten.telefon },
        { "Mobil", &daten.mobiltelefon },
    };
    QString nachricht = QStringLiteral("{");
    for (const auto &[name, wert] : mitglieder) {
        // Size 1 means that only the opening brace is there, so the first member gets no comma.
        if (nachricht.size() > 1)
            nachricht += u',';
        nachricht += jsonTextLiteral(QString::fromLatin1(name)) + u':' + jsonTextLiteral(*wert);
    }
    return nachricht + u'}';
}

std::optional<QString> kundenwerbungErgebnis(const QString &antwort)
{
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(antwort.toUtf8(), &fehler);
    if (fehler.error != QJsonParseError::NoError || !dokument.isObject())
        return std::nullopt;
    const QJsonValue ergebnis = dokument.object().value(QStringLiteral("ergebnis"));
    if (ergebnis.isUndefined())
        return std::nullopt;
    // A number or truth value is shown as text too, 5 as "5"; a JSON null gives an empty text,
    // unlike a missing member, which gives nothing.
    return ergebnis.isString() ? ergebnis.toString() : ergebnis.toVariant().toString();
}
