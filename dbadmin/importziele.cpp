/*
 * Defines which contact columns a file column can feed in the import and keeps such an assignment
 * in a text file. The target texts tie it together: the drop-down offers them, a mapping file
 * stores them one per line, importziel() turns them back into targets and schreibrang() sorts
 * targets for writing a row. They stand in two lists, zielliste() in drop-down order and
 * schreibfolge() in writing order, so a target that is added or renamed must change in both. A
 * loaded mapping passes from feldzuweisungLesen() to feldzuweisungAnwenden(), which fits its lines
 * to the grid.
 */
#include "dbadmin/importziele.h"

#include "platform/app/error.h"
#include "platform/sheet/sheetfile.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace importzieleintern {

QList<Importziel> zielliste()
{
    using A = Importart;
    // The text is the key and often differs from the column, as "EMail" does from Email; renaming
    // a text leaves saved mappings with a line that matches no target. For Ganzzahl the length is
    // a limit, not a cut: the import refuses an eleven-digit "Referenz" instead of shortening it
    // to another contact's key.
    QList<Importziel> ziele {
        { u"Referenz"_s, u"Referenz"_s, 10, A::Ganzzahl },
        { u"Kundennummer"_s, u"Kundennummer"_s, 20, A::Text },
        { u"Adressanrede"_s, u"Anrede"_s, 15, A::Text },
        { u"Titel"_s, u"Titel"_s, 20, A::Text },
        { u"Nachname"_s, u"Nachname"_s, 40, A::Text },
        { u"Vorname"_s, u"Vorname"_s, 40, A::Text },
        { u"Nachname, Vorname"_s, u"Nachname"_s, 0, A::NameKomma },
        { u"Namenzeile2"_s, u"Namenzeile2"_s, 40, A::Text },
        { u"Namenzeile3"_s, u"Namenzeile3"_s, 40, A::Text },
        { u"Straße"_s, u"StrasseHausNr"_s, 40, A::Text },
        { u"Hausnummer"_s, u"StrasseHausNr"_s, 40, A::Hausnummer },
        { u"Postleitzahl"_s, u"PLZ"_s, 6, A::Text },
        { u"Ort"_s, u"Ort"_s, 40, A::Text },
        { u"Länderkürzel"_s, u"Laenderkuerzel"_s, 5, A::Text },
        { u"Land"_s, u"Land"_s, 40, A::Text },
        { u"Geburtsdatum"_s, u"Geburtsdatum"_s, 25, A::Datum },
        { u"TelefonPrivat"_s, u"TelefonPrivat"_s, 25, A::Text },
        { u"TelefonGeschaeft"_s, u"TelefonGeschaeftlich"_s, 50, A::Text },
        { u"TelefaxNummer"_s, u"Telefax"_s, 25, A::Text },
        { u"MobilTelefon"_s, u"TelefonMobil"_s, 25, A::Text },
        { u"EMail"_s, u"Email"_s, 50, A::Text },
        { u"Internet"_s, u"Internet"_s, 50, A::Text },
        { u"Kontaktgruppe"_s, u"KDGROUP"_s, 25, A::Kontaktgruppe },
        { u"KundenklasseText"_s, u"KundenklasseText"_s, 50, A::Kundenklasse },
        { u"UmsatzsteuerID"_s, u"UmsatzsteuerID"_s, 25, A::Text },
        { u"Suchmerkmal"_s, u"Suchmerkmale"_s, 250, A::Text },
        { u"Bemerkungen"_s, u"BemerkungenAllgemein"_s, 255, A::Text },
        { u"GeburtsnameKunde"_s, u"GeburtsnameKunde"_s, 40, A::Text },
        { u"Geburtsname"_s, u"Geburtsname"_s, 40, A::Text },
        { u"Staatsangehoerigkeit"_s, u"Staatsangehoerigkeit"_s, 20, A::Text },
        { u"Familienstand"_s, u"Familienstand"_s, 20, A::Text },
        { u"Wohnstatus"_s, u"Wohnstatus"_s, 20, A::Text },
        { u"Beruf"_s, u"Beruf"_s, 50, A::Text },
        { u"BerufEhepartner"_s, u"BerufEhepartner"_s, 50, A::Text },
        { u"Arbeitgeber"_s, u"Arbeitgeber"_s, 40, A::Text },
        { u"ArbeitgeberEhepartner"_s, u"ArbeitgeberEhepartner"_s, 40, A::Text },
        { u"NachnameLebenspartner"_s, u"NachnameLebenspartner"_s, 40, A::Text },
        { u"VornameLebenspartner"_s, u"VornameLebenspartner"_s, 30, A::Text },
    };
    for (int kind = 1; kind <= 5; ++kind)
        ziele.append({ u"Kind%1"_s.arg(kind), u"Kind%1"_s.arg(kind), 30, A::Text });
    // The adviser stands between the children's names and their birth dates, so the two loops
    // cannot be merged without changing the order of the drop-down.
    ziele.append({ u"Betreuer"_s, u"BetreuerDB"_s, 40, A::Betreuer });
    for (int kind = 1; kind <= 5; ++kind)
        ziele.append({ u"GebdatKind%1"_s.arg(kind), u"GebDatKind%1"_s.arg(kind), 25, A::Datum });
    ziele.append({
        { u"GebdatLebenspartner"_s, u"GebDatLebenspartner"_s, 25, A::Datum },
        { u"AnredeLebenspartner"_s, u"AnredeLebenspartner"_s, 15, A::Text },
        { u"LebenspartnerTitel"_s, u"LebenspartnerTitel"_s, 50, A::Text },
        { u"DepotKontonummer"_s, u"DepotKontonummer"_s, 25, A::Text },
        { u"AnlageKontonummer"_s, u"AnlageKontonummer"_s, 25, A::Text },
        { u"Briefanrede"_s, u"Briefanrede1"_s, 200, A::Text },
        { u"Personalnummer"_s, u"Personalnummer"_s, 10, A::Ganzzahl },
        { u"Krankenkasse"_s, u"Krankenkasse"_s, 50, A::Text },
        { u"KrankenkassePartner"_s, u"KrankenkassePartner"_s, 50, A::Text },
        { u"Steuerklasse"_s, u"Steuerklasse"_s, 10, A::Text },
        { u"SteuerklassePartner"_s, u"SteuerklassePartner"_s, 10, A::Text },
        { u"JahresBruttoEinkommen"_s, u"Jahresbruttoeinkommen"_s, 10, A::Zahl },
        { u"JahresBruttoEinkommenPartner"_s, u"JahresbruttoeinkommenPartner"_s, 10, A::Zahl },
        { u"ZuVersteuerndesEinkommen"_s, u"ZuVersteuerndesEinkommen"_s, 10, A::Zahl },
        { u"ZuVersteuerndesEinkommenPartner"_s, u"ZuVersteuerndesEinkommenPartner"_s, 10, A::Zahl },
        { u"ArbeitgeberSeit"_s, u"ArbGeberSeit"_s, 10, A::Datum },
        { u"ArbeitgeberSeitPartner"_s, u"ArbGeberSeitPartner"_s, 10, A::Datum },
    });
    return ziele;
}

