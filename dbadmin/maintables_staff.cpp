/*
 * Builds the table descriptions for staff, for the lists a staff record picks from, and for logins
 * with their groups and rights. staffTables() returns the whole list by value and keeps no state;
 * weekHours() supplies a run of columns that is appended to one of the tables. Rights are laid out
 * along two paths: a user name leads through GroupMembers to a group name and on to its
 * GroupAccess rows, or straight to UserAccess rows. Both paths end in a Permission text, which is
 * also the key of Permissions.
 */
#include "dbadmin/catalogbuilders.h"
#include "dbadmin/maintables.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::maintables {

using namespace build;

namespace {

// Gives one floating-point column per weekday, Monday to Sunday, for appending to a table's own
// columns. Only Arbeitsplan is built with it. Personal spells out the same seven columns in the
// middle of its list, so a change to a name or type here does not reach Personal and has to be
// made there as well.
QList<db::ColumnInfo> weekHours()
{
    return { dbl(u"MO"_s), dbl(u"DI"_s), dbl(u"MI"_s), dbl(u"DO"_s), dbl(u"FR"_s), dbl(u"SA"_s),
        dbl(u"SO"_s) };
}

} // namespace

// Staff, the organisation lists a staff member is assigned to, and the users, groups and rights
// of the login.
QList<db::TableInfo> staffTables()
{
    // The keys decide what a table can hold. GroupMembers is keyed by UserName alone, so a user
    // belongs to at most one group, while UserAccess has a generated ID and takes many rights per
    // user. Columns that carry the same value keep the same width: Permission is 50 in
    // GroupAccess, UserAccess and Permissions, and BezeichnungArbeitsplan is 50 like Bezeichnung
    // in Arbeitsplan. Password columns use protectedText instead of text. For Arbeitsplan the
    // QList type is written out because a bare braced list cannot stand on the left of a plus.
    return {
        table(u"Personal"_s, { u"Personalnummer"_s },
            {
                lng(u"Personalnummer"_s),
                text(u"Nachname"_s, 40),
                text(u"Vorname"_s, 40),
                text(u"Adresszeile2"_s, 40),
                text(u"Adresszeile3"_s, 40),
                text(u"Strasse"_s, 40),
                text(u"Hausnummer"_s, 10),
                text(u"Postleitzahl"_s, 6),
                text(u"Ort"_s, 40),
                text(u"Laenderkuerzel"_s, 5),
                text(u"Land"_s, 40),
                yesNo(u"Laenderkennzeichen"_s),
                text(u"Adressanrede"_s, 15),
                text(u"Briefanrede1"_s, 255),
                text(u"AdresseBild"_s, 255),
                text(u"Telefon"_s, 30),
                text(u"Telefax"_s, 50),
                text(u"MobilTelefon"_s, 50),
                text(u"Email"_s, 50),
                dateTime(u"Geburtsdatum"_s),
                text(u"Geschlecht"_s, 20),
                text(u"Familienstand"_s, 25),
                text(u"Abteilung"_s, 40),
                text(u"TelefonDW"_s, 30),
                text(u"Taetigkeit"_s, 50),
                text(u"Betriebsstaette"_s, 50),
                text(u"Arbeitsgruppe"_s, 40),
                lng(u"PersonalnummerVG"_s),
                text(u"Schreibzeichen"_s, 50),
                text(u"Unterzeichner"_s, 50),
                dateTime(u"Eintrittsdatum"_s),
                dateTime(u"Austrittsdatum"_s),
                text(u"BenutzerkuerzelAccess"_s, 20),
                protectedText(u"Passwort"_s),
                yesNo(u"Urlaubsanspruch"_s),
                lng(u"Farbe"_s),
                lng(u"Shape"_s),
                dbl(u"MO"_s),
                dbl(u"DI"_s),
                dbl(u"MI"_s),
                dbl(u"DO"_s),
                dbl(u"FR"_s),
                dbl(u"SA"_s),
                dbl(u"SO"_s),
                dateTime(u"Kind1"_s),
                dateTime(u"Kind2"_s),
                dateTime(u"Kind3"_s),
                dateTime(u"Kind4"_s),
                dateTime(u"Kind5"_s),
                text(u"BezeichnungArbeitsplan"_s, 50),
                lng(u"Ressource"_s),
                text(u"EmailFirma"_s, 50),
                dbl(u"UrlaubsanspruchTage"_s),
                currency(u"kmSatz"_s),
                currency(u"Stundensatz"_s),
                currency(u"StundensatzIntern"_s),
                richText(u"Bemerkungen"_s),
                text(u"LoginName"_s, 50),
                text(u"FullName"_s, 50),
                protectedText(u"Password"_s),
                dateTime(u"LastAccess"_s),
                yesNo(u"Enabled"_s),
                dateTime(u"CreatedDate"_s),
                dateTime(u"LastAccTime"_s),
                dateTime(u"CreatedTime"_s),
                lng(u"AccessCount"_s),
                text(u"KontoName"_s, 50),
                text(u"EmailAbsenderName"_s, 75),
                text(u"EmailAbsenderOrganisation"_s, 75),
                text(u"EmailAbsenderAdresse"_s, 75),
                text(u"EmailBenutzerKonto"_s, 75),
                protectedText(u"EmailBenutzerPasswort"_s),
                text(u"EmailPosteingangsserver"_s, 50),
                text(u"EmaiPostausgangsserver"_s, 50),
                text(u"EmailBenutzerKontoSMTP"_s, 75),
                protectedText(u"EmailBenutzerPasswortSMTP"_s),
                yesNo(u"EmailAuthent"_s),
                lng(u"EmailPopPort"_s),
                lng(u"EmailSMTPPort"_s),
                richText(u"EmailSignatur"_s),
                yesNo(u"beiEmailEmpfangmiteinbeziehen"_s),
                yesNo(u"Emailpool"_s),
                text(u"Briefanrede2"_s, 40),
                text(u"Sprache"_s, 50),
                yesNo(u"EmailPOPSSL"_s),
                yesNo(u"EmailSMTPSSL"_s),
                richText(u"GrussMA"_s),
            }),
        table(u"Abteilungen"_s, { u"Abteilung"_s }, { text(u"Abteilung"_s, 50) }),
        table(u"Arbeitsgruppen"_s, { u"Arbeitsgruppe"_s }, { text(u"Arbeitsgruppe"_s, 40) }),
        table(u"Betriebsstaetten"_s, { u"Betriebsstaette"_s }, { text(u"Betriebsstaette"_s, 50) }),
        table(u"Arbeitsplan"_s, { u"Bezeichnung"_s },
            QList<db::ColumnInfo> { text(u"Bezeichnung"_s, 50) } + weekHours()),
        table(u"Groups"_s, { u"GroupID"_s },
            { autoNumber(u"GroupID"_s), text(u"GroupName"_s, 50), text(u"Description"_s, 50) }),
        table(u"GroupMembers"_s, { u"UserName"_s }, { text(u"UserName"_s, 50), text(u"GroupName"_s, 50) }),
        // A group holds one row per right, so the right is part of the key.
        table(u"GroupAccess"_s, { u"GroupName"_s, u"Permission"_s },
            { text(u"GroupName"_s, 50), text(u"Permission"_s, 50) }),
        table(u"UserAccess"_s, { u"ID"_s },
            { autoNumber(u"ID"_s), text(u"UserName"_s, 50), text(u"Permission"_s, 50) }),
        table(u"Permissions"_s, { u"Permission"_s },
            { text(u"Permission"_s, 50), memo(u"Items"_s), lng(u"Action"_s), text(u"FormName"_s, 50) }),
    };
}

} // namespace kalvero::schema::maintables
