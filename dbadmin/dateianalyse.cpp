/*
 * Takes stock of a SQLite main database and prepares its transfer to PostgreSQL. Within one
 * transaction on the working database, analysieren clears the old results, reads each data table
 * into a Tabellenbild, stores it with the commands that rebuild it, and then does the same for the
 * relations, whose names depend on the finished list of tables. After that the stored commands are
 * written out as text files, and the tables and keys found are compared with kontrollwerte(). The
 * main database is only read; what is found goes to the working database, the lists, the callbacks
 * and the returned Ergebnis.
 */
#include "dbadmin/dateianalyse.h"

#include "dbadmin/depotbewertungsstand.h"
#include "dbadmin/kontaktlistenbuchstaben.h"
#include "dbadmin/kontaktlistenzaehler.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemauebersetzung.h"
#include "platform/db/errors.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace kalvero::schema::dateianalyse {

namespace {

namespace ue = uebersetzung;

// The tables of a sound main database in the order in which the takeover creates their keys and
// copies their rows (parents before the tables that refer to them).
QList<Kontrollwert> gelisteteTabellen()
{
    // Sort keys rise from entry to entry, and the last one must stay the largest because
    // alleKontrollwerte numbers on from it. The gaps leave room for insertions, as with Personal
    // at 10282. The key columns given here count only for a table the layout does not know, since
    // the layout's key replaces them. An empty key means that none is checked.
    return {
        { u"DBVERSION"_s, u"DVersion"_s, 10000, true },
        { u"Abteilungen"_s, u"Abteilung"_s, 10010, true },
        { u"ANREDE"_s, u"Anredeschluessel"_s, 10020, true },
        { u"Betriebsstaetten"_s, u"Betriebsstaette"_s, 10030, true },
        { u"Konten"_s, u"KontoNummer"_s, 10040, true },
        { u"WOHNST"_s, u"Wohnstatus"_s, 10050, true },
        { u"Absenderinfo"_s, u"Name"_s, 10060, true },
        { u"Arbeitsgruppen"_s, u"Arbeitsgruppe"_s, 10070, true },
        { u"Vorwahlen"_s, u"VWGUID"_s, 10080, true },
        { u"BLZ"_s, u"BLZGUID"_s, 10090, true },
        { u"Devisen"_s, u"DWKN"_s, 10100, true },
        { u"suchmerk"_s, u"Suchmerkmale"_s, 10110, true },
        { u"sysdat"_s, u"NameK"_s, 10120, true },
        { u"JAHRDAT"_s, u"Referenz"_s, 10130, true },
        { u"Formeln"_s, u"Berechnungsformel"_s, 10140, true },
        { u"FAMSTAND"_s, u"Familienstand"_s, 10150, true },
        { u"FILIALEN"_s, u"Filiale,StellenNummer"_s, 10160, true },
        { u"EigeneBerichte"_s, u"Berichtsname"_s, 10170, true },
        { u"KDGROUP"_s, u"Kundengruppe"_s, 10180, true },
        { u"Kontaktarten"_s, u"Kontaktart"_s, 10190, true },
        { u"Kontaktvon"_s, u"KontaktVon"_s, 10200, true },
        { u"Kundenklassen"_s, u"KundenklasseText"_s, 10210, true },
        { u"Laender"_s, u"Laenderkuerzel"_s, 10220, true },
        { u"Mengenarten"_s, u"ArtderMenge"_s, 10230, true },
        { u"Warengruppe"_s, u"Warengruppe"_s, 10240, true },
        { u"Warenuntergruppe"_s, u"Warenuntergruppe"_s, 10250, true },
        { u"Artikel"_s, u"Artikelnummer"_s, 10260, true },
        { u"leistungsart"_s, u"Key"_s, 10270, true },
        { u"Mitarbeiter"_s, u"Schreibzeichen"_s, 10280, true },
        { u"Personal"_s, u"Personalnummer"_s, 10282, true },
        { u"GroupAccess"_s, u"GroupName"_s, 10290, true },
        { u"GroupMembers"_s, u"UserName"_s, 10300, true },
        { u"Groups"_s, u"GroupID"_s, 10310, true },
        { u"UserAccess"_s, u"ID"_s, 10320, true },
        { u"Permissions"_s, u"Permission"_s, 10330, true },
        { u"WKNVersion"_s, u"ID"_s, 10340, true },
        { u"WKN"_s, u"ISIN"_s, 10350, true },
        { u"Zahlungsbedingung"_s, u"Zahlungsbedingung"_s, 10360, true },
        { u"Arbeitsplan"_s, u"Bezeichnung"_s, 10370, true },
        { u"Buchungen2000"_s, u"ID"_s, 10380, false },
        { u"Buchungen2001"_s, u"ID"_s, 10390, false },
        { u"Buchungen2002"_s, u"ID"_s, 10400, false },
        { u"Buchungen2003"_s, u"ID"_s, 10410, false },
        { u"Buchungen2004"_s, u"ID"_s, 10420, false },
        { u"Buchungen2005"_s, u"ID"_s, 10430, true },
        { u"Buchungen2006"_s, u"ID"_s, 10440, true },
        { u"Buchungen2007"_s, u"ID"_s, 10450, true },
        { u"Buchungen2008"_s, u"ID"_s, 10460, true },
        { u"Buchungen2009"_s, u"ID"_s, 10470, true },
        { u"Buchungen2010"_s, u"ID"_s, 10480, true },
        { u"Buchungentemp"_s, u""_s, 10490, true },
        { u"RechnungStatus"_s, u"Status"_s, 10500, true },
        { u"TexteMahnungen"_s, u"ID"_s, 10510, true },
        { u"PGruppen"_s, u"Produktgruppe"_s, 10520, true },
        { u"betreuer"_s, u"Name"_s, 10530, true },
        { u"Emailtexte"_s, u"Thema"_s, 10540, true },
        { u"Kassenbuch"_s, u"Belegnummer"_s, 10550, true },
        { u"Verteilerlisten"_s, u"Verteilerlistenname"_s, 10560, true },
        { u"vorlagen"_s, u"Vorlage"_s, 10570, true },
        { u"AnrufProtokoll"_s, u"ID"_s, 10580, true },
        { u"Caller"_s, u"ID"_s, 10610, true },
        { u"DBExpertenStatus"_s, u"ExpertenBereich,von,bis"_s, 10620, true },
        { u"DBKarriereStatus"_s, u"von"_s, 10630, true },
        { u"PLZ"_s, u"PLZGUID"_s, 10640, true },
        { u"PRODUKT"_s, u"Produktschluessel"_s, 10650, true },
        { u"pw"_s, u"Passwort"_s, 10660, true },
        { u"GoogleSettings"_s, u"GoogleAppKey"_s, 10670, true },
        { u"GoogleCalendars"_s, u"ID"_s, 10680, true },
        { u"GoogleContactGroups"_s, u"ID"_s, 10690, true },
        { u"Hinweisdaten"_s, u"ID"_s, 10700, true },
        { u"Notizen"_s, u"Key"_s, 10710, true },
        { u"Planung"_s, u"ID"_s, 10720, true },
        { u"PlanungIst"_s, u"ID"_s, 10730, true },
        { u"SchnellBrief"_s, u"ID"_s, 10740, true },
        { u"stamm"_s, u"Referenz"_s, 10750, true },
        { u"Zeitraum"_s, u"Jahr"_s, 10760, true },
        { u"abschl"_s, u"Nummer"_s, 10770, true },
        { u"gespr"_s, u"ID"_s, 10780, true },
        { u"wvterm"_s, u"ID"_s, 10790, true },
        { u"depot"_s, u"Nummer"_s, 10800, true },
        { u"ErtraegeDepot"_s, u"ID"_s, 10810, true },
        { u"Letter"_s, u"ID"_s, 10820, true },
        { u"LetterGlobal"_s, u"ID"_s, 10830, true },
        { u"LetterVorlagen"_s, u"ID"_s, 10840, true },
        { u"TermineNeu"_s, u"UID"_s, 10850, true },
        { u"Geburtsdaten"_s, u"GEBGUID"_s, 10860, true },
        { u"Telefonnummern"_s, u"Telefonnummer"_s, 10870, true },
        { u"Rechnung"_s, u"Nummerkomplett"_s, 10875, true },
        { u"PositionenRechnung"_s, u"IDRechnung"_s, 10880, true },
        { u"Mailings"_s, u"ID"_s, 10890, true },
        { u"BildArchiv"_s, u"ID"_s, 10900, true },
        { u"FritzBoxAnrufe"_s, u"ID"_s, 10910, true },
        { u"Email"_s, u"ID"_s, 10920, true },
        { u"EmailAdressen"_s, u"ID"_s, 10930, true },
        { u"EmailEingang"_s, u"ID"_s, 10940, true },
        { u"Dokumente"_s, u"ID"_s, 10950, true },
        { u"leistungen"_s, u"ID"_s, 10960, true },
        { u"Newsletter"_s, u"ID"_s, 10970, true },
    };
}

// Builds the expected tables from the fixed list, corrected by the layout, plus the rest of the
// layout. It must not call kontrollwert() or tabellenname(): both can reach kontrollwerte(), whose
// static list is still being initialised while this runs, and entering that initialisation again
// is undefined behaviour.
QList<Kontrollwert> alleKontrollwerte()
{
    QList<Kontrollwert> liste = gelisteteTabellen();
    QSet<QString> bekannt;
    for (auto &eintrag : liste) {
        bekannt.insert(eintrag.tabelle.toLower());
        // The layout of this program decides the key of every table it knows.
        if (const db::TableInfo *tabelle = mainCatalogue().findTable(eintrag.tabelle))
            eintrag.schluessel = tabelle->primaryKey.join(u',');
    }
    // Tables of the layout that the list above does not name follow it, in the layout's order.
    int sortierschluessel = liste.last().sortierschluessel;
    // Numbering goes on from the last listed sort key, 10970, so the first table added here gets
    // 10980 and the second 10990. Added tables therefore come after the listed ones in the
    // takeover.
    for (const db::TableInfo &tabelle : mainCatalogue().tables()) {
        if (!bekannt.contains(tabelle.name.toLower()))
            liste.append({ tabelle.name, tabelle.primaryKey.join(u','), sortierschluessel += 10, true });
    }
    return liste;
}

// Gives a pointer into the static list, which stays valid until the program ends, or null for a
// table that is neither listed nor part of the layout. Callers use the null to recognise foreign
// tables.
const Kontrollwert *kontrollwert(const QString &tabelle)
{
    for (const Kontrollwert &eintrag : kontrollwerte()) {
        if (eintrag.tabelle.compare(tabelle, Qt::CaseInsensitive) == 0)
            return &eintrag;
    }
    return nullptr;
}

// The name of a live table or column as the layout spells it; SQLite keeps them in lower case.
QString tabellenname(const QString &live)
{
    // The layout's spelling comes first, then that of the retired tables, then that of the fixed
    // list. The result is the name under which the table is stored in the working database and
    // matched later, so each reader of live names has to pass through here.
    if (const db::TableInfo *tabelle = mainCatalogue().findTable(live))
        return tabelle->name;
    for (const RetiredTable &alt : mainCatalogue().retiredTables()) {
        if (alt.name.compare(live, Qt::CaseInsensitive) == 0)
            return alt.name;
    }
    if (const Kontrollwert *eintrag = kontrollwert(live))
        return eintrag->tabelle;
    // A foreign table keeps its live spelling. No Kontrollwert is found for it, so
    // tabelleSpeichern marks it with sortierschluesselFremd.
    return live;
}

// A null tabelle is allowed and stands for a table outside the layout; the live column name is
// then kept, as it is for a column the layout does not have.
QString spaltenname(const db::TableInfo *tabelle, const QString &live)
{
    const db::ColumnInfo *spalte = tabelle ? tabelle->column(live) : nullptr;
    return spalte ? spalte->name : live;
}

// The field type of a column that the layout does not know, from its declared SQLite type.
QString feldtypAusDeklaration(const QString &deklaration, bool zaehler, QString &groesse)
{
    // Sets groesse for a text column with a length and otherwise leaves it as the caller passed
    // it. Upper-casing first lets the comparisons below ignore how the type was written.
    const QString typ = deklaration.trimmed().toUpper();
    // The length is required and is the third group, because the optional VAR and ACTER take the
    // first two: varchar(50) becomes VARCHAR(50) and yields 50. A VARCHAR without a length does
    // not match and reaches the last return unchanged.
    static const QRegularExpression mitLaenge(u"^N?(VAR)?CHAR(ACTER)?\\s*\\((\\d+)\\)$"_s);
    if (const auto treffer = mitLaenge.match(typ); treffer.hasMatch()) {
        groesse = treffer.captured(3);
        return ue::feldtypName(db::ColumnType::Text);
    }
    if (typ == u"TEXT"_s)
        return ue::feldtypName(db::ColumnType::Memo);
    if (typ == u"REAL"_s || typ == u"DOUBLE"_s || typ == u"FLOAT"_s)
        return ue::feldtypName(db::ColumnType::Double);
    // SQLite declares counters and plain whole numbers alike as INTEGER, so the caller has to find
    // out from the table's CREATE statement whether this is a counter.
    if (typ == u"INTEGER"_s)
        return ue::feldtypName(zaehler ? db::ColumnType::AutoNumber : db::ColumnType::Long);
    if (typ == u"SMALLINT"_s)
        return ue::feldtypName(db::ColumnType::Short);
    if (typ == u"BLOB"_s)
        return ue::feldtypName(db::ColumnType::Blob);
    return typ; // unknown to the map: its statement fails and shows where
}

// One table as found in the main database. Queries against that database use live, while the
// stored rows, commands and comparisons use name. The entries of schluessel stand in key order,
// which can differ from the order of the columns.
struct Tabellenbild
{
    QString name; // spelled as the layout spells it
    QString live;
    qint64 zeilen = 0;
    QList<ue::Spalte> spalten;
    QStringList schluessel;
};

// Run each time a working database is opened. IF NOT EXISTS lets a file from an earlier run on the
// same day be used again, but it also means that a column changed here does not reach a file that
// already exists.
const QStringList arbeitstabellenDdl {
    uR"(CREATE TABLE IF NOT EXISTS VBHaupt (ID INTEGER PRIMARY KEY AUTOINCREMENT, ACCESSDATENBANK VARCHAR(150),
        SQLSERVER VARCHAR(50), SQLDRIVER VARCHAR(50), SQLDATENBANK VARCHAR(50), SQLBENUTZER VARCHAR(50),
        SQLPASSWORT VARCHAR(50), SQLBENUTZEROstrel VARCHAR(50), SQLPASSWORTOstrel VARCHAR(50), SQLCONSTR VARCHAR(150)))"_s,
    uR"(CREATE TABLE IF NOT EXISTS VBTabellen (Tabellenname VARCHAR(50) NOT NULL PRIMARY KEY, TabellenTyp VARCHAR(10),
        TabellenSpalten INTEGER DEFAULT 0, TabellenPrimaryKey VARCHAR(150), TabellenPKName VARCHAR(100),
        AnzahlDatensaetze REAL DEFAULT 0, TextBefehl TEXT, "Sortierschlüssel" INTEGER DEFAULT 99999,
        TabelleImportieren INTEGER DEFAULT TRUE, Datenzeilen REAL DEFAULT 0, Uebertragen TEXT, Status INTEGER DEFAULT 0,
        PureSQLTEXT VARCHAR(250), AccessSQLTEXT VARCHAR(250), CodeSQLTEXTACC VARCHAR(200), CodeSQLTEXTSQL VARCHAR(200),
        PKSoll VARCHAR(150)))"_s,
    uR"(CREATE TABLE IF NOT EXISTS VBFelder (ID INTEGER PRIMARY KEY AUTOINCREMENT, Tabelle VARCHAR(100), Feldname VARCHAR(100),
        Feldnummer INTEGER, Feld_NULLABLE INTEGER, FeldtypAccess VARCHAR(50), FeldtypMSSQL VARCHAR(50), FeldGroesse VARCHAR(10),
        PrimaryKey VARCHAR(100), Nullwerte VARCHAR(50), PureSQLTEXT TEXT, CodeSQLTEXT TEXT))"_s,
    uR"(CREATE TABLE IF NOT EXISTS VBBeziehungen (FK_Name VARCHAR(100) NOT NULL PRIMARY KEY, PK_TABLE_NAME VARCHAR(100),
        PK_COLUMN_NAME VARCHAR(100), FK_TABLE_NAME VARCHAR(100), FK_COLUMN_NAME VARCHAR(100), UPDATE_RULE VARCHAR(100),
        DELETE_RULE VARCHAR(100), Prueftext VARCHAR(255), gefunden INTEGER DEFAULT FALSE, PureSQLTEXT TEXT, CodeSQLTEXT TEXT))"_s,
    uR"(CREATE TABLE IF NOT EXISTS KontrolleVBBeziehungen (ID INTEGER PRIMARY KEY, FK_Name VARCHAR(100),
        PK_TABLE_NAME VARCHAR(100), PK_COLUMN_NAME VARCHAR(100), FK_TABLE_NAME VARCHAR(100), FK_COLUMN_NAME VARCHAR(100),
        UPDATE_RULE VARCHAR(100), DELETE_RULE VARCHAR(100), Prueftext VARCHAR(255), gefunden INTEGER DEFAULT FALSE))"_s,
    uR"(CREATE TABLE IF NOT EXISTS KontrollwerteTabellen (Tabellenname VARCHAR(50) NOT NULL PRIMARY KEY,
        TabellenPrimaryKey VARCHAR(150), "Sortierschlüssel" INTEGER, TabelleImportieren INTEGER))"_s,
};

