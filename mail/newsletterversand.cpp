/*
 * Turns an address list and a newsletter's content into numbered mails, hands each one to a
 * replaceable transport and records what became of it. versenden drives the loop: it cuts a batch,
 * builds the mail with nachricht, transmits it and files the bytes under a name from kopiename.
 * Its Ergebnis supplies the counts for abschlussfrage, and mailingsEintragen logs contact keys in
 * the database. No state is kept between calls.
 */
#include "mail/newsletterversand.h"

#include "core/common/messagesink.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using kalvero::mail::MailError;

namespace newsletter {

namespace {

// A write that takes fewer bytes than given throws just like a failed open; versenden catches
// both.
void dateiSchreiben(const QString &pfad, const QByteArray &inhalt)
{
    QFile datei(pfad);
    if (!datei.open(QIODevice::WriteOnly | QIODevice::Truncate) || datei.write(inhalt) != inhalt.size())
        throw kalvero::Error(
            u"Die Datei %1 kann nicht geschrieben werden: %2"_s.arg(pfad, datei.errorString()));
}

QStringList adressenVon(const QList<Adresse> &adressen)
{
    QStringList liste;
    for (const Adresse &adresse : adressen)
        liste << adresse.email.trimmed();
    return liste;
}

} // namespace

int nachrichtenFuer(int adressen)
{
    // Adding 44 before the integer division rounds up: 45 addresses give 89 / 45 = 1, 46 give 90 /
    // 45 = 2.
    return adressen <= 0 ? 0 : (adressen + stapelgroesse - 1) / stapelgroesse;
}

QString kopienordner(const QString &ablageordner, const QString &programmpfad)
{
    QString basis = ablageordner.trimmed().isEmpty() ? programmpfad : ablageordner.trimmed();
    if (!basis.endsWith(u'/'))
        basis += u'/';
    return basis + u"mailings/"_s;
}

QString kopiename(const QDateTime &start, int nummer, bool gesendet)
{
    return u"%1_%2_%3.eml"_s.arg(start.toString(u"yyyyMMdd_HHmmss"_s), QString::number(nummer),
        gesendet ? u"gesendet"_s : u"nicht_gesendet"_s);
}

QString anlagentext(const QStringList &pfade)
{
    QString text;
    for (const QString &pfad : pfade)
        text += pfad + u'\n';
    return text;
}

QStringList vorhandeneAnlagen(const QString &anlagentext)
{
    QStringList pfade;
    for (const QString &zeile : anlagentext.split(u'\n', Qt::SkipEmptyParts)) {
        // Trimming also drops a carriage return left over from CRLF text; isFile rejects folders
        // as well as missing paths.
        const QString pfad = zeile.trimmed();
        if (!pfad.isEmpty() && QFileInfo(pfad).isFile())
            pfade << pfad;
    }
    return pfade;
}

kalvero::mail::ComposedMail nachricht(const Inhalt &inhalt, const QStringList &blindkopien)
{
    kalvero::mail::ComposedMail mail;
    mail.fromName = inhalt.absenderName;
    mail.fromAddress = inhalt.absenderAdresse;
    mail.cc = { inhalt.kopieAdresse.trimmed() };
    mail.bcc = blindkopien;
    mail.subject = inhalt.betreff;
    mail.plainText = inhalt.text;
    for (const QString &pfad : inhalt.anlagen)
        mail.attachments.append({ pfad, QFileInfo(pfad).fileName() });
    // The stored scale starts at 0, the mail's at 1: the default 2 becomes 3, and an out-of-range
    // 7 is clamped to 4 and becomes 5.
    mail.priority = std::clamp(inhalt.prioritaet, 0, 4) + 1;
    mail.readReceipt = inhalt.empfangsbestaetigung;
    return mail;
}

Ergebnis versenden(const Inhalt &inhalt, const QList<Adresse> &adressen, const Versandkonto &konto,
    const Umgebung &umgebung, MessageSink &meldung)
{
    Ergebnis ergebnis;
    ergebnis.nachrichten = nachrichtenFuer(static_cast<int>(adressen.size()));
    // Taken once per run, so all copies share one time prefix and differ by their number.
    ergebnis.start = kalvero::Clock::now();
    if (ergebnis.nachrichten > 0 && !QDir().mkpath(umgebung.kopienordner)) {
        meldung.error(u"Der Ordner %1 kann nicht angelegt werden."_s.arg(umgebung.kopienordner));
        ergebnis.verbunden = false;
        return ergebnis;
    }
    const QString scratch = umgebung.arbeitsordner + u"gesendet.eml"_s;
    for (int nummer = 1; nummer <= ergebnis.nachrichten; ++nummer) {
        umgebung.nachrichtBegonnen(nummer, ergebnis.nachrichten);
        // The last batch asks for more than remains and mid stops at the end of the list: 100
        // addresses give 45, 45 and, from index 90, the last 10.
        const QList<Adresse> stapel = adressen.mid(
            (nummer - 1) * stapelgroesse, nummer < ergebnis.nachrichten ? stapelgroesse : adressen.size());
        const kalvero::mail::ComposedMail mail = nachricht(inhalt, adressenVon(stapel));
        bool gesendet = false;
        // Declared outside the try because the copy in the mailings folder is written after a
        // failed transmission too.
        QByteArray bytes;
        try {
            bytes = kalvero::mail::generateMail(mail).bytes;
            dateiSchreiben(scratch, bytes);
            QFile::setPermissions(scratch, QFile::ReadOwner | QFile::WriteOwner);
            // The blind copies are reached through this recipient list, which joins them to the
            // copy address. gesendet is set only once this call returns, so an exception leaves it
            // false.
            umgebung.senden(konto.smtp, inhalt.absenderAdresse, mail.cc + mail.bcc, bytes,
                [&](qint64 erledigt, qint64 gesamt) { umgebung.uebertragung(erledigt, gesamt); });
            gesendet = true;
        } catch (const MailError &fehler) {
            // Only a failed connect on message 1 ends the run, before a copy or a failure entry is
            // made. A later connect failure, or another MailError on message 1, falls through and
            // counts as one unsent message.
            if (nummer == 1 && fehler.stage() == MailError::Stage::Connect) {
                QFile::remove(scratch);
                meldung.error(u"keine Verbindung zum Mailserver möglich"_s);
                ergebnis.verbunden = false;
                return ergebnis;
            }
        } catch (const kalvero::Error &fehler) {
            // The message could not be built (an attachment is gone): it counts as not sent.
            meldung.error(fehler.message());
        }
        QFile::remove(scratch);
        const QString name = kopiename(ergebnis.start, nummer, gesendet);
        // A copy that cannot be stored is reported but leaves gesendet alone, so a transmitted
        // message still counts as sent.
        try {
            dateiSchreiben(umgebung.kopienordner + name, bytes);
            ergebnis.kopien << name;
        } catch (const kalvero::Error &fehler) {
            meldung.error(fehler.message());
        }
        // A batch counts as a whole: if message 2 of 100 addresses fails, erreicht ends with 45 +
        // 10 = 55 entries.
        if (gesendet)
            ergebnis.erreicht += stapel;
        else {
            ergebnis.fehlgeschlagen << nummer;
            meldung.information(u"%1. mail konnte nicht gesendet werden, nach Bestätigung wird der Versand "
                                u"fortgesetzt"_s.arg(nummer));
        }
        umgebung.nachrichtFertig(nummer);
    }
    return ergebnis;
}

QString abschlussfrage(const Ergebnis &ergebnis, const QString &kopienordner)
{
    if (ergebnis.fehlgeschlagen.isEmpty())
        return u"Der Newsletter wurde verschickt. Wollen Sie jetzt den Versand des Newsletters in die "
               u"Mailingliste eintragen lassen?"_s;
    QStringList nummern;
    for (const int nummer : ergebnis.fehlgeschlagen)
        nummern << QString::number(nummer);
    // The multi-argument arg fills all placeholders in one pass, so a percent sign in the folder
    // path is not taken for another one.
    return u"Der Newsletter wurde NICHT vollständig verschickt: %1 von %2 Mails konnten nicht gesendet "
           u"werden "
           u"(Nr. %3, gespeichert als \"…_nicht_gesendet.eml\" in %4). Wollen Sie den Versand an die "
           u"Empfänger "
           u"der gesendeten Mails in die Mailingliste eintragen lassen?"_s.arg(
               QString::number(ergebnis.fehlgeschlagen.size()), QString::number(ergebnis.nachrichten),
               nummern.join(u", "_s), kopienordner);
}

} // namespace newsletter

void mailingsEintragen(kalvero::db::Connection &db, const QList<double> &referenzen, const QDateTime &datum,
    int art, const QString &bezeichnung)
{
    // A key listed twice gets two rows, and an empty list inserts none.
    db.transaction([&] {
        for (const double referenz : referenzen)
            db.execCountPrepared(
                u"INSERT INTO Mailings (Referenz, Datum, Art, Bezeichnung) VALUES (:r, :d, :a, :b)"_s,
                { { u"r"_s, referenz }, { u"d"_s, datum }, { u"a"_s, art },
                    { u"b"_s, bezeichnung.left(50) } });
    });
}
