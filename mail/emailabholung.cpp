#include "mail/emailabholung.h"

#include "core/staff/mailkontotest.h"
#include "mail/zentraleablage.h"
#include "platform/app/clock.h"
#include "platform/app/serialexecutor.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/pgcopy.h"
#include "platform/mail/mailparser.h"
#include "platform/mail/pop3.h"

#include <QFuture>
#include <QLocale>
#include <QSet>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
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

// The columns of EmailEingang that the fetch fills, in the order of eingangswerte().
const QStringList eingangsspalten { u"Posteingang"_s, u"EmailFrom"_s, u"EmailFromName"_s, u"EmailTo"_s,
    u"EmailCC"_s, u"EmailBetreff"_s, u"EmailEmpfangenUhrzeit"_s, u"EmailReceipt"_s, u"EmailOrganization"_s,
    u"EmailReplyTo"_s, u"EmailReplyToName"_s, u"EmailContentType"_s, u"EmailID"_s, u"EmailPriority"_s,
    u"EmailBody"_s, u"MSG"_s, u"EmailUIDL"_s, u"EmailKonto"_s };

// A text for a column; a null text stays NULL, as the drivers bind it.
QVariant textwert(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

QVariantList eingangswerte(const Empfangskonto &konto, const Abgeholt &eintrag, const QDateTime &jetzt)
{
    const ParsedMail &mail = eintrag.mail;
    const std::pair<QString, QString> antwort = mail.replyTo.isEmpty() ? std::pair<QString, QString>()
                                                                        : mail.replyTo.first();
    return { true, textwert(mail.fromAddress.left(250)), textwert(mail.fromName.left(250)), textwert(adressfeld(mail.to)),
        textwert(adressfeld(mail.cc)), textwert(mail.subject.left(250)), eingangsdatum(mail, jetzt),
        textwert(mail.receiptTo.left(100)), textwert(mail.organization.left(100)), textwert(antwort.first.left(100)),
        textwert(antwort.second.left(100)), textwert(mail.contentType.left(50)), textwert(mail.messageId.left(100)),
        mail.priority, textwert(mail.bodyText), textwert(msgText(eintrag.nachricht)), textOderNull(eintrag.uidl, 250),
        textwert(konto.adresse.left(100)) };
}

// The rows of the batch's new messages. PostgreSQL takes them in one COPY (not a round trip
// and a statement per 20 KB row) and compresses their long texts with lz4 when the server has
// it: the same values at a fraction of pglz's processor time.
void zeilenSchreiben(
    kalvero::db::Connection &db, const Empfangskonto &konto, const QList<Abgeholt> &stapel, const QDateTime &jetzt)
{
    if (db.dialect() == kalvero::db::Dialect::Postgres) {
        db.exec(u"SELECT set_config('default_toast_compression', 'lz4', true) FROM pg_settings "
                "WHERE name = 'default_toast_compression' AND 'lz4' = ANY (enumvals)"_s);
        kalvero::db::PgCopyWriter copy(db, u"EmailEingang"_s, eingangsspalten);
        for (const Abgeholt &eintrag : stapel) {
            if (eintrag.doppelt)
                continue;
            for (const QVariant &wert : eingangswerte(konto, eintrag, jetzt))
                copy.addValue(db.toDb(wert));
            copy.endRow();
        }
        copy.finish();
        return;
    }
    const QString einfuegen = u"INSERT INTO EmailEingang (%1) VALUES (%2)"_s.arg(
        eingangsspalten.join(u", "_s), QStringList(eingangsspalten.size(), u"?"_s).join(u", "_s));
    for (const Abgeholt &eintrag : stapel)
        if (!eintrag.doppelt)
            db.execCountPreparedPositional(einfuegen, eingangswerte(konto, eintrag, jetzt));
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

// The archive entries of a batch, written on the archive's thread while the rows are written
// on the database's thread. The entries are committed only once the rows are written
// (freigeben); an order destroyed without that rolls them back.
class Ablageauftrag
{
public:
    Ablageauftrag(kalvero::SerialExecutor &ablagefaden, const Empfangskonto &konto, const QList<Abgeholt> &stapel,
        const Abholumgebung &umgebung, const QDateTime &jetzt)
    {
        m_erledigt = ablagefaden.post(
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

// Stores the new messages of the batch: every row and every archive entry, or none.
void stapelSpeichern(const Empfangskonto &konto, const QList<Abgeholt> &stapel, const Abholumgebung &umgebung,
    kalvero::SerialExecutor &ablagefaden)
{
    if (std::all_of(stapel.begin(), stapel.end(), [](const Abgeholt &e) { return e.doppelt; }))
        return;
    kalvero::db::Connection &db = *umgebung.db;
    const QDateTime jetzt = kalvero::Clock::now();
    db.transaction([&] {
        Ablageauftrag ablage(ablagefaden, konto, stapel, umgebung, jetzt);
        zeilenSchreiben(db, konto, stapel, jetzt);
        ablage.freigeben();
        // The archive's commit comes last inside the rows' transaction: a failure undoes both.
        ablage.abwarten();
    });
}

constexpr qint64 stapelBytes = 8 * 1024 * 1024;

} // namespace

bool emailSpeichern(
    const Empfangskonto &konto, const QByteArray &nachricht, const QString &uidl, const Abholumgebung &umgebung)
{
    QList<Abgeholt> stapel { lesen(nachricht, uidl, umgebung) };
    doppelteMarkieren(*umgebung.db, konto.adresse, stapel);
    kalvero::SerialExecutor ablagefaden;
    stapelSpeichern(konto, stapel, umgebung, ablagefaden);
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
QList<Postfachnachricht> abzuholen(const QList<qint64> &groessen, const Abholumgebung &umgebung, Abholergebnis &ergebnis)
{
    const int anzahl = int(groessen.size());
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

// The account's POP3 session, on a thread of its own: the server's next batch is read there
// while this side stores the batch before it, so no transaction ever waits for the server and
// the window repaints meanwhile. Each order first deletes the messages named (stored before),
// then fetches the next batch; each message is parsed on the thread pool while the next is
// read. A session destroyed before ende() is dropped without QUIT: the server deletes nothing.
class Postfachsitzung
{
public:
    struct Kopf
    {
        kalvero::mail::Pop3Session::Mailbox postfach;
        QList<QString> kennungen; // UIDL, index 0 for message 1
        QList<qint64> groessen; // LIST
    };

    Postfachsitzung(const kalvero::mail::ServerAccount &konto, const Abholumgebung &umgebung)
        : m_umgebung(umgebung)
    {
        m_kopf = m_faden.post([this, konto, grenzen = umgebung.pop3Grenzen] {
            m_sitzung = std::make_unique<kalvero::mail::Pop3Session>(konto, grenzen);
            m_sitzung->connect();
            Kopf kopf { m_sitzung->stat(), {}, {} };
            if (kopf.postfach.count > 0) {
                kopf.kennungen = m_sitzung->uidl(kopf.postfach.count);
                kopf.groessen = m_sitzung->sizes(kopf.postfach.count);
            }
            return kopf;
        });
    }
    ~Postfachsitzung()
    {
        // A batch still being read stops after the message at hand (the socket may only be
        // touched by its own thread); the socket then ends there, without QUIT, so nothing is
        // deleted on the server.
        m_abbrechen = true;
        m_faden.post([this] { m_sitzung.reset(); });
    }
    Postfachsitzung(const Postfachsitzung &) = delete;
    Postfachsitzung &operator=(const Postfachsitzung &) = delete;

    // Connect, login, STAT, UIDL and LIST.
    Kopf kopf()
    {
        return abwarten(m_kopf);
    }

    // Deletes the messages stored before and requests the next batch; returns at once.
    void holen(const QList<int> &loeschen, const QList<int> &abholen)
    {
        m_stapel = m_faden.post([this, loeschen, abholen] {
            anfragen(loeschen, abholen);
            QList<std::pair<QByteArray, QFuture<ParsedMail>>> gelesen;
            for (qsizetype i = 0; i < abholen.size() && !m_abbrechen; ++i) {
                QByteArray nachricht = m_sitzung->takeAnswer();
                QFuture<ParsedMail> zerlegt = QtConcurrent::run(kalvero::mail::parseMail, nachricht);
                gelesen.append({ std::move(nachricht), std::move(zerlegt) });
            }
            return gelesen;
        });
    }

    // The batch requested last, each message with its parse; throws what reading it threw.
    QList<std::pair<QByteArray, QFuture<ParsedMail>>> stapel()
    {
        return abwarten(m_stapel);
    }

    // Deletes the messages named, then QUIT: the server deletes every marked message.
    void ende(const QList<int> &loeschen)
    {
        auto beendet = m_faden.post([this, loeschen] {
            anfragen(loeschen, {});
            m_sitzung->quit();
        });
        abwarten(beendet);
    }

private:
    // On the session's thread: DELE and RETR requested together (sent at once when the server
    // allows pipelining); the answers to the DELEs taken, those to the RETRs left to the caller.
    void anfragen(const QList<int> &loeschen, const QList<int> &abholen)
    {
        for (const int nummer : loeschen)
            m_sitzung->requestDelete(nummer);
        for (const int nummer : abholen)
            m_sitzung->requestRetrieve(nummer);
        m_sitzung->sendRequests();
        for (qsizetype i = 0; i < loeschen.size(); ++i)
            m_sitzung->takeAnswer();
    }

    // Lets the window repaint while the session works.
    template <typename T> T abwarten(std::future<T> &ergebnis)
    {
        while (ergebnis.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            m_umgebung.zwischendurch();
        return ergebnis.get();
    }

    const Abholumgebung &m_umgebung;
    std::unique_ptr<kalvero::mail::Pop3Session> m_sitzung; // used on m_faden only
    std::atomic<bool> m_abbrechen = false; // set when the session is left before its end
    std::future<Kopf> m_kopf;
    std::future<QList<std::pair<QByteArray, QFuture<ParsedMail>>>> m_stapel;
    kalvero::SerialExecutor m_faden; // last: ends, running what waits, before the rest goes
};

// The next batches of the messages to fetch: up to stapelNachrichten messages or 8 MB by the
// listed sizes.
class Stapelplan
{
public:
    Stapelplan(const QList<Postfachnachricht> &nachrichten, int stapelNachrichten)
        : m_nachrichten(nachrichten)
        , m_stapelNachrichten(stapelNachrichten)
    { }

    QList<Postfachnachricht> naechster()
    {
        QList<Postfachnachricht> stapel;
        for (qint64 bytes = 0; m_naechste < m_nachrichten.size() && stapel.size() < m_stapelNachrichten
             && bytes < stapelBytes;) {
            stapel.append(m_nachrichten.at(m_naechste++));
            bytes += stapel.last().groesse;
        }
        return stapel;
    }

private:
    const QList<Postfachnachricht> &m_nachrichten;
    const int m_stapelNachrichten;
    qsizetype m_naechste = 0;
};

// Fetches one account's mailbox. The session reads the next batch while a batch is stored; a
// batch is marked for deletion once it is stored, and those deletions go out with the request
// of the batch after the next one (or before QUIT).
void postfachAbholen(const Empfangskonto &konto, const Abholumgebung &umgebung, Abholergebnis &ergebnis)
{
    Postfachsitzung sitzung(konto.pop3, umgebung);
    const Postfachsitzung::Kopf kopf = sitzung.kopf();
    const int anzahl = kopf.postfach.count;
    umgebung.status(QString::number(anzahl) + u"Mails auf dem Server"_s);
    umgebung.status(u"Mails nehmen %1 K Speicherplatz auf dem Server ein"_s.arg(kopf.postfach.octets / 1024));
    if (anzahl == 0) {
        umgebung.status(u"Keine Mails auf dem Server"_s);
        sitzung.ende({});
        return;
    }
    const QList<Postfachnachricht> nachrichten = abzuholen(kopf.groessen, umgebung, ergebnis);
    Stapelplan plan(nachrichten, umgebung.stapelNachrichten);
    kalvero::SerialExecutor ablagefaden; // writes the archive entries while the rows are written
    QList<int> zuLoeschen; // stored, DELE not sent yet
    const auto anfordern = [&](const QList<Postfachnachricht> &stapel) {
        QList<int> nummern;
        for (const Postfachnachricht &nachricht : stapel) {
            umgebung.status(u"Nachricht %1 von %2"_s.arg(nachricht.nummer).arg(anzahl));
            nummern << nachricht.nummer;
        }
        sitzung.holen(std::exchange(zuLoeschen, {}), nummern);
    };
    QList<Postfachnachricht> angefordert = plan.naechster();
    if (!angefordert.isEmpty())
        anfordern(angefordert);
    while (!angefordert.isEmpty()) {
        QList<Abgeholt> stapel;
        const auto angekommen = sitzung.stapel();
        for (qsizetype i = 0; i < angekommen.size(); ++i) {
            const int nummer = angefordert.at(i).nummer;
            stapel.append({ angekommen.at(i).first, angekommen.at(i).second.result(),
                kopf.kennungen.value(nummer - 1), false, nummer });
            gelesen(stapel.last(), umgebung);
            umgebung.zwischendurch();
        }
        doppelteMarkieren(*umgebung.db, konto.adresse, stapel);
        // The session reads the next batch while this one is stored.
        angefordert = plan.naechster();
        if (!angefordert.isEmpty())
            anfordern(angefordert);
        stapelSpeichern(konto, stapel, umgebung, ablagefaden);
        // Marked for deletion only now that they are stored.
        for (const Abgeholt &eintrag : std::as_const(stapel)) {
            zuLoeschen << eintrag.nummer;
            ++(eintrag.doppelt ? ergebnis.doppelt : ergebnis.gespeichert);
        }
    }
    sitzung.ende(zuLoeschen);
}

} // namespace

Abholergebnis emailsAbholen(const QList<Empfangskonto> &konten, const Abholumgebung &umgebung)
{
    Abholergebnis ergebnis;
    for (const Empfangskonto &konto : konten)
        postfachAbholen(konto, umgebung, ergebnis);
    return ergebnis;
}
