/*
 * Keeps the staff table supplied with the adviser's row and an Administrator row. checkmitarbeiter
 * counts the rows first, then creates the adviser from sysdat or renames the placeholder, fills in
 * the mail sender and finally adds a missing Administrator. Both new rows get their login columns
 * from loginSetzen. Renaming goes by SQL past the open dataset, which therefore has to be read
 * again afterwards.
 */
#include "core/upkeep/checkmitarbeiter.h"

#include "core/datamodule/dm2.h"
#include "platform/app/installationsettings.h"
#include "platform/crypto/passwordhash.h"

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The surname of the settings row the program ships with.
const QString platzhalterNachname = u"Mustermann"_s;

// Anna Berg becomes "Anna.Berg", and an empty first name leaves the dot: ".Mustermann".
// beraterNamenFolgen uses the same function to recognise an unchanged login, so with a new format
// the existing logins would look as if they had been edited by hand.
QString loginname(const Beratername &name)
{
    return name.vorname + u'.' + name.nachname;
}

// Generated passwords are this long; the user changes them at the first login.
constexpr int passwortlaenge = 16;

// The login columns that both rows fill the same way.
void loginSetzen(Dataset &personal, const QString &vorname, const QString &nachname, const QString &passwort,
    const QDateTime &jetzt)
{
    // Only sets values: the caller has to call append() before and post() after.
    personal.setValue(u"Nachname"_s, nachname);
    personal.setValue(u"Vorname"_s, vorname);
    personal.setValue(u"Schreibzeichen"_s, schreibzeichen(vorname, nachname));
    // The two date columns get midnight of the day, while CreatedTime keeps the time of day as
    // well.
    personal.setValue(u"Eintrittsdatum"_s, QDateTime(jetzt.date(), QTime(0, 0)));
    personal.setValue(u"CreatedDate"_s, QDateTime(jetzt.date(), QTime(0, 0)));
    personal.setValue(u"CreatedTime"_s, jetzt);
    personal.setValue(u"FullName"_s, loginname({ vorname, nachname }));
    personal.setValue(u"LoginName"_s, loginname({ vorname, nachname }));
    personal.setValue(u"Password"_s, kalvero::hashPassword(passwort));
}

void beraterAnlegen(Dataset &personal, Dataset &sysdat, const QString &passwort, const QDateTime &jetzt)
{
    // Reads from the current row of sysdat, which checkmitarbeiter has moved to the first one.
    const auto text = [&](const QString &feld) { return sysdat.value(feld).toString(); };
    personal.append();
    personal.setValue(u"Personalnummer"_s, personalnummerBerater);
    loginSetzen(personal, text(u"FBVorname"_s), text(u"FBNachname"_s), passwort, jetzt);
    personal.setValue(u"Strasse"_s, sysdat.value(u"FBStrasse"_s));
    personal.setValue(u"Postleitzahl"_s, sysdat.value(u"FBPLZ"_s));
    personal.setValue(u"Ort"_s, sysdat.value(u"FBOrt"_s));
    personal.setValue(u"Enabled"_s, true);
    personal.setValue(u"Email"_s, sysdat.value(u"FBEmail"_s));
    personal.setValue(u"EmailFirma"_s, sysdat.value(u"FBEmail"_s));
    // The mail passwords stay in the protected form in which sysdat keeps them.
    for (const QString &feld :
        { u"EmailAbsenderName"_s, u"EmailAbsenderOrganisation"_s, u"EmailAbsenderAdresse"_s,
            u"EmailAuthent"_s, u"EmailBenutzerKonto"_s, u"EmailBenutzerPasswort"_s,
            u"EmailPosteingangsserver"_s, u"EmaiPostausgangsserver"_s, u"EmailBenutzerKontoSMTP"_s,
            u"EmailBenutzerPasswortSMTP"_s, u"EmailSMTPPort"_s, u"EmailPopPort"_s })
        personal.setValue(feld, sysdat.value(feld));
    personal.setValue(u"beiEmailEmpfangmiteinbeziehen"_s, true);
    personal.post();
}

void administratorAnlegen(TDM2 &dm, const QString &passwort, bool freigeben, const QDateTime &jetzt)
{
    kalvero::db::Connection &db = *dm.ADOConnection1;
    // The renamed row may still hold 9999; the new one then takes the next number above all.
    const bool frei = db.scalar(u"SELECT COUNT(*) FROM Personal WHERE Personalnummer = :nr"_s,
                            { { u"nr"_s, personalnummerAdministrator } })
                          .toInt()
        == 0;
    // If 9999 is taken and is the highest number, the new row gets 10000; if 12000 is the highest,
    // it gets 12001.
    const int nummer = frei ? personalnummerAdministrator
                            : db.scalar(u"SELECT MAX(Personalnummer) FROM Personal"_s).toInt() + 1;
    Dataset &personal = *dm.tableMitarbeiter;
    personal.append();
    personal.setValue(u"Personalnummer"_s, nummer);
    // This gives the login "Admin.Administrator" and the sign "AA". The surname is what
    // checkmitarbeiter later searches for, so changing it here would add another row at the next
    // run.
    loginSetzen(personal, u"Admin"_s, u"Administrator"_s, passwort, jetzt);
    personal.setValue(u"Enabled"_s, freigeben);
    personal.post();
}

} // namespace

