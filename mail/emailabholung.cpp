#include "mail/emailabholung.h"

#include "core/staff/mailkontotest.h"
#include "mail/zentraleablage.h"
#include "platform/app/clock.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/mail/mailparser.h"
#include "platform/mail/pop3.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;
using kalvero::mail::ParsedMail;

namespace {

// Each address followed by "; ", cut to the column.
QString adressfeld(const QStringList &adressen)
{
    QString feld;
    for (const QString &adresse : adressen)
        feld += adresse + u"; "_s;
    return feld.left(250);
}

QVariant textOderNull(const QString &text, int laenge)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text.left(laenge));
}

Ablagemail ablageeintrag(const ParsedMail &mail, const QDateTime &datum)
{
    Ablagemail ablage;
    ablage.datum = datum;
    ablage.absenderAdresse = mail.fromAddress;
    ablage.absenderName = mail.fromName;
    ablage.absenderOrganisation = mail.organization;
    ablage.empfaenger = mail.toMailboxes;
    ablage.kopieempfaenger = mail.ccMailboxes;
    ablage.betreff = mail.subject;
    ablage.text = mail.parts.isEmpty() ? mail.bodyText : QString();
    ablage.anlagen = mail.attachmentNames();
    ablage.messageId = mail.messageId;
    return ablage;
}

// The values of a column among the account's stored mails that are in the given list.
QSet<QString> gespeicherteWerte(
    kalvero::db::Connection &db, const QString &spalte, const QString &konto, const QStringList &werte)
{
    QSet<QString> gefunden;
    if (werte.isEmpty())
        return gefunden;
    QStringList platzhalter;
    QVariantMap parameter { { u"konto"_s, konto.left(100) } };
    for (int i = 0; i < werte.size(); ++i) {
        const QString name = u"w%1"_s.arg(i, 4, 10, QChar(u'0'));
        platzhalter << u':' + name;
        parameter.insert(name, werte.at(i));
    }
    QSqlQuery zeilen = db.exec(u"SELECT %1 FROM EmailEingang WHERE EmailKonto = :konto AND %1 IN (%2)"_s.arg(
                                   spalte, platzhalter.join(u", "_s)),
        parameter);
    while (zeilen.next())
        gefunden.insert(zeilen.value(0).toString());
    return gefunden;
}

void zeileSchreiben(kalvero::db::Connection &db, const Empfangskonto &konto, const ParsedMail &mail,
    const QDateTime &datum, const QByteArray &nachricht, const QString &uidl)
{
    const std::pair<QString, QString> antwort = mail.replyTo.isEmpty() ? std::pair<QString, QString>()
                                                                        : mail.replyTo.first();
    db.execCountPrepared(u"INSERT INTO EmailEingang (Posteingang, EmailFrom, EmailFromName, EmailTo, EmailCC, EmailBetreff, "
            "EmailEmpfangenUhrzeit, EmailReceipt, EmailOrganization, EmailReplyTo, EmailReplyToName, "
            "EmailContentType, EmailID, EmailPriority, EmailBody, MSG, EmailUIDL, EmailKonto) VALUES (TRUE, "
            ":von, :vonname, :an, :cc, :betreff, :datum, :receipt, :organisation, :antwort, :antwortname, "
            ":typ, :id, :prioritaet, :text, :msg, :uidl, :konto)"_s,
        {
            { u"von"_s, mail.fromAddress.left(250) },
            { u"vonname"_s, mail.fromName.left(250) },
            { u"an"_s, adressfeld(mail.to) },
            { u"cc"_s, adressfeld(mail.cc) },
            { u"betreff"_s, mail.subject.left(250) },
            { u"datum"_s, datum },
            { u"receipt"_s, mail.receiptTo.left(100) },
            { u"organisation"_s, mail.organization.left(100) },
            { u"antwort"_s, antwort.first.left(100) },
            { u"antwortname"_s, antwort.second.left(100) },
            { u"typ"_s, mail.contentType.left(50) },
            { u"id"_s, mail.messageId.left(100) },
            { u"prioritaet"_s, mail.priority },
            { u"text"_s, mail.bodyText },
            { u"msg"_s, msgText(nachricht) },
            { u"uidl"_s, textOderNull(uidl, 250) },
            { u"konto"_s, konto.adresse.left(100) },
        });
}

} // namespace

