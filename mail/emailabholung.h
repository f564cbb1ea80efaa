#pragma once

#include "platform/mail/mailclient.h"
#include "platform/mail/pop3.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kalvero::db {
class Connection;
}
namespace kalvero::mail {
struct ParsedMail;
}

// The fetch of "Emails empfangen", testable without the window.

// A staff account that takes part in receiving.
struct Empfangskonto
{
    int personalnummer = 0;
    QString adresse; // EmailAbsenderAdresse: the archive's account text and the duplicate check's
    kalvero::mail::ServerAccount pop3;
};

// The rows of Personal with beiEmailEmpfangmiteinbeziehen set, by Personalnummer. Throws
// kalvero::Error with a German message when an account's password cannot be read here.
QList<Empfangskonto> empfangskontenLaden(
    const std::shared_ptr<kalvero::db::Connection> &db, const QString &programmpfad);

struct Abholumgebung
{
    std::shared_ptr<kalvero::db::Connection> db;
    QString ablagedbpfad; // the monthly archive
    QString ablagepasswort;
    std::function<void(const QString &)> status = [](const QString &) {};
    std::function<void()> zwischendurch = [] {}; // lets the window repaint
    // A batch is stored once it holds this many messages or 8 MB, and at the end of a mailbox.
    int stapelNachrichten = 100;
    // A message the server lists as larger than maxMessageBytes is left there with a note.
    kalvero::mail::Pop3Limits pop3Grenzen;
};

struct Abholergebnis
{
    int gespeichert = 0;
    int doppelt = 0; // already stored earlier: not stored again, deleted on the server
    QStringList hinweise; // messages left on the server, one German sentence each
};

// Fetches every account in order. The messages are stored in batches (their rows and archive
// entries in one transaction) and marked for deletion only after their batch is stored; the
// server deletes the marked ones when the account's session quits. The first failure stops the run and throws (MailError for
// the server, kalvero::Error or db::DbError for storing); the account's session is then
// dropped without quitting, so its messages stay on the server and the next run stores only
// those not stored yet (same Message-ID, else the same unique id, for the same account).
Abholergebnis emailsAbholen(const QList<Empfangskonto> &konten, const Abholumgebung &umgebung);

// Stores one fetched message unless it is there already; true when stored. Throws.
bool emailSpeichern(
    const Empfangskonto &konto, const QByteArray &nachricht, const QString &uidl, const Abholumgebung &umgebung);

// The bytes of MSG as stored: each character one byte, so that a message of any character
// set comes back exactly; and the text for the column.
QString msgText(const QByteArray &nachricht);
QByteArray msgBytes(const QString &msg);