// Callbacks may be left empty; calling an empty std::function would throw, so the reports go
// through this check.
void melden(const std::function<void(const QString &)> &ziel, const QString &text)
{
    if (ziel)
        ziel(text);
}

// Positions count from 1, so the last call of a loop has position equal to maximum. The tables and
// the relations each count from the start with their own maximum.
void fortschritt(const Rueckmeldung &r, int position, int maximum)
{
    if (r.fortschritt)
        r.fortschritt(position, maximum);
}

// The tables to analyse, without the ones the program and the engine keep beside the data.
QList<QString> datentabellen(Connection &haupt)
{
    // The CREATE text is read along with the name because sqlite_master lists virtual tables with
    // type 'table' too, and only their statement tells them apart.
    QSqlQuery zeilen
        = haupt.exec(u"SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"_s);
    QStringList alle;
    QStringList virtuelle;
    while (zeilen.next()) {
        alle.append(zeilen.value(0).toString());
        if (zeilen.value(1).toString().startsWith(u"CREATE VIRTUAL"_s, Qt::CaseInsensitive))
            virtuelle.append(zeilen.value(0).toString());
    }
    // Tables that the program derives from the data and can build again. A new helper table of
    // this kind has to be added here, or it is analysed and counted as if it held data of its own.
    const QStringList suchtabellen { kontaktsuchindex::tabelle, kontaktsuchindex::teiltabelle,
        kontaktsuchindex::telefontabelle, kontaktsuchindex::personenteiltabelle,
        kontaktlistenzaehler::tabelle, kontaktlistenbuchstaben::tabelle, depotbewertungsstand::neuBewerten,
        depotbewertungsstand::bewertetePreise, depotbewertungsstand::bewerteteDevisen,
        kontaktzeilenzaehler::depotauswertung.tabelle, kontaktzeilenzaehler::abschlussanalyse.tabelle };
    QList<QString> ergebnis;
    for (const QString &name : alle) {
        // Names starting with sqlite_ are reserved for the engine, such as sqlite_sequence. A
        // virtual table keeps its content in ordinary shadow tables named after it: a virtual
        // table X hides X itself and also X_data or X_idx. A data table must therefore not begin
        // with the name of a virtual table and an underscore, as it would be passed over.
        const bool hilfe = name.startsWith(u"sqlite_"_s, Qt::CaseInsensitive)
            || suchtabellen.contains(name, Qt::CaseInsensitive)
            || std::any_of(virtuelle.cbegin(), virtuelle.cend(), [&](const QString &v) {
                   return name.compare(v, Qt::CaseInsensitive) == 0
                       || name.startsWith(v + u'_', Qt::CaseInsensitive);
               });
        if (!hilfe)
            ergebnis.append(name);
    }
    return ergebnis;
}