QString msgText(const QByteArray &nachricht)
{
    return QString::fromLatin1(nachricht);
}

QByteArray msgBytes(const QString &msg)
{
    for (const QChar zeichen : msg)
        if (zeichen.unicode() > 0xFF)
            return msg.toUtf8(); // a row another program wrote as text
    return msg.toLatin1();
}

QList<Empfangskonto> empfangskontenLaden(
    const std::shared_ptr<kalvero::db::Connection> &db, const QString &programmpfad)
{
    kalvero::db::QueryDataset personal(db);
    personal.setSql(u"SELECT * FROM Personal WHERE beiEmailEmpfangmiteinbeziehen = TRUE ORDER BY Personalnummer"_s);
    personal.open();
    QList<Empfangskonto> konten;
    for (personal.first(); !personal.eof(); personal.next()) {
        QString passwort;
        try {
            passwort = kalvero::Protector::instance().unprotect(
                personal.value(u"EmailBenutzerPasswort"_s).toString());
        } catch (const std::exception &) {
            throw kalvero::Error(u"Das Kennwort des Posteingangsservers von %1 kann auf diesem Arbeitsplatz nicht "
                                 "gelesen werden; bitte im Mitarbeiterfenster neu eingeben."_s.arg(
                                     personal.value(u"EmailBenutzerKonto"_s).toString()));
        }
        Empfangskonto konto;
        konto.personalnummer = personal.value(u"Personalnummer"_s).toInt();
        konto.adresse = personal.value(u"EmailAbsenderAdresse"_s).toString().trimmed();
        konto.pop3 = pop3Konto(personal, passwort, programmpfad);
        konten.append(konto);
    }
    return konten;
}

namespace {

// A fetched message waiting for its batch to be stored.
struct Abgeholt
{
    QByteArray nachricht;
    ParsedMail mail;
    QString uidl;
    bool doppelt = false;
};

// What identifies a message again: its Message-ID, else the server's unique id; empty when
// neither is known (such a message is always stored).
QString kennung(const Abgeholt &eintrag)
{
    if (!eintrag.mail.messageId.isEmpty())
        return u"id:"_s + eintrag.mail.messageId.left(100);
    return eintrag.uidl.isEmpty() ? QString() : u"uidl:"_s + eintrag.uidl;
}

// Marks the messages of a batch stored before for the account (one look-up per batch), and
// those that repeat an earlier message of the batch.
void doppelteMarkieren(kalvero::db::Connection &db, const QString &konto, QList<Abgeholt> &stapel)
{
    QStringList ids;
    QStringList uidls;
    for (const Abgeholt &eintrag : std::as_const(stapel)) {
        if (!eintrag.mail.messageId.isEmpty())
            ids << eintrag.mail.messageId.left(100);
        else if (!eintrag.uidl.isEmpty())
            uidls << eintrag.uidl;
    }
    QSet<QString> bekannt;
    for (const QString &id : gespeicherteWerte(db, u"EmailID"_s, konto, ids))
        bekannt.insert(u"id:"_s + id);
    for (const QString &uidl : gespeicherteWerte(db, u"EmailUIDL"_s, konto, uidls))
        bekannt.insert(u"uidl:"_s + uidl);
    for (Abgeholt &eintrag : stapel) {
        const QString schluessel = kennung(eintrag);
        eintrag.doppelt = !schluessel.isEmpty() && bekannt.contains(schluessel);
        bekannt.insert(schluessel);
    }
}

Abgeholt lesen(const QByteArray &nachricht, const QString &uidl, const Abholumgebung &umgebung)
{
    Abgeholt eintrag { nachricht, kalvero::mail::parseMail(nachricht), uidl };
    umgebung.status(u"Empfange die Nachricht \"%1\""_s.arg(eintrag.mail.contentType));
    return eintrag;
}

// Stores the new messages of the batch: every row and every archive entry, or none.
void stapelSpeichern(const Empfangskonto &konto, const QList<Abgeholt> &stapel, const Abholumgebung &umgebung)
{
    if (std::all_of(stapel.begin(), stapel.end(), [](const Abgeholt &e) { return e.doppelt; }))
        return;
    kalvero::db::Connection &db = *umgebung.db;
    const QDateTime jetzt = kalvero::Clock::now();
    db.transaction([&] {
        Ablagestapel ablage(umgebung.ablagedbpfad, umgebung.ablagepasswort, jetzt);
        for (const Abgeholt &eintrag : stapel) {
            if (eintrag.doppelt)
                continue;
            const QDateTime datum = eintrag.mail.date.isValid() ? eintrag.mail.date : jetzt;
            zeileSchreiben(db, konto, eintrag.mail, datum, eintrag.nachricht, eintrag.uidl);
            ablage.hinzufuegen(u"Eingang"_s, konto.adresse, ablageeintrag(eintrag.mail, datum), eintrag.nachricht);
        }
        // The archive's commit comes last inside the rows' transaction: a failure undoes both.
        ablage.abschliessen();
    });
}

constexpr qint64 stapelBytes = 4 * 1024 * 1024;

} // namespace