// The order in which one row is written: later targets override earlier ones on the same
// column ("Nachname, Vorname" over "Nachname"), "Hausnummer" follows "Straße".
QStringList schreibfolge()
{
    // "Straße" replaces the whole column StrasseHausNr, while "Hausnummer" reads it and appends:
    // "Hauptstr." and "5" give "Hauptstr. 5". The other way round the street would overwrite the
    // number.
    QStringList folge { u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s, u"Nachname, Vorname"_s,
        u"Namenzeile2"_s, u"Namenzeile3"_s, u"Straße"_s, u"Hausnummer"_s, u"Postleitzahl"_s, u"Ort"_s,
        u"Land"_s, u"Länderkürzel"_s, u"TelefonPrivat"_s, u"TelefaxNummer"_s, u"MobilTelefon"_s,
        u"TelefonGeschaeft"_s, u"EMail"_s, u"Internet"_s, u"Adressanrede"_s, u"Titel"_s, u"UmsatzsteuerID"_s,
        u"Suchmerkmal"_s, u"Geburtsdatum"_s, u"Kontaktgruppe"_s, u"KundenklasseText"_s, u"Bemerkungen"_s,
        u"Geburtsname"_s, u"GeburtsnameKunde"_s, u"Staatsangehoerigkeit"_s, u"Familienstand"_s,
        u"Wohnstatus"_s, u"Beruf"_s, u"BerufEhepartner"_s, u"Arbeitgeber"_s, u"ArbeitgeberEhepartner"_s,
        u"NachnameLebenspartner"_s, u"VornameLebenspartner"_s };
    for (int kind = 1; kind <= 5; ++kind)
        folge.append(u"Kind%1"_s.arg(kind));
    folge.append(u"Betreuer"_s);
    for (int kind = 1; kind <= 5; ++kind)
        folge.append(u"GebdatKind%1"_s.arg(kind));
    folge.append({ u"GebdatLebenspartner"_s, u"AnredeLebenspartner"_s, u"LebenspartnerTitel"_s,
        u"DepotKontonummer"_s, u"AnlageKontonummer"_s, u"Briefanrede"_s, u"Personalnummer"_s,
        u"Krankenkasse"_s, u"KrankenkassePartner"_s, u"Steuerklasse"_s, u"SteuerklassePartner"_s,
        u"JahresBruttoEinkommen"_s, u"JahresBruttoEinkommenPartner"_s, u"ZuVersteuerndesEinkommen"_s,
        u"ZuVersteuerndesEinkommenPartner"_s, u"ArbeitgeberSeit"_s, u"ArbeitgeberSeitPartner"_s });
    return folge;
}

} // namespace importzieleintern

