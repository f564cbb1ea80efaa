/*
 * Sends one mail from the editor and files the outcome. mailSenden checks the draft, builds the
 * message bytes, writes them to a scratch copy and hands them to the sender held in
 * Versandumgebung. A failure after the connection stage is recorded as an unsent row, while a
 * delivered mail goes to the central archive and, unless nichtSpeichern is set, into an encrypted
 * copy and a table row. Errors after delivery are reported but do not turn the result into an
 * unsent one.
 */
#include "mail/mailversand.h"

#include "core/common/dateiverschluesselung.h"
#include "core/common/messagesink.h"
#include "core/records/kontaktwerte.h"
#include "mail/arbeitskopie.h"
#include "mail/zentraleablage.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using kalvero::mail::MailError;

namespace {

const QString verbindungGescheitert = u"Verbindungsaufbau zum SMTP-Server gescheitert, Mail NICHT gesendet, "
                                      "bitte Emaileinstellungen prüfen"_s;

// The text must parse as a number before the table is asked, so an empty or non-numeric
// kundennummer counts as unknown without a query.
bool kundeVorhanden(kalvero::db::Connection &db, const QString &kundennummer)
{
    bool zahl = false;
    const double referenz = kundennummer.trimmed().toDouble(&zahl);
    return zahl
        && db.scalar(
                 u"SELECT COUNT(*) FROM stamm WHERE Referenz = :referenz"_s, { { u"referenz"_s, referenz } })
               .toInt()
        > 0;
}

// Returns the message of the first failed check, or an empty string when the draft may go out, so
// the order decides what the user reads first.
QString entwurfPruefen(const Mailentwurf &entwurf, kalvero::db::Connection &db)
{
    // A contact is required only when the mail is to be filed under it; with nichtSpeichern set
    // the number is not looked at.
    if (!entwurf.nichtSpeichern
        && (entwurf.kundennummer.trimmed().isEmpty() || !kundeVorhanden(db, entwurf.kundennummer)))
        return u"Wählen Sie bitte zuerst eine Kundenakte aus!"_s;
    if (entwurf.betreff.trimmed().isEmpty())
        return u"Bitte tragen Sie noch einen Betreff ein!"_s;
    // Checked before the server is asked: a refusal there would file the mail as not sent and
    // close the editor with its text.
    using kalvero::mail::addressList;
    // The parsed lists are tested, not the raw text, and one address in any of the three fields is
    // enough.
    if (addressList(entwurf.an).isEmpty() && addressList(entwurf.cc).isEmpty()
        && addressList(entwurf.bcc).isEmpty())
        return u"Bitte tragen Sie noch einen Empfänger ein!"_s;
    for (const auto &anlage : entwurf.anlagen)
        if (!QFileInfo(anlage.path).isFile())
            return u"Die Anlage %1 ist nicht mehr vorhanden. Bitte entfernen Sie sie aus der Liste oder "
                   u"legen "
                   "Sie die Datei wieder an."_s.arg(anlage.path);
    return {};
}

kalvero::mail::ComposedMail zusammensetzen(const Mailentwurf &entwurf)
{
    using kalvero::mail::addressList;
    // The values are assigned by position, so they must keep the member order of ComposedMail.
    return { entwurf.vonName, entwurf.vonAdresse, addressList(entwurf.an), addressList(entwurf.cc),
        addressList(entwurf.bcc), entwurf.betreff, entwurf.klartext, entwurf.html, entwurf.anlagen,
        entwurf.prioritaet, entwurf.empfangsbestaetigung };
}

// BCC addresses are not carried into the archive entry, and the second value of each recipient
// stays empty because the mail holds bare address strings.
Ablagemail ablagemailAus(
    const kalvero::mail::ComposedMail &mail, const QString &messageId, const QDateTime &jetzt)
{
    Ablagemail ablage;
    ablage.datum = jetzt;
    ablage.absenderAdresse = mail.fromAddress;
    ablage.absenderName = mail.fromName;
    for (const QString &adresse : mail.to)
        ablage.empfaenger.append({ adresse, QString() });
    for (const QString &adresse : mail.cc)
        ablage.kopieempfaenger.append({ adresse, QString() });
    ablage.betreff = mail.subject;
    for (const auto &anlage : mail.attachments)
        if (!anlage.name.isEmpty())
            ablage.anlagen.append(anlage.name);
    ablage.messageId = messageId;
    return ablage;
}

// Serves both the sent and the unsent path; mailSenden adds what differs, such as gesendet or
// nachricht. The address fields take the text as typed, and text takes the HTML body, not
// klartext.
Emailzeile zeileAus(const Mailentwurf &entwurf, const Versandkonto &konto)
{
    Emailzeile zeile;
    zeile.konto = konto;
    zeile.von = entwurf.vonAdresse;
    zeile.vonName = entwurf.vonName;
    zeile.an = entwurf.an;
    zeile.cc = entwurf.cc;
    zeile.bcc = entwurf.bcc;
    zeile.kundennummer = entwurf.kundennummer.trimmed();
    zeile.betreff = entwurf.betreff;
    zeile.text = entwurf.html;
    zeile.empfangsbestaetigung = entwurf.empfangsbestaetigung;
    zeile.prioritaet = entwurf.prioritaet;
    return zeile;
}

// The encrypted copy in the contact's archive folder; its file name, empty when it failed.
QString archivkopieSchreiben(
    const Mailentwurf &entwurf, const Versandumgebung &umgebung, const QString &eml, const QDateTime &jetzt)
{
    const QString ordner = archivkopieOrdner(umgebung.archivpfad,
        archivreferenzholen(*umgebung.db, umgebung.archivpfad, entwurf.kundennummer.trimmed()));
    // The exception ends up in the caller's nachVersand, which reports it and goes on to write the
    // row without a copy name.
    if (!QDir().mkpath(ordner))
        throw kalvero::Error(u"Der Ordner %1 kann nicht angelegt werden."_s.arg(ordner));
    const QString name = freierKopiename(ordner, archivkopieName(jetzt, entwurf.betreff));
    // Only the last suffix is dropped, so "a.b.eml" would give "a.b.enc". The folder is joined
    // without a separator and must therefore end with one.
    const QString enc = QFileInfo(name).completeBaseName() + u".enc"_s;
    // Straight from the private scratch copy: no plain copy ever lies in the shared folder.
    TDateiverschluesselung(umgebung.programmpfad).EncryptFile(eml, ordner + enc);
    return enc;
}

} // namespace

