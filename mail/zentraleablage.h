#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

// The monthly mail archive: one encrypted SQLite file per calendar month in the
// folder AblageDB/ of the file store, to which every sent and fetched mail is
// appended whole. The program writes it only; it never reads, changes or deletes rows.

// What the archive keeps of a message besides its bytes.
struct Ablagemail
{
    QDateTime datum; // the message's own date (shown for received mails)
    QString absenderAdresse;
    QString absenderName;
    QString absenderOrganisation;
    QList<std::pair<QString, QString>> empfaenger; // address, name
    QList<std::pair<QString, QString>> kopieempfaenger; // address, name
    QString betreff;
    QString text; // the body of a single-part message; empty for a multipart one
    QStringList anlagen; // file names of the attachments; unnamed ones left out
    QString messageId;
};

// The month's file: <ablagedbpfad>YYYYMM.dbs for the day of archiving.
QString ablagedateiname(const QString &ablagedbpfad, const QDate &tag);

// The searchable text block of a row, every line ending in CR LF. Art is "Ausgang" (the
// stamp is jetzt) or "Eingang" (the stamp is the message's own date).
QString dokumenttext(const QString &Art, const Ablagemail &msg, const QDateTime &jetzt);

// The date and time as the archive's text blocks show them ("31.12.2026 23:59:00").
QString ablagezeit(const QDateTime &zeitpunkt);

// The installation setting that holds the archive password, and its value (made at random
// at first use, so that no two installations share one).
QString ablagepasswortEinstellung();
QString ablagepasswort(const QString &programmpfad);

// Appends one row for the message to the month's file, creating the file with its empty
// table first when it does not exist. A missing message file writes nothing. Throws
// kalvero::Error (missing or read-only folder, wrong password, damaged file).
void ZentraleAblageADD(const QString &ablagedbpfad, const QString &passwort, const QString &Art,
    const QString &Emailkonto, const Ablagemail &msg, const QString &Dateiname, const QDateTime &jetzt);

namespace kalvero::db {
class SqlCipherFile;
}

// Appends several messages to the month's file in one transaction: nothing is stored unless
// abschliessen() commits, so a fetch stores a batch of received mails with one disk sync.
// Every call throws kalvero::Error as ZentraleAblageADD does.
class Ablagestapel
{
public:
    Ablagestapel(const QString &ablagedbpfad, const QString &passwort, const QDateTime &jetzt);
    ~Ablagestapel();
    Ablagestapel(const Ablagestapel &) = delete;
    Ablagestapel &operator=(const Ablagestapel &) = delete;

    void hinzufuegen(const QString &Art, const QString &Emailkonto, const Ablagemail &msg, const QByteArray &dokument);
    void abschliessen();

private:
    QDateTime m_jetzt;
    std::unique_ptr<kalvero::db::SqlCipherFile> m_ablage;
    bool m_abgeschlossen = false;
};