// Reads columns, key and number of rows of one table. Names and types come from the layout where
// it knows them and from the live declaration otherwise, so a table with extra columns can mix
// both sources.
Tabellenbild tabelleLesen(Connection &haupt, const QString &live)
{
    Tabellenbild bild;
    bild.live = live;
    bild.name = tabellenname(live);
    const db::TableInfo *layout = mainCatalogue().findTable(bild.name);
    const QString ddl
        = haupt.scalar(u"SELECT sql FROM sqlite_master WHERE name = :n"_s, { { u"n"_s, live } }).toString();
    QSqlQuery spalten
        = haupt.exec(u"SELECT cid, name, type, \"notnull\", pk FROM pragma_table_info(:t) ORDER BY cid"_s,
            { { u"t"_s, live } });
    QList<std::pair<int, QString>> schluessel;
    while (spalten.next()) {
        ue::Spalte spalte;
        spalte.tabelle = bild.name;
        spalte.feldname = spaltenname(layout, spalten.value(1).toString());
        // SQLite numbers columns from 0 and Feldnummer starts at 1, so cid 0 becomes field 1.
        spalte.feldnummer = spalten.value(0).toInt() + 1;
        spalte.nullable = spalten.value(3).toInt() == 0;
        // The value is 0 for a column outside the key and otherwise its place within the key,
        // counted from 1.
        const int schluesselstelle = spalten.value(4).toInt();
        spalte.primaryKey = schluesselstelle > 0;
        const db::ColumnInfo *bekannt = layout ? layout->column(spalte.feldname) : nullptr;
        // The layout's type takes precedence because the declaration says less:
        // feldtypAusDeklaration can never answer Bool, Currency, DateTime or Guid, so such columns
        // are recognised through the layout alone.
        if (bekannt) {
            spalte.feldtypAccess = ue::feldtypName(bekannt->type);
            if (bekannt->type == db::ColumnType::Text)
                spalte.feldGroesse = QString::number(bekannt->size);
        } else {
            // The statement is searched as a whole, so the column must also belong to the key.
            // SQLite permits AUTOINCREMENT only on a single INTEGER PRIMARY KEY column, so no
            // other column can be meant.
            const bool zaehler
                = schluesselstelle > 0 && ddl.contains(u"AUTOINCREMENT"_s, Qt::CaseInsensitive);
            spalte.feldtypAccess
                = feldtypAusDeklaration(spalten.value(2).toString(), zaehler, spalte.feldGroesse);
        }
        if (schluesselstelle > 0)
            schluessel.append({ schluesselstelle, spalte.feldname });
        bild.spalten.append(spalte);
    }
    // Columns arrive in table order, but the key check compares joined names and needs key order.
    // If StellenNummer stood before Filiale in the table, the pairs (2, StellenNummer) and (1,
    // Filiale) would be sorted to give Filiale,StellenNummer.
    std::sort(schluessel.begin(), schluessel.end());
    for (const auto &stelleUndName : schluessel)
        bild.schluessel.append(stelleUndName.second);
    // A table name cannot be bound as a value in FROM, so it is quoted into the text, using the
    // live name that the database knows.
    bild.zeilen = haupt.scalar(u"SELECT count(*) FROM %1"_s.arg(haupt.quoteIdentifier(live))).toLongLong();
    return bild;
}

