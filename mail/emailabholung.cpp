#include "mail/emailabholung.h"

#include "core/staff/mailkontotest.h"
#include "mail/zentraleablage.h"
#include "platform/app/clock.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/mail/mailparser.h"
#include "platform/mail/pop3.h"

#include <QFuture>
#include <QLocale>
#include <QSet>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <future>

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
    int nummer = 0; // in the mailbox
};

QDateTime eingangsdatum(const ParsedMail &mail, const QDateTime &jetzt)
{
    return mail.date.isValid() ? mail.date : jetzt;
}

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

void gelesen(const Abgeholt &eintrag, const Abholumgebung &umgebung)
{
    umgebung.status(u"Empfange die Nachricht \"%1\""_s.arg(eintrag.mail.contentType));
}

Abgeholt lesen(const QByteArray &nachricht, const QString &uidl, const Abholumgebung &umgebung)
{
    Abgeholt eintrag { nachricht, kalvero::mail::parseMail(nachricht), uidl };
    gelesen(eintrag, umgebung);
    return eintrag;
}

// The archive entries of a batch, written on a thread of their own while the rows are written
// on the database's thread. The entries are committed only once the rows are written
// (freigeben); an order destroyed without that rolls them back.
class Ablageauftrag
{
public:
    Ablageauftrag(const Empfangskonto &konto, const QList<Abgeholt> &stapel, const Abholumgebung &umgebung,
        const QDateTime &jetzt)
    {
        m_erledigt = std::async(std::launch::async,
            [&konto, &stapel, &umgebung, jetzt, freigabe = m_freigabe.get_future()]() mutable {
                Ablagestapel ablage(umgebung.ablagedbpfad, umgebung.ablagepasswort, jetzt);
                for (const Abgeholt &eintrag : stapel)
                    if (!eintrag.doppelt)
                        ablage.hinzufuegen(u"Eingang"_s, konto.adresse,
                            ablageeintrag(eintrag.mail, eingangsdatum(eintrag.mail, jetzt)), eintrag.nachricht);
                if (freigabe.get())
                    ablage.abschliessen();
            });
    }
    ~Ablageauftrag()
    {
        if (!m_erledigt.valid())
            return;
        if (!m_freigegeben)
            m_freigabe.set_value(false);
        m_erledigt.wait();
    }
    Ablageauftrag(const Ablageauftrag &) = delete;
    Ablageauftrag &operator=(const Ablageauftrag &) = delete;

    // Lets the entries be committed and returns at once.
    void freigeben()
    {
        m_freigabe.set_value(true);
        m_freigegeben = true;
    }
    // Waits for the commit; throws what writing the entries threw.
    void abwarten()
    {
        m_erledigt.get();
    }

private:
    std::promise<bool> m_freigabe;
    bool m_freigegeben = false;
    std::future<void> m_erledigt;
};

// What runs beside the storing of a batch: vorher before its rows are written (the next
// batch is requested, so the server sends it meanwhile), danach once the batch is committed
// (the next batch is read: never while the transaction is open, so a slow server holds no
// write lock). What either throws is thrown once the batch is stored; danach is left out after
// a failure of vorher or of the storing.
struct Nebenher
{
    std::function<void()> vorher = [] {};
    std::function<void()> danach = [] {};
};

// Stores the new messages of the batch: every row and every archive entry, or none.
void stapelSpeichern(
    const Empfangskonto &konto, const QList<Abgeholt> &stapel, const Abholumgebung &umgebung, const Nebenher &nebenher = {})
{
    if (std::all_of(stapel.begin(), stapel.end(), [](const Abgeholt &e) { return e.doppelt; })) {
        nebenher.vorher();
        nebenher.danach();
        return;
    }
    kalvero::db::Connection &db = *umgebung.db;
    const QDateTime jetzt = kalvero::Clock::now();
    std::exception_ptr nebenbei;
    const auto versuchen = [&nebenbei](const std::function<void()> &arbeit) {
        if (nebenbei)
            return;
        try {
            arbeit();
        } catch (...) {
            nebenbei = std::current_exception();
        }
    };
    db.transaction([&] {
        Ablageauftrag ablage(konto, stapel, umgebung, jetzt);
        versuchen(nebenher.vorher);
        for (const Abgeholt &eintrag : stapel)
            if (!eintrag.doppelt)
                zeileSchreiben(db, konto, eintrag.mail, eingangsdatum(eintrag.mail, jetzt), eintrag.nachricht,
                    eintrag.uidl);
        ablage.freigeben();
        // The archive's commit comes last inside the rows' transaction: a failure undoes both.
        ablage.abwarten();
    });
    versuchen(nebenher.danach);
    if (nebenbei)
        std::rethrow_exception(nebenbei);
}