using namespace importzieleintern;

QString keinImportziel()
{
    return u"[-]"_s;
}

const QList<Importziel> &importziele()
{
    // Built at the first call and not changed afterwards. importziel() hands out pointers into
    // this list, so its elements must stay where they are for the rest of the run.
    static const QList<Importziel> ziele = zielliste();
    return ziele;
}

QStringList importzielTexte()
{
    QStringList texte { keinImportziel() };
    for (const Importziel &ziel : importziele())
        texte.append(ziel.text);
    return texte;
}

// Compares by position: "Nachname" has rank 2 and "Nachname, Vorname" rank 4, so the combined name
// is written later and wins. A target left out of schreibfolge() would get -1 and sort before all
// others.
int schreibrang(const QString &zieltext)
{
    static const QStringList folge = schreibfolge();
    return int(folge.indexOf(zieltext));
}

const Importziel *importziel(const QString &text)
{
    // The table holds addresses of the elements in importziele(), not copies, so one target has
    // the same pointer at every call and callers can use that pointer as a key.
    static const QHash<QString, const Importziel *> nachText = [] {
        QHash<QString, const Importziel *> tabelle;
        for (const Importziel &ziel : importziele())
            tabelle.insert(ziel.text, &ziel);
        return tabelle;
    }();
    return nachText.value(text, nullptr);
}

QStringList feldzuweisungAnwenden(const QStringList &zeilen, int spalten)
{
    // One element more than there are file columns, because element 0 is the label cell. With 3
    // columns and a mapping of 2 lines, elements 0 and 1 come from the file and 2 and 3 stay
    // "[-]".
    QStringList zeile(spalten + 1, keinImportziel());
    for (int i = 0; i <= spalten && i < zeilen.size(); ++i)
        zeile[i] = zeilen.at(i);
    return zeile;
}

void feldzuweisungSpeichern(const QString &datei, const QStringList &zeilen)
{
    QByteArray inhalt;
    for (const QString &zeile : zeilen) {
        // The targets are all Latin-1; a character beyond it cannot be in the file's code page.
        for (const QChar zeichen : zeile)
            inhalt.append(zeichen.unicode() < 256 ? char(zeichen.unicode()) : '?');
        inhalt.append("\r\n");
    }
    // QSaveFile writes to a temporary file and puts it in place of the old one only at commit().
    // If opening, writing or committing fails, the exception leaves an existing mapping file as it
    // was.
    QSaveFile ziel(datei);
    if (!ziel.open(QIODevice::WriteOnly) || ziel.write(inhalt) != inhalt.size() || !ziel.commit())
        throw kalvero::Error(
            u"Die Feldzuweisung konnte nicht in %1 gespeichert werden: %2"_s.arg(datei, ziel.errorString()));
}

// Reads at most 1 MiB; what lies beyond is ignored without an error. An empty file gives an empty
// list.
QStringList feldzuweisungLesen(const QString &datei)
{
    QFile quelle(datei);
    if (!quelle.open(QIODevice::ReadOnly))
        throw kalvero::Error(
            u"Die Feldzuweisung %1 kann nicht gelesen werden: %2"_s.arg(datei, quelle.errorString()));
    // A mapping has one short line per column; anything far larger is no mapping file.
    const QByteArray inhalt = quelle.read(1 << 20);
    // UTF-8 is tried first because it can be told apart: in Windows-1252 the "ß" of "Straße" is
    // the byte DF followed by "e", which is not valid UTF-8. Pure ASCII reads the same either way.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when its result is converted to QString, so hasError() says
    // something only after this assignment.
    QString text = utf8(inhalt);
    if (utf8.hasError())
        text = kalvero::decodeWindows1252(inhalt);
    // Splitting at LF and then dropping a CR accepts both kinds of line end. Empty lines in
    // between must stay, since a line's position is its column number.
    QStringList zeilen = text.split(u'\n');
    for (QString &zeile : zeilen)
        if (zeile.endsWith(u'\r'))
            zeile.chop(1);
    // The line end after the last line leaves one empty piece: "a\r\nb\r\n" splits into three, of
    // which two are lines.
    if (!zeilen.isEmpty() && zeilen.constLast().isEmpty())
        zeilen.removeLast();
    return zeilen;
}