// Writes one VBTabellen row and one VBFelder row per column. The old rows must have been deleted
// before, since the table name is the primary key of VBTabellen and storing a table twice would
// fail.
void tabelleSpeichern(Connection &arbeit, const Tabellenbild &bild)
{
    // Null for a foreign table, which then gets sortierschluesselFremd and no expected key. The
    // key check passes over it for that reason.
    const Kontrollwert *soll = kontrollwert(bild.name);
    const QString schluessel = bild.schluessel.join(u',');
    // The key command is kept in two forms, one for the server and one for the database file.
    // Where a form is empty, its list line stays empty as well, and listenSchreiben leaves it out.
    const QString server = ue::schluesselbefehl(bild.name, bild.schluessel);
    const QString datei = ue::schluesselbefehlDatei(bild.name, bild.schluessel);
    arbeit.exec(
        uR"(INSERT INTO VBTabellen (Tabellenname, TabellenTyp, TabellenSpalten, TabellenPrimaryKey, TabellenPKName,
        AnzahlDatensaetze, "Sortierschlüssel", TabelleImportieren, Datenzeilen, Status, PureSQLTEXT, AccessSQLTEXT,
        CodeSQLTEXTACC, CodeSQLTEXTSQL, PKSoll)
        VALUES (:n, 'TABLE', :spalten, :pk, :pkname, :zeilen, :sort, :import, 0, 0, :server, :datei, :listedatei,
        :listeserver, :soll))"_s,
        { { u"n"_s, bild.name }, { u"spalten"_s, int(bild.spalten.size()) }, { u"pk"_s, schluessel },
            { u"pkname"_s, bild.schluessel.isEmpty() ? QString() : u"PrimaryKey"_s },
            { u"zeilen"_s, double(bild.zeilen) },
            { u"sort"_s, soll ? soll->sortierschluessel : sortierschluesselFremd },
            { u"import"_s, soll ? soll->importieren : true }, { u"server"_s, server }, { u"datei"_s, datei },
            { u"listedatei"_s, datei.isEmpty() ? QString() : ue::listenzeileDatei(datei) },
            { u"listeserver"_s, server.isEmpty() ? QString() : ue::listenzeilePostgres(server) },
            { u"soll"_s, soll ? soll->schluessel : QString() } });
    // Columns are inserted in table order, so the rising ID of VBFelder keeps tables and columns
    // in the order they were read; listenSchreiben sorts by it.
    for (const ue::Spalte &spalte : bild.spalten) {
        // The command is stored twice: as it is in PureSQLTEXT, and wrapped by listenzeile in
        // CodeSQLTEXT for the text list.
        const QString befehl = ue::spaltenbefehl(spalte);
        arbeit.exec(
            uR"(INSERT INTO VBFelder (Tabelle, Feldname, Feldnummer, Feld_NULLABLE, FeldtypAccess, FeldtypMSSQL,
            FeldGroesse, PrimaryKey, Nullwerte, PureSQLTEXT, CodeSQLTEXT)
            VALUES (:t, :f, :nr, :nullable, :typ, :ziel, :groesse, :pk, :nullwerte, :befehl, :liste))"_s,
            { { u"t"_s, spalte.tabelle }, { u"f"_s, spalte.feldname }, { u"nr"_s, spalte.feldnummer },
                { u"nullable"_s, ue::nullableNachRegeln(spalte) ? 1 : 0 }, { u"typ"_s, spalte.feldtypAccess },
                { u"ziel"_s, ue::zieltyp(spalte.feldtypAccess, spalte.feldGroesse) },
                { u"groesse"_s, spalte.feldGroesse }, { u"pk"_s, spalte.primaryKey ? u"1"_s : QString() },
                { u"nullwerte"_s, ue::nullwerte(spalte) }, { u"befehl"_s, befehl },
                { u"liste"_s, ue::listenzeile(befehl) } });
    }
}

