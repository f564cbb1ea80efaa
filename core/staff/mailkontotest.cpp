/*
 * Builds the POP3 and SMTP accounts from a staff record, tries them out and turns the outcome into
 * a message for the user. Host, port, user and TLS choice come from the dataset; the password is a
 * separate argument, because the record holds it only in encrypted form. Only MailError becomes a
 * message here, other exceptions pass on to the caller.
 */
#include "core/staff/mailkontotest.h"

#include "platform/app/installationsettings.h"
#include "platform/db/dataset.h"
#include "platform/mail/mailclient.h"

using namespace Qt::StringLiterals;
using kalvero::mail::MailError;

namespace {

QString mailtestText(const kalvero::db::Dataset &personal, const QString &feld)
{
    return personal.value(feld).toString().trimmed();
}

QString mailzertifikate(const QString &programmpfad)
{
    // Without a program path no settings are read, and the account gets no further certificates.
    if (programmpfad.isEmpty())
        return {};
    return kalvero::InstallationSettings(programmpfad).value(mailzertifikateEinstellung());
}

} // namespace

QString mailzertifikateEinstellung()
{
    return u"MailZertifikate"_s;
}

kalvero::mail::ServerAccount pop3Konto(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad)
{
    // A port that is empty or not a number becomes 0 and goes into the account as such.
    const int port = personal.value(u"EmailPopPort"_s).toInt();
    // The fixed true stands where smtpKonto() passes the field EmailAuthent: the incoming server
    // is always used with a login.
    return { mailtestText(personal, u"EmailPosteingangsserver"_s), port,
        personal.value(u"EmailBenutzerKonto"_s).toString(), passwort,
        kalvero::mail::tlsModeFor(personal.value(u"EmailPOPSSL"_s).toBool(), port, false), true, 2000, 15000,
        mailzertifikate(programmpfad) };
}

kalvero::mail::ServerAccount smtpKonto(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad)
{
    const int port = personal.value(u"EmailSMTPPort"_s).toInt();
    return { mailtestText(personal, u"EmaiPostausgangsserver"_s), port,
        personal.value(u"EmailBenutzerKontoSMTP"_s).toString(), passwort,
        kalvero::mail::tlsModeFor(personal.value(u"EmailSMTPSSL"_s).toBool(), port, true),
        personal.value(u"EmailAuthent"_s).toBool(), 2000, 15000, mailzertifikate(programmpfad) };
}

Mailtestmeldung pop3KontoTesten(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad)
{
    try {
        const int anzahl = kalvero::mail::countPop3Messages(pop3Konto(personal, passwort, programmpfad));
        return { MessageSink::Kind::Information,
            u"Test erfolgreich / Test successful Mails: %1"_s.arg(anzahl) };
    } catch (const MailError &fehler) {
        // A failure during the transfer gets a fixed text. In the other stages the message of the
        // error is added, since it tells what is wrong with the connection or the login.
        if (fehler.stage() == MailError::Stage::Transfer)
            return { MessageSink::Kind::Error, u"Text nicht erfolgreich / Test not succussful"_s };
        return { MessageSink::Kind::Error,
            u"Die Verbindung oder Anmeldung zum Posteingangsserver ist gescheitert: %1"_s.arg(
                fehler.message()) };
    }
}

Mailtestmeldung smtpKontoTesten(
    const kalvero::db::Dataset &personal, const QString &passwort, const QString &programmpfad)
{
    const QString absender = mailtestText(personal, u"EmailAbsenderAdresse"_s);
    const kalvero::mail::MailMessage nachricht { personal.value(u"EmailAbsenderName"_s).toString(), absender,
        absender, u"Testemail aus Kalvero"_s, u"Testmail aus Kalvero - Emaileinrichtung"_s };
    try {
        kalvero::mail::sendSmtp(smtpKonto(personal, passwort, programmpfad), nachricht);
        return { MessageSink::Kind::Information, u"Versand der Testemail war erfolgreich"_s };
    } catch (const MailError &fehler) {
        // Only a failed connection has its own text; a refused login and a refused mail share the
        // general one below.
        if (fehler.stage() == MailError::Stage::Connect)
            return {
                MessageSink::Kind::Error,
                u"Verbindungsaufbau zum SMTP-Server gescheitert, Mail NICHT gesendet, bitte Emaileinstellungen prüfen"_s
            };
        return { MessageSink::Kind::Error,
            u"Mail konnte nicht gesendet werden, bitte Emaileinstellungen prüfen"_s };
    }
}
