#include "mail/zentraleablage.h"

#include "platform/app/installationsettings.h"
#include "platform/db/sqlcipherfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using kalvero::db::SqlCipherFile;

namespace {

const QString ablageZeilenende = u"\r\n"_s;

const QString ablageTabelleAnlegen
    = u"CREATE TABLE IF NOT EXISTS ABLAGE (ID INTEGER PRIMARY KEY, DATUM DATETIME NOT NULL, "
      "ART NVARCHAR(20), EMAILKONTO NVARCHAR(75), BETREFF NVARCHAR(255), "
      "DOKUMENTTEXT TEXT, DOKUMENT BLOB, MESSAGEID NVARCHAR(250), "
      "ANLAGEN NVARCHAR(250), VERMERK NVARCHAR(250))"_s;

void ablageAdressblock(
    QString &text, const QString &marke, const QList<std::pair<QString, QString>> &adressen)
{
    if (adressen.isEmpty())
        return;
    text += marke + ablageZeilenende;
    for (const auto &[adresse, name] : adressen)
        text += adresse + u' ' + name + ablageZeilenende;
}

QString ablageAnlagenliste(const QStringList &anlagen)
{
    QString liste;
    for (const QString &name : anlagen)
        liste += name + ablageZeilenende;
    return liste;
}

// Another workstation may make the month's file at the same moment: the table is made only if
// missing, and the file is removed only when this call made it and could not give it its table
// (a file without it would fail every later mail of the month), never one that may hold mails.
void ablageAnlegen(const QString &datei, const QString &passwort)
{
    std::optional<SqlCipherFile> neu;
    try {
        neu.emplace(datei, passwort, SqlCipherFile::Mode::Create);
    } catch (...) {
        if (QFileInfo::exists(datei))
            return;
        throw;
    }
    try {
        neu->exec(ablageTabelleAnlegen);
    } catch (...) {
        neu.reset();
        QFile::remove(datei);
        throw;
    }
}

} // namespace

QString ablagedateiname(const QString &ablagedbpfad, const QDate &tag)
{
    return ablagedbpfad + tag.toString(u"yyyyMM"_s) + u".dbs"_s;
}

QString ablagezeit(const QDateTime &zeitpunkt)
{
    return zeitpunkt.toString(u"dd.MM.yyyy hh:mm:ss"_s);
}

QString dokumenttext(const QString &Art, const Ablagemail &msg, const QDateTime &jetzt)
{
    QString text = u"{DATETIME} "_s + ablagezeit(Art == u"Eingang"_s ? msg.datum : jetzt) + ablageZeilenende;
    text += u"{FROM}"_s + ablageZeilenende + msg.absenderAdresse + u' ' + msg.absenderName + u' '
        + msg.absenderOrganisation + ablageZeilenende;
    ablageAdressblock(text, u"{RECIPIENTS}"_s, msg.empfaenger);
    ablageAdressblock(text, u"{CC}"_s, msg.kopieempfaenger);
    text += u"{SUBJECT}"_s + ablageZeilenende + msg.betreff + ablageZeilenende;
    text += u"{BODY}"_s + ablageZeilenende + msg.text + ablageZeilenende;
    if (!msg.anlagen.isEmpty())
        text += u"{Attachments}"_s + ablageZeilenende + ablageAnlagenliste(msg.anlagen) + ablageZeilenende;
    return text;
}

QString ablagepasswortEinstellung()
{
    return u"ArchivPasswort"_s;
}

QString ablagepasswort(const QString &programmpfad)
{
    return kalvero::InstallationSettings(programmpfad).secret(ablagepasswortEinstellung(), 32);
}

Ablagestapel::Ablagestapel(const QString &ablagedbpfad, const QString &passwort, const QDateTime &jetzt)
    : m_jetzt(jetzt)
{
    const QString datei = ablagedateiname(ablagedbpfad, jetzt.date());
    if (!QFileInfo::exists(datei))
        ablageAnlegen(datei, passwort);
    m_ablage = std::make_unique<SqlCipherFile>(datei, passwort, SqlCipherFile::Mode::ReadWrite);
    m_ablage->exec(ablageTabelleAnlegen);
    // A batch of several MB stays in memory until its commit: pages spilled before it would
    // cost a sync of the journal each.
    m_ablage->exec(u"PRAGMA cache_size = -65536"_s);
    m_ablage->exec(u"BEGIN IMMEDIATE"_s);
}

Ablagestapel::~Ablagestapel()
{
    if (!m_abgeschlossen) {
        try {
            m_ablage->exec(u"ROLLBACK"_s);
        } catch (const std::exception &) {
            // Closing the file drops the open transaction all the same.
        }
    }
}

void Ablagestapel::hinzufuegen(
    const QString &Art, const QString &Emailkonto, const Ablagemail &msg, const QByteArray &dokument)
{
    m_ablage->exec(u"INSERT INTO ABLAGE (DATUM, ART, EMAILKONTO, BETREFF, MESSAGEID, ANLAGEN, DOKUMENTTEXT, "
                   "DOKUMENT) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
        { m_jetzt.toString(u"yyyy-MM-dd HH:mm:ss"_s), Art, Emailkonto, msg.betreff, msg.messageId,
            msg.anlagen.isEmpty() ? QVariant() : QVariant(ablageAnlagenliste(msg.anlagen)),
            dokumenttext(Art, msg, m_jetzt), dokument });
}

void Ablagestapel::abschliessen()
{
    m_ablage->exec(u"COMMIT"_s);
    m_abgeschlossen = true;
}

void ZentraleAblageADD(const QString &ablagedbpfad, const QString &passwort, const QString &Art,
    const QString &Emailkonto, const Ablagemail &msg, const QString &Dateiname, const QDateTime &jetzt)
{
    QFile nachricht(Dateiname);
    if (!nachricht.exists()) {
        // The month's file is made all the same, as for every call.
        Ablagestapel(ablagedbpfad, passwort, jetzt).abschliessen();
        return;
    }
    if (!nachricht.open(QIODevice::ReadOnly))
        throw kalvero::Error(
            u"Die Datei %1 kann nicht gelesen werden: %2"_s.arg(Dateiname, nachricht.errorString()));
    Ablagestapel stapel(ablagedbpfad, passwort, jetzt);
    stapel.hinzufuegen(Art, Emailkonto, msg, nachricht.readAll());
    stapel.abschliessen();
}