// Collects the relations from the child side, since SQLite records a foreign key with the table
// that declares it. It needs the complete list of tables, because a child may be read before its
// parent.
QList<ue::Beziehung> beziehungenLesen(Connection &haupt, const QList<Tabellenbild> &tabellen)
{
    // SQLite returns the parent's name as the REFERENCES clause spells it, which may differ in
    // case from the table's own name. A parent that is not among the tables read, because it is
    // missing or was filtered out, still gets the layout's spelling.
    auto nameVon = [&](const QString &live) {
        for (const Tabellenbild &bild : tabellen) {
            if (bild.live.compare(live, Qt::CaseInsensitive) == 0)
                return bild.name;
        }
        return tabellenname(live);
    };
    QList<ue::Beziehung> beziehungen;
    for (const Tabellenbild &bild : tabellen) {
        const db::TableInfo *kind = mainCatalogue().findTable(bild.name);
        QSqlQuery zeilen = haupt.exec(
            u"SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(:t) ORDER BY id, seq"_s,
            { { u"t"_s, bild.live } });
        while (zeilen.next()) {
            const QString eltern = nameVon(zeilen.value(0).toString());
            const db::TableInfo *elternLayout = mainCatalogue().findTable(eltern);
            beziehungen.append({ eltern, spaltenname(elternLayout, zeilen.value(2).toString()), bild.name,
                spaltenname(kind, zeilen.value(1).toString()), zeilen.value(3).toString().toUpper(),
                zeilen.value(4).toString().toUpper() });
        }
    }
    // Groups the relations by parent. The sort is stable so that relations of one parent keep
    // their reading order; when two get the same name, the first one inserted is kept, and that
    // choice must not vary between runs.
    std::stable_sort(beziehungen.begin(), beziehungen.end(),
        [](const ue::Beziehung &a, const ue::Beziehung &b) { return a.pkTabelle < b.pkTabelle; });
    return beziehungen;
}