constexpr qint64 stapelBytes = 8 * 1024 * 1024;

} // namespace

bool emailSpeichern(
    const Empfangskonto &konto, const QByteArray &nachricht, const QString &uidl, const Abholumgebung &umgebung)
{
    QList<Abgeholt> stapel { lesen(nachricht, uidl, umgebung) };
    doppelteMarkieren(*umgebung.db, konto.adresse, stapel);
    stapelSpeichern(konto, stapel, umgebung);
    return !stapel.first().doppelt;
}

namespace {

// "1,5", "64": megabytes with at most one decimal, as a German reader writes them.
QString megabyte(qint64 bytes)
{
    QString text = QLocale(QLocale::German).toString(double(bytes) / (1024 * 1024), 'f', 1);
    if (text.endsWith(u",0"_s))
        text.chop(2);
    return text;
}

struct Postfachnachricht
{
    int nummer = 0;
    qint64 groesse = 0; // as the server lists it
};

// The messages of the mailbox to fetch; those the server lists as larger than a message may be
// stay there, each with a note.
QList<Postfachnachricht> abzuholen(kalvero::mail::Pop3Session &sitzung, int anzahl, const Abholumgebung &umgebung,
    Abholergebnis &ergebnis)
{
    const QList<qint64> groessen = sitzung.sizes(anzahl);
    const qint64 grenze = umgebung.pop3Grenzen.maxMessageBytes;
    QList<Postfachnachricht> nachrichten;
    for (int nummer = 1; nummer <= anzahl; ++nummer) {
        if (groessen.at(nummer - 1) <= grenze) {
            nachrichten.append({ nummer, groessen.at(nummer - 1) });
            continue;
        }
        const QString hinweis
            = u"Die Nachricht %1 von %2 ist mit %3 MB größer als %4 MB; sie wird nicht abgeholt und bleibt auf "
              "dem Server."_s.arg(nummer)
                  .arg(anzahl)
                  .arg(megabyte(groessen.at(nummer - 1)), megabyte(grenze));
        umgebung.status(hinweis);
        ergebnis.hinweise << hinweis;
    }
    return nachrichten;
}

// Requests the batches of a mailbox one after another and reads them. The deletions
// requested before a batch are answered before its messages.
class Stapelleser
{
public:
    Stapelleser(kalvero::mail::Pop3Session &sitzung, const QList<Postfachnachricht> &nachrichten,
        const QList<QString> &kennungen, int anzahl, const Abholumgebung &umgebung)
        : m_sitzung(sitzung)
        , m_nachrichten(nachrichten)
        , m_kennungen(kennungen)
        , m_anzahl(anzahl)
        , m_umgebung(umgebung)
    { }

    // Requests the next batch and sends the requests, so that the server works on them.
    void anfordern()
    {
        m_angefordert.clear();
        for (qint64 bytes = 0; m_naechste < m_nachrichten.size()
             && m_angefordert.size() < m_umgebung.stapelNachrichten && bytes < stapelBytes;) {
            const Postfachnachricht &nachricht = m_nachrichten.at(m_naechste++);
            m_umgebung.status(u"Nachricht %1 von %2"_s.arg(nachricht.nummer).arg(m_anzahl));
            m_sitzung.requestRetrieve(nachricht.nummer);
            m_angefordert << nachricht.nummer;
            bytes += nachricht.groesse;
        }
        m_sitzung.sendRequests();
    }

