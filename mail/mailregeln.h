#pragma once

#include "platform/mail/mailclient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace kalvero::db {
class Connection;
}

// The rules of the mail editor that run without its window.

// The sending account: the staff row named by sysdat.PersonalnummerMailversand.
struct Versandkonto
{
    int personalnummer = 0;
    int farbe = 0;
    QString schreibzeichen;
    QString absenderName;
    QString absenderAdresse;
    kalvero::mail::ServerAccount smtp;
};

// Reads the account; the SMTP password is the clear form of the stored one. Throws
// kalvero::Error with a German message when no staff row has that number or its password
// cannot be read on this workstation.
Versandkonto versandkontoLaden(
    const std::shared_ptr<kalvero::db::Connection> &db, const QString &programmpfad);

// A picked address goes into an address field: appended after "; " when the field holds
// more than 7 characters, else it replaces the field (a shorter text counts as empty).
QString adresseEinfuegen(const QString &feld, const QString &adresse);

// The priority list's entries, "Highest" .. "Lowest", for the levels 1 .. 5.
QStringList prioritaeten();

// The name of a mail's archive copy: the stamp "yyyyMMdd-HHmmss", "_" and the subject's first
// 200 characters, without . : / , \ | * " ? < > and tab, then ".eml".
QString archivkopieName(const QDateTime &zeitpunkt, const QString &betreff);

// The name itself when neither it nor its encrypted form (".enc") exists in the folder, else
// the first free of "<name> (2).eml", "<name> (3).eml", ...
QString freierKopiename(const QString &ordner, const QString &name);

// The folder of a contact's archive copies: archivpfad + the contact's folder name, or
// "00000000" for a contact without one; with a trailing slash.
QString archivkopieOrdner(const QString &archivpfad, const QString &archivreferenz);

// One row of table Email as the editor writes it.
struct Emailzeile
{
    Versandkonto konto;
    QString von;
    QString vonName;
    QString an;
    QString cc;
    QString bcc;
    QString kundennummer;
    QString betreff;
    QString text; // the body as stored (Qt's HTML of the rich text)
    bool gesendet = false;
    bool empfangsbestaetigung = false;
    int prioritaet = 3;
    QDateTime gesendetUhrzeit; // sent rows only
    QString archiviert; // sent rows only: the .enc file's name
    QString nachricht; // not-sent rows only: the whole message
};

// Appends the row (texts cut to their columns). Throws db::DbError.
void emailzeileSchreiben(kalvero::db::Connection &db, const Emailzeile &zeile);

// A distribution list with one more address: a new line of the address followed by ";".
QString verteilerzeileAnfuegen(const QString &liste, const QString &adresse);