// Writes both lists from the stored rows, so it has to run after the working tables are filled.
// The folder is put directly before the file name and must end with a separator.
void listenSchreiben(Connection &arbeit, const QString &ordner)
{
    auto schreiben = [&](const QString &name, const QStringList &zeilen) {
        // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed
        // run leaves an earlier list whole. A failed write also makes commit() return false, which
        // is why the result of write() is not tested separately.
        QSaveFile datei(ordner + name);
        if (!datei.open(QIODevice::WriteOnly | QIODevice::Text))
            throw db::DbError(u"Die Liste %1 kann nicht geschrieben werden."_s.arg(datei.fileName()));
        datei.write((zeilen.join(u'\n') + u'\n').toUtf8());
        if (!datei.commit())
            throw db::DbError(u"Die Liste %1 kann nicht geschrieben werden."_s.arg(datei.fileName()));
    };
    QStringList befehle;
    // Appends each non-empty value of a row in the order of the selected columns. A table with
    // both key commands thus yields two lines, the file's command first and the server's second.
    auto spalteSammeln = [&](const QString &sql) {
        QSqlQuery zeilen = arbeit.exec(sql);
        while (zeilen.next()) {
            for (int i = 0; i < zeilen.record().count(); ++i) {
                if (!zeilen.value(i).toString().isEmpty())
                    befehle.append(zeilen.value(i).toString());
            }
        }
    };
    // Columns come first, then primary keys, then relations: a key needs its columns, and a
    // foreign key needs the key of its parent.
    spalteSammeln(u"SELECT CodeSQLTEXT FROM VBFelder ORDER BY ID"_s);
    spalteSammeln(u"SELECT CodeSQLTEXTACC, CodeSQLTEXTSQL FROM VBTabellen ORDER BY Tabellenname"_s);
    // This table has a text key and no ID column; its rowid keeps the order of insertion, which is
    // by parent table.
    spalteSammeln(u"SELECT CodeSQLTEXT FROM VBBeziehungen ORDER BY rowid"_s);
    schreiben(u"prepsqltext.txt"_s, befehle);

    QStringList kontrolle;
    // Lists what was found, not what is expected. A table stamm with the key Referenz gives
    // RegisterKontrollwerte('stamm','Referenz', 10000, TRUE); and the sort key is the same 10000
    // for each table.
    QSqlQuery zeilen
        = arbeit.exec(u"SELECT Tabellenname, TabellenPrimaryKey FROM VBTabellen ORDER BY Tabellenname"_s);
    while (zeilen.next())
        kontrolle.append(u"RegisterKontrollwerte('%1','%2', 10000, TRUE);"_s.arg(
            zeilen.value(0).toString(), zeilen.value(1).toString()));
    schreiben(u"kontrollwerte.txt"_s, kontrolle);
}

} // namespace

// The list is built at the first call and then stays unchanged, so references and pointers into it
// remain valid. Code that needs another order has to sort a copy, as analysieren does.
const QList<Kontrollwert> &kontrollwerte()
{
    static const QList<Kontrollwert> liste = alleKontrollwerte();
    return liste;
}