    // Reads the batch requested last; empty when none was left.
    QList<Abgeholt> einlesen()
    {
        loeschungenAbwarten();
        // Each message is parsed on the thread pool while the next one is read.
        QList<QFuture<ParsedMail>> zerlegt;
        QList<Abgeholt> stapel;
        for (const int nummer : std::as_const(m_angefordert)) {
            Abgeholt eintrag;
            eintrag.nachricht = m_sitzung.takeAnswer();
            eintrag.uidl = m_kennungen.value(nummer - 1);
            eintrag.nummer = nummer;
            zerlegt.append(QtConcurrent::run(kalvero::mail::parseMail, eintrag.nachricht));
            stapel.append(std::move(eintrag));
            m_umgebung.zwischendurch();
        }
        m_angefordert.clear();
        for (qsizetype i = 0; i < stapel.size(); ++i) {
            stapel[i].mail = zerlegt[i].result();
            gelesen(stapel.at(i), m_umgebung);
        }
        return stapel;
    }

    // Marks the stored batch's messages for deletion on the server.
    void loeschen(const QList<Abgeholt> &stapel)
    {
        for (const Abgeholt &eintrag : stapel)
            m_sitzung.requestDelete(eintrag.nummer);
        m_offeneLoeschungen += stapel.size();
    }

    void loeschungenAbwarten()
    {
        for (; m_offeneLoeschungen > 0; --m_offeneLoeschungen)
            m_sitzung.takeAnswer();
    }

private:
    kalvero::mail::Pop3Session &m_sitzung;
    const QList<Postfachnachricht> &m_nachrichten;
    const QList<QString> &m_kennungen;
    const int m_anzahl;
    const Abholumgebung &m_umgebung;
    qsizetype m_naechste = 0;
    QList<int> m_angefordert;
    qsizetype m_offeneLoeschungen = 0;
};

// Fetches one account's mailbox. The messages of a batch are requested together (sent at once
// when the server allows pipelining) and read one by one; the next batch is requested before a
// batch's rows are written and read while its archive entries are committed. A batch is marked for deletion once it is stored, and
// those deletions go out with the requests of the batch after it.
void postfachAbholen(const Empfangskonto &konto, const Abholumgebung &umgebung, Abholergebnis &ergebnis)
{
    kalvero::mail::Pop3Session sitzung(konto.pop3, umgebung.pop3Grenzen);
    sitzung.connect();
    const auto postfach = sitzung.stat();
    umgebung.status(QString::number(postfach.count) + u"Mails auf dem Server"_s);
    umgebung.status(u"Mails nehmen %1 K Speicherplatz auf dem Server ein"_s.arg(postfach.octets / 1024));
    if (postfach.count == 0) {
        umgebung.status(u"Keine Mails auf dem Server"_s);
        sitzung.quit();
        return;
    }
    const QList<QString> kennungen = sitzung.uidl(postfach.count);
    const QList<Postfachnachricht> nachrichten = abzuholen(sitzung, postfach.count, umgebung, ergebnis);
    Stapelleser leser(sitzung, nachrichten, kennungen, postfach.count, umgebung);
    leser.anfordern();
    for (QList<Abgeholt> stapel = leser.einlesen(); !stapel.isEmpty();) {
        QList<Abgeholt> naechster;
        doppelteMarkieren(*umgebung.db, konto.adresse, stapel);
        stapelSpeichern(konto, stapel, umgebung,
            { [&] { leser.anfordern(); }, [&] { naechster = leser.einlesen(); } });
        // Marked for deletion only now that they are stored.
        leser.loeschen(stapel);
        for (const Abgeholt &eintrag : std::as_const(stapel))
            ++(eintrag.doppelt ? ergebnis.doppelt : ergebnis.gespeichert);
        stapel = std::move(naechster);
    }
    leser.loeschungenAbwarten();
    sitzung.quit();
}

} // namespace

Abholergebnis emailsAbholen(const QList<Empfangskonto> &konten, const Abholumgebung &umgebung)
{
    Abholergebnis ergebnis;
    for (const Empfangskonto &konto : konten)
        postfachAbholen(konto, umgebung, ergebnis);
    return ergebnis;
}
