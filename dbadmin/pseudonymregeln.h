#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kalvero::db {
class Connection;
}

// Pseudonymisation, restore and deletion marking of one contact, without the window.

// The field coder: every character from the blank to 'z' is shifted by a number drawn from a
// 32-bit linear congruential generator that starts at the seed; any other character is kept and
// draws nothing. Decoding with the same seed gives the text back.
QString myCoder(const QString &text, qint32 seed, bool codieren);

// The pseudonymisation record kept in stamm.Pseudonymisiert: five "name|value" lines.
struct TPseudoListR
{
    QString Kundennummer;
    QString Codierung; // the AES-encrypted seed; empty when the contact is not pseudonymised
    QString Username;
    QString PseudonymiersiertAm;
    QString Protokoll;
};
QString pseudoText(const TPseudoListR &pseudo); // the five lines, each ended by CR LF
TPseudoListR pseudoLesen(const QString &text); // fields by name; a value is what follows the first '|'

// The seed as stored: AES-128-CBC of its decimal digits under the installation's key, IV first,
// upper-case hexadecimal (64 characters). entschluesseln throws kalvero::Error when the text is
// not a seed under this key.
QString seedVerschluesseln(int seed, const QString &aesSchluessel);
int seedEntschluesseln(const QString &codierung, const QString &aesSchluessel);

// What an operation needs besides the database.
struct Pseudoumgebung
{
    QString aesSchluessel; // the installation's 16-character key
    QString benutzer;
    QDateTime jetzt;
    std::function<bool(const QString &frage)> bestaetigen; // the yes/no question
    std::function<int()> seedZiehen; // 0 to 32766
};

// The result: the record shown after the operation (empty when the user said no) and the
// lines of the work log.
struct Pseudoergebnis
{
    bool ausgefuehrt = false;
    QString datensatz;
    QStringList protokoll;
};

// The three operations on the contact whose key the user typed. Refusals (no such contact,
// already or not pseudonymised) throw kalvero::db::ValidationError with the German message and
// change nothing. Each operation is one transaction: a failure leaves every row as it was.
//
// Besides the contact row and the related rows the record names, the places that are derived
// from the contact and would keep the person readable are handled too: the phone index and the
// birthday register rows are removed by pseudonymisation and rebuilt from the contact by the
// restore; the call journal's rows, the subjects and notes of appointments and follow-ups, the
// mails' recipients, subjects and bodies and the letters' subject and text are coded like the
// other related columns.
Pseudoergebnis pseudonymisieren(const std::shared_ptr<kalvero::db::Connection> &db, const QString &eingabe,
    const Pseudoumgebung &umgebung);
Pseudoergebnis wiederherstellen(const std::shared_ptr<kalvero::db::Connection> &db, const QString &eingabe,
    const Pseudoumgebung &umgebung);
Pseudoergebnis alsGeloeschtMarkieren(const std::shared_ptr<kalvero::db::Connection> &db,
    const QString &eingabe, const Pseudoumgebung &umgebung);

// The 49 personal columns of stamm, in their order.
const QStringList &personenspalten();
