/*
 * Holds the editor's decisions that need no window: which account sends, how addresses are joined,
 * how archive copies are named and what the Email row contains. For an archive copy,
 * archivkopieOrdner() gives the folder, archivkopieName() the wished name and freierKopiename() a
 * variant not yet taken there. The functions share no state; the account and the row go through
 * the database, the free name through the file system.
 */
#include "mail/mailregeln.h"

#include "core/staff/mailkontotest.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

Versandkonto versandkontoLaden(
    const std::shared_ptr<kalvero::db::Connection> &db, const QString &programmpfad)
{
    const QVariant nummer = db->scalar(u"SELECT PersonalnummerMailversand FROM sysdat"_s);
    auto personal = std::make_unique<kalvero::db::QueryDataset>(db);
    personal->setSql(u"SELECT * FROM Personal WHERE Personalnummer = :nummer"_s);
    // A missing number is searched as -1, so an unset option ends in the same error as a number
    // without a staff row.
    personal->setParam(u"nummer"_s, nummer.isNull() ? QVariant(-1) : nummer);
    personal->open();
    if (personal->isEmpty())
        throw kalvero::Error(u"Für den Mailversand ist kein Mitarbeiter eingetragen (Programmoptionen)."_s);
    QString passwort;
    // Whatever std::exception the decryption raises becomes one message telling the user what to
    // do; no account is returned without a readable password.
    try {
        passwort = kalvero::Protector::instance().unprotect(
            personal->value(u"EmailBenutzerPasswortSMTP"_s).toString());
    } catch (const std::exception &) {
        throw kalvero::Error(
            u"Das Kennwort des Postausgangsservers kann auf diesem Arbeitsplatz nicht gelesen "
            "werden; bitte im Mitarbeiterfenster neu eingeben."_s);
    }
    Versandkonto konto;
    konto.personalnummer = personal->value(u"Personalnummer"_s).toInt();
    konto.farbe = personal->value(u"Farbe"_s).toInt();
    konto.schreibzeichen = personal->value(u"Schreibzeichen"_s).toString();
    konto.absenderName = personal->value(u"EmailAbsenderName"_s).toString();
    konto.absenderAdresse = personal->value(u"EmailAbsenderAdresse"_s).toString().trimmed();
    konto.smtp = smtpKonto(*personal, passwort, programmpfad);
    return konto;
}

QString adresseEinfuegen(const QString &feld, const QString &adresse)
{
    if (feld.size() > 7)
        return feld + u"; "_s + adresse;
    return adresse;
}

QStringList prioritaeten()
{
    // The order carries the meaning: level = index + 1, so the row's default priority 3 is
    // "Normal" at index 2.
    return { u"Highest"_s, u"High"_s, u"Normal"_s, u"Low"_s, u"Lowest"_s };
}

QString archivkopieName(const QDateTime &zeitpunkt, const QString &betreff)
{
    static const QRegularExpression verboten(u"[.:/,\\\\|*\"?<>\\t]"_s);
    QString name = zeitpunkt.toString(u"yyyyMMdd-HHmmss"_s) + u'_' + betreff.left(200);
    // The characters are removed before ".eml" is added, or its dot would go too. The subject "AW:
    // Plan 3/4" ends up as "AW Plan 34". As the cut to 200 comes first, removed characters are not
    // made up for by later ones.
    name.remove(verboten);
    return name + u".eml"_s;
}

QString freierKopiename(const QString &ordner, const QString &name)
{
    const QString stamm = QFileInfo(name).completeBaseName();
    const auto belegt = [&](const QString &kandidat) {
        // The folder is joined directly and must end with a slash. Both endings are tested because
        // a copy may exist under either one.
        const QString basis = ordner + QFileInfo(kandidat).completeBaseName();
        return QFileInfo::exists(basis + u".eml"_s) || QFileInfo::exists(basis + u".enc"_s);
    };
    QString kandidat = name;
    // Each candidate is built from the original stem, not from the previous candidate: with
    // "a.eml" and "a (2).enc" present, "a.eml" becomes "a (3).eml", not "a (2) (3).eml".
    for (int nummer = 2; belegt(kandidat); ++nummer)
        kandidat = u"%1 (%2).eml"_s.arg(stamm).arg(nummer);
    return kandidat;
}

QString archivkopieOrdner(const QString &archivpfad, const QString &archivreferenz)
{
    return archivpfad + (archivreferenz.isEmpty() ? u"00000000"_s : archivreferenz) + u'/';
}

void emailzeileSchreiben(kalvero::db::Connection &db, const Emailzeile &zeile)
{
    // Short columns get cut texts, so a long recipient list is kept only up to 50 characters,
    // while body and message go in whole. The time is null unless the row is marked sent;
    // archiviert and msg are null whenever their text is empty, whatever gesendet says.
    db.exec(
        u"INSERT INTO Email (Schreibzeichen, PersNo, PersColor, EmailFrom, EmailFromName, EmailTo, "
        "EmailCC, EmailBCC, Kundennummer, EmailBetreff, EmailBody, Gesendete, EmailBest, EmailPriority, "
        "gesendetUhrzeit, archiviert, MSG) VALUES (:schreibzeichen, :persno, :farbe, :von, :vonname, :an, "
        ":cc, :bcc, :kundennummer, :betreff, :text, :gesendet, :best, :prioritaet, :uhrzeit, :archiviert, "
        ":msg)"_s,
        {
            { u"schreibzeichen"_s, zeile.konto.schreibzeichen.left(20) },
            { u"persno"_s, zeile.konto.personalnummer },
            { u"farbe"_s, zeile.konto.farbe },
            { u"von"_s, zeile.von.left(50) },
            { u"vonname"_s, zeile.vonName.left(50) },
            { u"an"_s, zeile.an.left(50) },
            { u"cc"_s, zeile.cc.left(50) },
            { u"bcc"_s, zeile.bcc.left(50) },
            { u"kundennummer"_s, zeile.kundennummer.left(13) },
            { u"betreff"_s, zeile.betreff.left(255) },
            { u"text"_s, zeile.text },
            { u"gesendet"_s, zeile.gesendet },
            { u"best"_s, zeile.empfangsbestaetigung },
            { u"prioritaet"_s, zeile.prioritaet },
            { u"uhrzeit"_s,
                zeile.gesendet ? QVariant(zeile.gesendetUhrzeit)
                               : QVariant(QMetaType(QMetaType::QDateTime)) },
            { u"archiviert"_s,
                zeile.archiviert.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                           : QVariant(zeile.archiviert.left(250)) },
            { u"msg"_s,
                zeile.nachricht.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                          : QVariant(zeile.nachricht) },
        });
}

QString verteilerzeileAnfuegen(const QString &liste, const QString &adresse)
{
    QString neu = liste;
    if (!neu.isEmpty() && !neu.endsWith(u'\n'))
        neu += u"\r\n"_s;
    return neu + adresse.trimmed() + u";\r\n"_s;
}
