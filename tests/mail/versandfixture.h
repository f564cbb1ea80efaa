/*
 * Sets up what a test needs to send a mail: a main database with account and contact rows, a
 * folder tree with its settings, and the Versandumgebung and Versandkonto built from them. The
 * constructor writes rows and settings first and loads the account last, through
 * versandkontoLaden. Afterwards a test can take a draft from entwurf and look at the outcome
 * through emailzeilen, kopien and status.
 */
#pragma once

#include "../core/hauptdatenbank.h"
#include "core/common/messagesink.h"
#include "core/staff/mailkontotest.h"
#include "mail/mailversand.h"
#include "mailpeers.h"
#include "platform/app/installationsettings.h"
#include "platform/crypto/protector.h"

#include <QDir>
#include <QtTest>

namespace mailtest {

using namespace Qt::StringLiterals;
using kalvero::test::SmtpPeer;

inline const QString versandBenutzer = u"ina@example.de"_s;
inline const QString versandPasswort = u"Sonne-42"_s;
inline const QDateTime versandZeit(QDate(2026, 12, 17), QTime(9, 30, 5));

// A main database with the sending account, a contact, and the folders of one installation.
struct Versandfixture
{
    // The password is a parameter, so a test can store one that differs from versandPasswort.
    Versandfixture(bool postgres, int port, const QString &zertifikat, const QString &passwort,
        SmtpPeer::Art art = SmtpPeer::Art::StartTls)
        : db(neueHauptdatenbank(postgres))
        , ordner(kalvero::test::freshDir(u"versand"_s) + u'/')
    {
        // Has to name the same number as the Personal row inserted next.
        db->exec(u"UPDATE sysdat SET PersonalnummerMailversand = 7"_s);
        db->exec(u"INSERT INTO Personal (Personalnummer, Nachname, Farbe, Schreibzeichen, EmailAbsenderName, "
                 "EmailAbsenderAdresse, EmaiPostausgangsserver, EmailSMTPPort, EmailSMTPSSL, EmailAuthent, "
                 "EmailBenutzerKontoSMTP, EmailBenutzerPasswortSMTP) VALUES (7, 'Brandt', 255, 'IB', 'Ina "
                 "Brandt', "
                 ":konto, '127.0.0.1', :port, :ssl, TRUE, :konto, :pw)"_s,
            { { u"konto"_s, versandBenutzer }, { u"port"_s, art == SmtpPeer::Art::Implizit ? 465 : port },
                { u"ssl"_s, art != SmtpPeer::Art::Klartext },
                { u"pw"_s, kalvero::Protector::instance().protect(passwort) } });
        db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, ArchivReferenz) VALUES (1234, 'Roth', 'Eva', "
            "'Roth_Eva_1234')"_s);
        kalvero::InstallationSettings einstellungen(ordner);
        einstellungen.setValue(mailzertifikateEinstellung(), zertifikat);
        einstellungen.setValue(u"AESKey"_s, u"0123456789abcdef"_s);
        QDir().mkpath(ordner + u"archive"_s);
        QDir().mkpath(ordner + u"AblageDB"_s);
        QDir().mkpath(ordner + u"arbeit"_s);
        umgebung.db = db;
        // Paths are joined as plain strings, so each folder keeps its trailing slash.
        umgebung.programmpfad = ordner;
        umgebung.archivpfad = ordner + u"archive/"_s;
        umgebung.ablagedbpfad = ordner + u"AblageDB/"_s;
        umgebung.arbeitsordner = ordner + u"arbeit/"_s;
        // The lambda holds this, so the fixture must stay where it was built; a copy would still
        // report into the first object's list.
        umgebung.status = [this](const QString &text) { status << text; };
        konto = versandkontoLaden(db, ordner);
        // The implicit-TLS row reaches the peer on its own port; the account said 465.
        konto.smtp.port = port;
    }

    Mailentwurf entwurf() const
    {
        Mailentwurf e;
        e.vonName = u"Ina Brandt"_s;
        e.vonAdresse = versandBenutzer;
        e.an = u"kunde@example.de"_s;
        e.betreff = u"Ihr Vertrag"_s;
        e.klartext = u"Guten Tag"_s;
        e.html = u"<p>Guten Tag</p>"_s;
        // Matches the Referenz of the stamm row above, whose ArchivReferenz names the folder that
        // kopien lists.
        e.kundennummer = u"1234"_s;
        return e;
    }

    int emailzeilen(bool gesendet) const
    {
        return db->scalar(u"SELECT COUNT(*) FROM Email WHERE Gesendete = :g"_s, { { u"g"_s, gesendet } })
            .toInt();
    }

    // The constructor does not create the contact's folder. As long as it is missing, the list is
    // simply empty.
    QStringList kopien() const
    {
        return QDir(umgebung.archivpfad + u"Roth_Eva_1234"_s).entryList(QDir::Files, QDir::Name);
    }

    std::shared_ptr<kalvero::db::Connection> db;
    QString ordner;
    Versandumgebung umgebung;
    Versandkonto konto;
    QStringList status;
    RecordingMessageSink meldungen;
};

} // namespace mailtest