// Tells tables that a current database may lack from those that must exist. Without this
// distinction, analysieren would report a listed but retired table as missing.
bool nurInAltenDatenbanken(const QString &tabelle)
{
    const auto &alte = mainCatalogue().retiredTables();
    return std::any_of(alte.cbegin(), alte.cend(),
        [&](const RetiredTable &alt) { return alt.name.compare(tabelle, Qt::CaseInsensitive) == 0; });
}

// Foreign tables do not count as errors: they are reported, yet they leave the expected structure
// intact.
bool Ergebnis::fehlerfrei() const
{
    return fehlendeTabellen.isEmpty() && falscheSchluessel.isEmpty();
}

// The name carries the day, so runs on the same day share one file and the next day starts a new
// one. The folder must end with a separator.
QString Arbeitsdatenbank::dateiname(const QString &tempordner, const QDate &tag)
{
    return tempordner + u"verarbeitung"_s + tag.toString(u"yyyy_MM_dd"_s) + u".db"_s;
}

Arbeitsdatenbank::Arbeitsdatenbank(QString datei)
    : m_datei(std::move(datei))
{
    // Uses m_datei because the parameter has already been moved from. With the path in the
    // connection name, working databases in different files do not share a name.
    m_verbindung = Connection::openSqlite(m_datei, u"ADOConVerarbeitung_"_s + m_datei);
    for (const QString &ddl : arbeitstabellenDdl)
        m_verbindung->exec(ddl);
}

Arbeitsdatenbank::~Arbeitsdatenbank() = default;

// The reference is valid until entfernen() or the destructor closes the connection; calling this
// after entfernen() throws.
db::Connection &Arbeitsdatenbank::verbindung()
{
    if (!m_verbindung)
        throw db::DbError(u"Die Arbeitsdatenbank ist bereits geschlossen."_s);
    return *m_verbindung;
}

QString Arbeitsdatenbank::datei() const
{
    return m_datei;
}

void Arbeitsdatenbank::entfernen()
{
    // The connection has to close first: Windows refuses to delete an open file, and SQLite may
    // still be using the side files.
    m_verbindung.reset();
    // The empty ending stands for the database itself, the others for SQLite's write-ahead log,
    // shared memory and rollback journal. Files that do not exist are passed over, since the
    // result of remove() is not used.
    for (const QString &endung : { u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s })
        QFile::remove(m_datei + endung);
}

