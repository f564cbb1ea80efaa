#pragma once

#include "core/common/messagesink.h"

#include <QString>

namespace kalvero::db {
class Dataset;
}
namespace kalvero::mail {
struct ServerAccount;
}

// The tests of a staff member's mail accounts, with the message each outcome shows.
struct Mailtestmeldung
{
    MessageSink::Kind art = MessageSink::Kind::Information;
    QString text;
};

// The installation setting that names a PEM file of further trusted certificates for the
// mail servers (for a server with a certificate of its own); empty for the system's.
QString mailzertifikateEinstellung();

// The accounts of the staff record: host, port, user and TLS from its fields, the password as
// given (clear, in memory only), the connect time-out of 2 seconds and 15 seconds for each
// answer after it.
kalvero::mail::ServerAccount pop3Konto(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad);
kalvero::mail::ServerAccount smtpKonto(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad);

// "TEST": logs in to the incoming server and counts the waiting messages.
Mailtestmeldung pop3KontoTesten(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad);
// "Test-Email senden": sends the test mail from the sender address to itself.
Mailtestmeldung smtpKontoTesten(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad);