// With no first name and "Mustermann" as the old name and Anna Berg as the new one, the sign goes
// from "M" to "AB" and the login from ".Mustermann" to "Anna.Berg"; a login changed to "chef"
// would stay. In the WHERE clause COALESCE makes a NULL name equal to an empty one, so a row
// without a first name is still found.
void beraterNamenFolgen(kalvero::db::Connection &db, const Beratername &bisher, const Beratername &neu)
{
    // A surname made of spaces counts as empty, but trimming serves this test alone: the name is
    // stored as entered.
    if (neu.nachname.trimmed().isEmpty()
        || (neu.vorname == bisher.vorname && neu.nachname == bisher.nachname))
        return;
    // Each column changes only where it still holds what the old name made of it.
    db.exec(u"UPDATE Personal SET"
            " Schreibzeichen = CASE WHEN Schreibzeichen = :altzeichen THEN :zeichen ELSE Schreibzeichen END,"
            " FullName = CASE WHEN FullName = :altlogin THEN :login ELSE FullName END,"
            " LoginName = CASE WHEN LoginName = :altlogin THEN :login ELSE LoginName END,"
            " Vorname = :vorname, Nachname = :nachname"
            " WHERE Personalnummer = :nummer AND COALESCE(Vorname, '') = COALESCE(:altvorname, '')"
            " AND COALESCE(Nachname, '') = COALESCE(:altnachname, '')"_s,
        { { u"altzeichen"_s, schreibzeichen(bisher.vorname, bisher.nachname) },
            { u"zeichen"_s, schreibzeichen(neu.vorname, neu.nachname) }, { u"altlogin"_s, loginname(bisher) },
            { u"login"_s, loginname(neu) }, { u"vorname"_s, neu.vorname }, { u"nachname"_s, neu.nachname },
            { u"nummer"_s, personalnummerBerater }, { u"altvorname"_s, bisher.vorname },
            { u"altnachname"_s, bisher.nachname } });
}

Anfangspasswoerter anfangspasswoerter(const QString &programmpfad)
{
    kalvero::InstallationSettings installation(programmpfad);
    // The values are assigned by position, so their order must match the fields of
    // Anfangspasswoerter, or the two logins would swap passwords.
    return { installation.secret(u"PasswortBerater"_s, passwortlaenge),
        installation.secret(u"PasswortAdministrator"_s, passwortlaenge) };
}

QString schreibzeichen(const QString &vorname, const QString &nachname)
{
    // An empty name adds nothing, so the sign may be a single letter or empty.
    return vorname.left(1) + nachname.left(1);
}

void checkmitarbeiter(TDM2 &dm, const Anfangspasswoerter &passwoerter, const QDateTime &jetzt)
{
    kalvero::db::Connection &db = *dm.ADOConnection1;
    // Has to be counted before the adviser's row is added; afterwards the table is never empty and
    // a new installation would get a disabled Administrator.
    const bool neueInstallation = db.scalar(u"SELECT COUNT(*) FROM Personal"_s).toInt() == 0;
    Dataset &personal = *dm.tableMitarbeiter;
    Dataset &sysdat = *dm.tablesysdat;
    if (!personal.active())
        personal.open();
    if (!sysdat.active())
        sysdat.open();
    sysdat.first();

    // A successful locate also moves the dataset to the adviser's row, which the name comparison
    // and the mail sender below read from.
    if (!personal.locate(u"Personalnummer"_s, personalnummerBerater)) {
        beraterAnlegen(personal, sysdat, passwoerter.berater, jetzt);
    } else if (personal.value(u"Nachname"_s).toString() == platzhalterNachname && !sysdat.isEmpty()) {
        // Made at the first connect from the shipped settings row, before the adviser entered
        // a name ("Mustermann" with no first name): it takes the name now entered.
        beraterNamenFolgen(db,
            { personal.value(u"Vorname"_s).toString(), personal.value(u"Nachname"_s).toString() },
            { sysdat.value(u"FBVorname"_s).toString(), sysdat.value(u"FBNachname"_s).toString() });
        // The UPDATE bypassed the dataset, so its rows are read again and the adviser's row is
        // looked up anew for the mail sender step.
        personal.requery();
        personal.locate(u"Personalnummer"_s, personalnummerBerater);
    }

    // Only NULL counts as not set: any stored number, even 0, is kept. Without a settings row
    // there is nothing to edit.
    if (!sysdat.isEmpty() && sysdat.field(u"PersonalnummerMailversand"_s).isNull()) {
        sysdat.edit();
        sysdat.setValue(u"PersonalnummerMailversand"_s, personal.value(u"Personalnummer"_s));
        sysdat.post();
    }

    // Both sides are folded by the database, so "ADMINISTRATOR" matches too. Only the surname
    // counts, whatever the first name or login.
    const bool administratorDa = db.scalar(u"SELECT COUNT(*) FROM Personal WHERE %1 = %2"_s.arg(
                                               db.fold(u"Nachname"_s), db.fold(u"'Administrator'"_s)))
                                     .toInt()
        > 0;
    if (!administratorDa)
        administratorAnlegen(dm, passwoerter.administrator, neueInstallation, jetzt);
    // An open user list would otherwise still show the rows from before these changes; a closed
    // one is left closed.
    if (dm.ADOUsers->active())
        dm.ADOUsers->requery();
}