Ergebnis analysieren(Connection &haupt, const QString &datenbankpfad, Arbeitsdatenbank &arbeitsdatenbank,
    const QString &listenordner, const Rueckmeldung &r)
{
    Connection &arbeit = arbeitsdatenbank.verbindung();
    QList<Tabellenbild> tabellen;
    // One transaction covers clearing and refilling, so a reading error does not leave a
    // half-filled analysis behind. The list tabellen lives outside because the comparison after
    // the transaction needs it.
    arbeit.transaction([&] {
        // VBHaupt holds a single row that is not cleared with the other tables; a later run
        // updates the path and driver and keeps its remaining columns.
        if (arbeit.scalar(u"SELECT count(*) FROM VBHaupt"_s).toInt() == 0)
            arbeit.exec(u"INSERT INTO VBHaupt (ACCESSDATENBANK, SQLDRIVER) VALUES (:p, 'QPSQL')"_s,
                { { u"p"_s, datenbankpfad } });
        else
            arbeit.exec(u"UPDATE VBHaupt SET ACCESSDATENBANK = :p, SQLDRIVER = 'QPSQL'"_s,
                { { u"p"_s, datenbankpfad } });
        // The working file may hold the results of an earlier run on the same day, whose table
        // names would collide with the primary keys on inserting.
        for (const QString &tabelle :
            { u"VBBeziehungen"_s, u"VBFelder"_s, u"VBTabellen"_s, u"KontrollwerteTabellen"_s })
            arbeit.exec(u"DELETE FROM %1"_s.arg(tabelle));
        for (const Kontrollwert &eintrag : kontrollwerte())
            arbeit.exec(
                uR"(INSERT INTO KontrollwerteTabellen (Tabellenname, TabellenPrimaryKey, "Sortierschlüssel",
                TabelleImportieren) VALUES (:n, :pk, :sort, :import))"_s,
                { { u"n"_s, eintrag.tabelle }, { u"pk"_s, eintrag.schluessel },
                    { u"sort"_s, eintrag.sortierschluessel }, { u"import"_s, eintrag.importieren } });

        const QList<QString> namen = datentabellen(haupt);
        int position = 0;
        for (const QString &live : namen) {
            fortschritt(r, ++position, int(namen.size()));
            melden(r.analyse, live);
            tabellen.append(tabelleLesen(haupt, live));
            tabelleSpeichern(arbeit, tabellen.last());
        }
        melden(r.bericht, u"Tabellendefinitionen eingelesen"_s);
        // The keys were already read with the columns in tabelleLesen, so no work lies between
        // these two messages.
        melden(r.bericht, u"Starte Primärschlüsseldefinitionen einzulesen"_s);
        melden(r.bericht, u"Primärschlüsseldefinitionen eingelesen"_s);

        melden(r.bericht, u"Starte Beziehungsdefinitionen einzulesen"_s);
        const QList<ue::Beziehung> beziehungen = beziehungenLesen(haupt, tabellen);
        position = 0;
        for (const ue::Beziehung &gelesen : beziehungen) {
            fortschritt(r, ++position, int(beziehungen.size()));
            // The rules are applied before anything is derived, so name, command and Prueftext all
            // describe the same adjusted relation.
            const ue::Beziehung beziehung = ue::beziehungNachRegeln(gelesen);
            const QString name = ue::beziehungsname(beziehung);
            melden(r.analyse, u"Beziehung: "_s + name);
            const QString befehl = ue::beziehungsbefehl(beziehung);
            // A second relation between the same two tables has the same name and is dropped.
            arbeit.exec(
                uR"(INSERT OR IGNORE INTO VBBeziehungen (FK_Name, PK_TABLE_NAME, PK_COLUMN_NAME, FK_TABLE_NAME,
                FK_COLUMN_NAME, UPDATE_RULE, DELETE_RULE, Prueftext, gefunden, PureSQLTEXT, CodeSQLTEXT)
                VALUES (:name, :pt, :pc, :ft, :fc, :upd, :del, :pruef, FALSE, :befehl, :liste))"_s,
                { { u"name"_s, name }, { u"pt"_s, beziehung.pkTabelle }, { u"pc"_s, beziehung.pkSpalte },
                    { u"ft"_s, beziehung.fkTabelle }, { u"fc"_s, beziehung.fkSpalte },
                    { u"upd"_s, beziehung.updateRule }, { u"del"_s, beziehung.deleteRule },
                    { u"pruef"_s,
                        QStringList {
                            beziehung.pkTabelle, beziehung.pkSpalte, beziehung.fkTabelle, beziehung.fkSpalte }
                            .join(u'.') },
                    { u"befehl"_s, befehl }, { u"liste"_s, ue::listenzeile(befehl) } });
        }
        melden(r.bericht, u"Beziehungsdefinitionen eingelesen"_s);
    });
    listenSchreiben(arbeit, listenordner);

    Ergebnis ergebnis;
    // A copy is sorted because the shared list must keep the takeover order. QString compares by
    // character code, so names in capitals come before those in lower case: PRODUKT is reported
    // before abschl.
    QList<Kontrollwert> nachName = kontrollwerte();
    std::sort(nachName.begin(), nachName.end(),
        [](const Kontrollwert &a, const Kontrollwert &b) { return a.tabelle < b.tabelle; });
    for (const Kontrollwert &eintrag : nachName) {
        const bool vorhanden = std::any_of(tabellen.cbegin(), tabellen.cend(), [&](const Tabellenbild &bild) {
            return bild.name.compare(eintrag.tabelle, Qt::CaseInsensitive) == 0;
        });
        if (!vorhanden && !nurInAltenDatenbanken(eintrag.tabelle)) {
            ergebnis.fehlendeTabellen.append(eintrag.tabelle);
            melden(r.bericht, u"Tabelle fehlt "_s + eintrag.tabelle);
        }
    }
    melden(r.bericht,
        ergebnis.fehlendeTabellen.isEmpty()
            ? u"Es wurden alle erwarteten Tabellen gefunden"_s
            : u"Es fehlen Tabellen: %1"_s.arg(ergebnis.fehlendeTabellen.size()));

    // Read in takeover order, so wrong keys are reported for parents before the tables that refer
    // to them.
    QSqlQuery zeilen = arbeit.exec(uR"(SELECT Tabellenname, TabellenPrimaryKey, PKSoll, "Sortierschlüssel"
        FROM VBTabellen ORDER BY "Sortierschlüssel", Tabellenname)"_s);
    while (zeilen.next()) {
        const QString soll = zeilen.value(2).toString();
        // The comparison is exact, including the order of the columns: StellenNummer,Filiale does
        // not satisfy an expected Filiale,StellenNummer. A table that has lost its key has an
        // empty text here and is reported too, while an empty expectation skips the check.
        if (!soll.isEmpty() && soll != zeilen.value(1).toString()) {
            ergebnis.falscheSchluessel.append(zeilen.value(0).toString());
            melden(r.bericht, u"Primärschlüssel falsch in Tabelle "_s + zeilen.value(0).toString());
        }
        // Foreign tables are recognised by this number alone, so no entry of kontrollwerte() may
        // ever reach it, including those that alleKontrollwerte numbers by itself.
        if (zeilen.value(3).toInt() == sortierschluesselFremd)
            ergebnis.fremdeTabellen.append(zeilen.value(0).toString());
    }
    melden(r.bericht,
        ergebnis.falscheSchluessel.isEmpty() ? u"Es wurden alle erwarteten Primärschlüssel gefunden"_s
                                             : u"Unstimmigkeiten bei Primärschlüsseln in Tabellen: %1"_s.arg(
                                                 ergebnis.falscheSchluessel.size()));
    for (const QString &fremd : ergebnis.fremdeTabellen)
        melden(
            r.bericht, u"Tabelle gehört nicht zur Kalvero-Datenbank und wird nicht übernommen: "_s + fremd);
    melden(r.analyse, u"abgeschlossen"_s);
    return ergebnis;
}

QString urteil(const Ergebnis &ergebnis)
{
    // The verdict names no tables; the individual findings have already gone to r.bericht and
    // stand in the lists of the Ergebnis.
    if (ergebnis.fehlerfrei())
        return u"Die Diagnose ergab keine Fehler"_s;
    return u"Es wurden Fehler diagnostiziert. Wir empfehlen zunächst eine Datenbankreparatur auszuführen. "
           u"Sollte "
           "danach die Diagnose immer noch Fehler melden, bitte das das Ostrel-Support Team kontaktieren. "
           "(Supportticket im Kundenportal erstellen)"_s;
}

} // namespace kalvero::schema::dateianalyse