bool emailSpeichern(
    const Empfangskonto &konto, const QByteArray &nachricht, const QString &uidl, const Abholumgebung &umgebung)
{
    QList<Abgeholt> stapel { lesen(nachricht, uidl, umgebung) };
    doppelteMarkieren(*umgebung.db, konto.adresse, stapel);
    stapelSpeichern(konto, stapel, umgebung);
    return !stapel.first().doppelt;
}

Abholergebnis emailsAbholen(const QList<Empfangskonto> &konten, const Abholumgebung &umgebung)
{
    Abholergebnis ergebnis;
    for (const Empfangskonto &konto : konten) {
        kalvero::mail::Pop3Session sitzung(konto.pop3);
        sitzung.connect();
        const auto postfach = sitzung.stat();
        umgebung.status(QString::number(postfach.count) + u"Mails auf dem Server"_s);
        umgebung.status(u"Mails nehmen %1 K Speicherplatz auf dem Server ein"_s.arg(postfach.octets / 1024));
        if (postfach.count == 0) {
            umgebung.status(u"Keine Mails auf dem Server"_s);
            sitzung.quit();
            continue;
        }
        const QList<QString> kennungen = sitzung.uidl(postfach.count);
        QList<Abgeholt> stapel;
        qint64 bytes = 0;
        int erste = 1; // the mailbox number of the batch's first message
        const auto speichern = [&] {
            doppelteMarkieren(*umgebung.db, konto.adresse, stapel);
            stapelSpeichern(konto, stapel, umgebung);
            // Marked for deletion only now that they are stored.
            for (int i = 0; i < stapel.size(); ++i) {
                sitzung.markDeleted(erste + i);
                ++(stapel.at(i).doppelt ? ergebnis.doppelt : ergebnis.gespeichert);
            }
            erste += int(stapel.size());
            stapel.clear();
            bytes = 0;
        };
        for (int nummer = 1; nummer <= postfach.count; ++nummer) {
            umgebung.status(u"Nachricht %1 von %2"_s.arg(nummer).arg(postfach.count));
            Abgeholt eintrag = lesen(sitzung.retrieve(nummer), kennungen.value(nummer - 1), umgebung);
            bytes += eintrag.nachricht.size();
            stapel.append(std::move(eintrag));
            if (stapel.size() >= umgebung.stapelNachrichten || bytes >= stapelBytes)
                speichern();
            umgebung.zwischendurch();
        }
        speichern();
        sitzung.quit();
    }
    return ergebnis;
}
