#pragma once

#include "mail/mailregeln.h"
#include "platform/mail/mailclient.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class MessageSink;
namespace kalvero::db {
class Connection;
}

// A mail as the editor holds it when "Email senden" is pressed.
struct Mailentwurf
{
    QString vonName;
    QString vonAdresse;
    QString an;
    QString cc;
    QString bcc;
    QString betreff;
    QString klartext;
    QString html;
    QList<kalvero::mail::MailAttachment> anlagen;
    int prioritaet = 3;
    bool empfangsbestaetigung = false;
    bool nichtSpeichern = false;
    QString kundennummer; // the contact's Referenz as text; empty for none
};

// Where a send files its results, and the seams a test replaces.
struct Versandumgebung
{
    std::shared_ptr<kalvero::db::Connection> db;
    QString programmpfad; // holds the installation settings (AES key, archive password)
    QString archivpfad; // the contacts' archive folders
    QString ablagedbpfad; // the monthly archive
    QString arbeitsordner; // the scratch copy gesendet.eml; kept for the user only
    std::function<void(const kalvero::mail::ServerAccount &, const QString &from,
        const QStringList &recipients, const QByteArray &bytes, const kalvero::mail::SendProgress &)>
        senden = kalvero::mail::sendSmtpData;
    std::function<void(const QString &)> status = [](const QString &) {};
    std::function<void(int prozent)> fortschritt = [](int) {};
};

enum class Versandergebnis {
    Abgelehnt, // a check failed before anything went out; the editor stays open
    Verbindungsfehler, // the server was not reached; nothing stored, the editor stays open
    NichtGesendet, // the server took the connection but not the mail; recorded as not sent
    Gesendet, // sent and filed
    GesendetMitFehler, // sent, but the archive, the copy or the row failed (each reported)
};

// The folder for the scratch copy: a 0700 folder of the user's own, made when missing.
QString mailarbeitsordner();

// Does "Email senden": checks, builds, sends and files one mail, showing every message
// through the sink. The plain scratch copy is removed at the end.
Versandergebnis mailSenden(const Mailentwurf &entwurf, const Versandkonto &konto,
    const Versandumgebung &umgebung, MessageSink &meldung);