QString mailarbeitsordner()
{
    QString wurzel = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (wurzel.isEmpty())
        wurzel = QDir::tempPath();
    const QString ordner = wurzel + u"/kalvero-mail/"_s;
    QDir().mkpath(ordner);
    // Set on each call, so a folder that already exists with wider rights is narrowed again.
    QFile::setPermissions(ordner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ordner;
}

Versandergebnis mailSenden(const Mailentwurf &entwurf, const Versandkonto &konto,
    const Versandumgebung &umgebung, MessageSink &meldung)
{
    if (const QString fehler = entwurfPruefen(entwurf, *umgebung.db); !fehler.isEmpty()) {
        meldung.information(fehler);
        return Versandergebnis::Abgelehnt;
    }
    const kalvero::mail::ComposedMail mail = zusammensetzen(entwurf);
    kalvero::mail::GeneratedMail erzeugt;
    // Declared outside the try block because the filing steps after the send still read the file
    // through its path.
    const Arbeitskopie eml(umgebung.arbeitsordner + u"gesendet.eml"_s);
    try {
        erzeugt = kalvero::mail::generateMail(mail);
        eml.schreiben(erzeugt.bytes);
    } catch (const kalvero::Error &fehler) {
        meldung.error(fehler.message());
        return Versandergebnis::Abgelehnt;
    }
    umgebung.status(u"Groesse der Email: %1"_s.arg(erzeugt.bytes.size()));

    umgebung.status(u"verbinde mit SMTP-Server "_s + konto.smtp.host);
    try {
        const qint64 gesamt = erzeugt.bytes.size();
        bool verbunden = false;
        // BCC recipients belong in the envelope list, otherwise the server would not deliver to
        // them.
        umgebung.senden(konto.smtp, entwurf.vonAdresse, mail.to + mail.cc + mail.bcc, erzeugt.bytes,
            [&](qint64 erledigt, qint64) {
                // The transfer starts once the server took the login and the envelope.
                if (!verbunden) {
                    verbunden = true;
                    umgebung.status(u"erfolgreich verbunden mit "_s + konto.smtp.host);
                    umgebung.status(u"Email wird gesendet"_s);
                }
                // 150 of 600 bytes gives 25; the cap keeps the value at 100 or below, and an empty
                // message counts as complete instead of dividing by zero.
                umgebung.fortschritt(
                    gesamt > 0 ? static_cast<int>(std::min<qint64>(100, erledigt * 100 / gesamt)) : 100);
            });
    } catch (const MailError &fehler) {
        // Nothing is stored in this case, since the editor keeps the text for another attempt.
        if (fehler.stage() == MailError::Stage::Connect) {
            meldung.error(verbindungGescheitert);
            return Versandergebnis::Verbindungsfehler;
        }
        if (!fehler.refusedRecipient().isEmpty())
            meldung.error(u"Fehlerhafte Emailadresse: "_s + fehler.refusedRecipient());
        meldung.information(u"Mail konnte nicht gesendet werden."_s);
        Emailzeile zeile = zeileAus(entwurf, konto);
        // The unsent row carries the whole generated message; the sent path leaves this field
        // alone.
        zeile.nachricht = QString::fromUtf8(erzeugt.bytes);
        try {
            emailzeileSchreiben(*umgebung.db, zeile);
            umgebung.status(u"Datensatz erstellt"_s);
        } catch (const std::exception &dbfehler) {
            meldung.error(u"Die nicht gesendete Mail konnte nicht gespeichert werden: %1"_s.arg(
                QString::fromUtf8(dbfehler.what())));
        }
        return Versandergebnis::NichtGesendet;
    }
    umgebung.fortschritt(100);
    umgebung.status(u"Email wurde gesendet"_s);

    // One time stamp serves the archive entry, the copy's name and the row, so the three agree.
    const QDateTime jetzt = kalvero::Clock::now();
    bool fehlerfrei = true;
    // Reporting a delivered mail as unsent would invite sending it twice. Each step therefore
    // catches its own exception, notes it in fehlerfrei and lets the next step run.
    const auto nachVersand = [&](const QString &was, const std::function<void()> &schritt) {
        try {
            schritt();
        } catch (const std::exception &fehler) {
            fehlerfrei = false;
            meldung.error(
                u"Die Mail wurde gesendet, aber %1: %2"_s.arg(was, QString::fromUtf8(fehler.what())));
        }
    };
    nachVersand(u"die Ablage in der Mailablage ist gescheitert"_s, [&] {
        ZentraleAblageADD(umgebung.ablagedbpfad, ablagepasswort(umgebung.programmpfad), u"Ausgang"_s,
            entwurf.vonAdresse, ablagemailAus(mail, erzeugt.messageId, jetzt), eml.pfad(), jetzt);
    });
    // nichtSpeichern skips the copy and the row; the central archive step above runs regardless.
    if (!entwurf.nichtSpeichern) {
        Emailzeile zeile = zeileAus(entwurf, konto);
        zeile.gesendet = true;
        zeile.gesendetUhrzeit = jetzt;
        // The copy comes before the row because the row stores its file name.
        nachVersand(u"die Archivkopie konnte nicht geschrieben werden"_s,
            [&] { zeile.archiviert = archivkopieSchreiben(entwurf, umgebung, eml.pfad(), jetzt); });
        nachVersand(u"der Datensatz konnte nicht gespeichert werden"_s,
            [&] { emailzeileSchreiben(*umgebung.db, zeile); });
    }
    return fehlerfrei ? Versandergebnis::Gesendet : Versandergebnis::GesendetMitFehler;
}
