#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

// The answer to a form post. status is the HTTP status, 0 when no answer came
// (host unreachable, connection refused or dropped, time-out).
struct Postantwort
{
    int status = 0;
    QByteArray inhalt;
    QString fehler; // the network layer's text when the post failed

    bool beantwortet() const
    {
        return status != 0;
    }
    bool erfolgreich() const
    {
        return status >= 200 && status < 300;
    }
};

// Posts form fields as application/x-www-form-urlencoded, the values in the
// Windows "ANSI" code page the maker's form handlers expect. Waits for the answer
// with an event loop that takes no user input.
Postantwort formularSenden(
    const QString &adresse, const QList<std::pair<QString, QString>> &felder, int zeitlimitMs = 8000);

// The text in Windows-1252; characters outside it become "?".
QByteArray alsWindows1252(const QString &text);

// Posts body (JSON text, sent as UTF-8) with content type "application/json" and returns
// the answer's text. Basic authentication when both user name and password are given,
// and then only over HTTPS. Empty after any failure (no answer within zeitlimitMs, TLS,
// an HTTP error status, an answer above 1 MB); the reason goes to protokoll.
QString sendehttp(const QString &benutzername, const QString &passwort, const QString &body,
    const QString &adresse, const std::function<void(const QString &)> &protokoll, int zeitlimitMs = 8000);
