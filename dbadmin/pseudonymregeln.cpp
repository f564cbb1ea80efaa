/*
 * Scrambles, restores or overwrites the personal data of one contact in stamm and in the related
 * tables. The three public operations look the contact up with kontaktFinden, check its state and
 * then, within one transaction call, go through bezugstabellen, the contact row and the derived
 * phone and birthday rows. Scrambling and restoring are linked by the seed, which is drawn once,
 * stored encrypted in the Pseudonymisiert column and fed to myCoder, for related tables with a
 * table number added. Restoring therefore needs the same AES key, column lists and table numbers
 * as the scrambling.
 */
#include "dbadmin/pseudonymregeln.h"

#include "core/records/kontaktindex.h"
#include "core/records/kontaktregeln.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/crypto/aes.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace pseudonymintern {

const QString geloescht = u"GELOESCHT"_s;

// How a related table finds the contact's rows: by the key as a number, or as text.
enum class Schluesselart { Zahl, Text };
// What deletion marking does with the rows.
enum class Loeschart { Ueberschreiben, Entfernen };

// One related table and how to treat it. spalten must contain neither erste nor schluesselspalte:
// the first finds the row for the UPDATE, the second finds the contact's rows again when
// restoring.
struct Bezugstabelle
{
    // Gives the table its own character sequence; the contact row uses the bare seed. With seed
    // 1200, Rechnung is coded with 1201 and AnrufProtokoll with 1210. A number must not change
    // while coded rows exist, since they decode only with the one they were coded with.
    int k; // added to the seed
    QString tabelle;
    QString schluesselspalte;
    Schluesselart art;
    QString erste; // identifies the row, never changed
    QStringList spalten;
    Loeschart loeschung;
};

// A column added here also affects contacts that are already pseudonymised: their value in it is
// still plain, and restoring would run it through the decoder.
const QList<Bezugstabelle> &bezugstabellen()
{
    using S = Schluesselart;
    using L = Loeschart;
    static const QList<Bezugstabelle> tabellen {
        { 1, u"Rechnung"_s, u"Kundennummer"_s, S::Zahl, u"Nummerkomplett"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Briefanrede1"_s, u"Email"_s, u"ILN"_s, u"AdresseBild"_s,
                u"LieferanschriftBild"_s, u"USTID"_s },
            L::Ueberschreiben },
        { 2, u"TermineNeu"_s, u"Referenz"_s, S::Zahl, u"UID"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Ansprechpartner"_s, u"Betreff"_s, u"TerminNotiz"_s },
            L::Ueberschreiben },
        { 3, u"Letter"_s, u"Referenz"_s, S::Zahl, u"ID"_s,
            { u"AdresseBild"_s, u"Anrede"_s, u"Betreff"_s, u"Haupttext"_s }, L::Ueberschreiben },
        { 4, u"FritzBoxAnrufe"_s, u"Kundennummer"_s, S::Text, u"ID"_s,
            { u"Rufnummer"_s, u"Teilnehmer"_s, u"Notiz"_s }, L::Entfernen },
        { 6, u"EmailEingang"_s, u"Kundennummer"_s, S::Text, u"ID"_s,
            { u"EmailFrom"_s, u"EmailFromName"_s, u"EmailOrganization"_s, u"EmailTo"_s, u"EmailCC"_s,
                u"EmailReplyTo"_s, u"EmailReplyToName"_s, u"EmailBetreff"_s, u"EmailBody"_s, u"MSG"_s },
            L::Ueberschreiben },
        { 7, u"Email"_s, u"Kundennummer"_s, S::Text, u"ID"_s,
            { u"EmailTo"_s, u"EmailCC"_s, u"EmailBCC"_s, u"EmailReplyTo"_s, u"EmailReplyToName"_s,
                u"EmailBetreff"_s, u"EmailBody"_s, u"MSG"_s },
            L::Ueberschreiben },
        { 8, u"abschl"_s, u"Referenz"_s, S::Zahl, u"Nummer"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Kontonummer"_s, u"DDepotnummer"_s, u"DKontonummer"_s,
                u"DDepotinhaber"_s, u"DBevollmaechtigter"_s, u"BAVNameAN"_s },
            L::Ueberschreiben },
        { 9, u"leistungen"_s, u"Referenz"_s, S::Zahl, u"ID"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Kundennummer"_s, u"Versicherungsnehmer"_s,
                u"VersichertePerson"_s, u"Bemerkung"_s },
            L::Ueberschreiben },
        { 10, u"AnrufProtokoll"_s, u"Kundennummer"_s, S::Text, u"ID"_s,
            { u"Telefonnummer"_s, u"Teilnehmer"_s }, L::Entfernen },
    };
    return tabellen;
}

// "GELOESCHT" as far as the column takes it.
QString geloeschtFuer(const QString &tabelle, const QString &spalte)
{
    // The size from the schema limits the word: a column of size 5 gets "GELOE". A table or column
    // the catalogue does not know, or one without a positive size, gets the whole word.
    const kalvero::db::TableInfo *info = kalvero::schema::mainCatalogue().findTable(tabelle);
    const kalvero::db::ColumnInfo *feld = info ? info->column(spalte) : nullptr;
    return feld && feld->size > 0 ? geloescht.left(feld->size) : geloescht;
}

// Supplies the key in both forms; bedingung decides which of the two placeholders the statement
// uses, so the names here and there must agree.
QVariantMap schluesselwerte(double referenz)
{
    return { { u"zahl"_s, referenz }, { u"text"_s, kalvero::db::formatKey(referenz) } };
}

QString bedingung(const Bezugstabelle &t)
{
    return u"%1 = %2"_s.arg(t.schluesselspalte, t.art == Schluesselart::Zahl ? u":zahl"_s : u":text"_s);
}

// Changes every non-null processed column of the contact's rows of one table.
void bezugszeilenAendern(Connection &db, const Bezugstabelle &t, double referenz,
    const std::function<QString(const QString &spalte, const QString &wert)> &neu)
{
    // The identifying column is selected first, so the processed column i stands at position i + 1
    // of the result.
    QSqlQuery lesen = db.exec(
        u"SELECT %1, %2 FROM %3 WHERE %4"_s.arg(t.erste, t.spalten.join(u", "_s), t.tabelle, bedingung(t)),
        schluesselwerte(referenz));
    QStringList zuweisungen;
    for (int i = 0; i < t.spalten.size(); ++i)
        zuweisungen.append(u"%1 = :w%2"_s.arg(t.spalten.at(i)).arg(i));
    const QString schreiben
        = u"UPDATE %1 SET %2 WHERE %3 = :erste"_s.arg(t.tabelle, zuweisungen.join(u", "_s), t.erste);
    // The new values are collected first and written after the SELECT is finished, so no UPDATE
    // runs while its result is still being read.
    QList<QVariantMap> zeilen;
    while (lesen.next()) {
        QVariantMap werte { { u"erste"_s, lesen.value(0) } };
        bool geaendert = false;
        for (int i = 0; i < t.spalten.size(); ++i) {
            const QVariant alt = lesen.value(i + 1);
            QVariant wert = alt;
            // A null stays null, but is bound all the same because the UPDATE names every
            // processed column.
            if (!alt.isNull()) {
                wert = neu(t.spalten.at(i), alt.toString());
                geaendert = geaendert || wert != alt;
            }
            werte.insert(u"w%1"_s.arg(i), wert);
        }
        // Rows whose values all stay the same are not written, for example when a contact is
        // marked as deleted a second time.
        if (geaendert)
            zeilen.append(werte);
    }
    lesen.finish();
    for (const QVariantMap &werte : std::as_const(zeilen))
        db.execCountPrepared(schreiben, werte);
}

struct Kontaktkopf
{
    double referenz = 0;
    QString nachname;
    TPseudoListR pseudo;
    bool pseudonymisiert = false;
};

// The contact the user typed: a whole number written exactly as the stored key, else none.
std::optional<Kontaktkopf> kontaktFinden(Connection &db, const QString &eingabe)
{
    // At most 15 digits, because a double holds every whole number of that length exactly. Signs,
    // blanks, decimal points and empty input are refused before the database is asked.
    static const QRegularExpression ganzzahl(u"^\\d{1,15}$"_s);
    if (!ganzzahl.match(eingabe).hasMatch())
        return std::nullopt;
    QSqlQuery abfrage
        = db.exec(u"SELECT Referenz, Nachname, Pseudonymisiert FROM stamm WHERE Referenz = :r"_s,
            { { u"r"_s, eingabe.toDouble() } });
    // The text is compared as well as the number, since different spellings can have the same
    // value: 007 and 7 both convert to 7.
    if (!abfrage.next() || kalvero::db::formatKey(abfrage.value(0).toDouble()) != eingabe)
        return std::nullopt;
    Kontaktkopf kopf { abfrage.value(0).toDouble(), abfrage.value(1).toString(), {}, false };
    if (!abfrage.value(2).toString().isEmpty())
        kopf.pseudo = pseudoLesen(abfrage.value(2).toString());
    // The state depends on Codierung alone. A restored contact still has a record with its log,
    // but an empty Codierung, and so counts as not pseudonymised.
    kopf.pseudonymisiert = !kopf.pseudo.Codierung.isEmpty();
    return kopf;
}

// The 49 personal columns of the contact row, each changed where it is not null.
void kontaktzeileAendern(Connection &db, double referenz,
    const std::function<QVariant(const QString &spalte, const QVariant &wert)> &neu,
    const QString &weitereZuweisungen, const QVariantMap &weitereWerte)
{
    // The column list fixes the numbering: column i is read at position i and written through
    // placeholder p followed by i.
    const QStringList &spalten = personenspalten();
    QSqlQuery lesen = db.exec(
        u"SELECT %1 FROM stamm WHERE Referenz = :r"_s.arg(spalten.join(u", "_s)), { { u"r"_s, referenz } });
    if (!lesen.next())
        return;
    QStringList zuweisungen;
    QVariantMap werte = weitereWerte;
    werte.insert(u"r"_s, referenz);
    for (int i = 0; i < spalten.size(); ++i) {
        zuweisungen.append(u"%1 = :p%2"_s.arg(spalten.at(i)).arg(i));
        // The callback receives null values too and decides about them itself. The two coding
        // operations hand them back unchanged, while deletion marking replaces them.
        werte.insert(u"p%1"_s.arg(i), neu(spalten.at(i), lesen.value(i)));
    }
    lesen.finish();
    // Extra assignments join the same UPDATE, so flags and record change together with the
    // columns. Their placeholders must not be named r or p with a number, which are taken here.
    if (!weitereZuweisungen.isEmpty())
        zuweisungen.append(weitereZuweisungen);
    db.exec(u"UPDATE stamm SET %1 WHERE Referenz = :r"_s.arg(zuweisungen.join(u", "_s)), werte);
}

QString zeitText(const QDateTime &zeit)
{
    return zeit.toString(u"dd.MM.yyyy hh:mm:ss"_s);
}

// Does not return, so the callers may use the found contact after their check without an else
// branch.
void ablehnen(const QString &meldung)
{
    throw kalvero::db::ValidationError(meldung);
}

const QString archivhinweis
    = u"Prüfen Sie bitte auch, ob im Dokumentarchiv Informationen gelöscht werden müssen."_s;

// The contact's phone index and birthday rows, built again from the stored row.
void ableitungenNeuSchreiben(const std::shared_ptr<Connection> &db, double referenz, const QDate &heute)
{
    // Reads the row from the database and not from values in memory, so the caller must have
    // written the plain values back first.
    kalvero::db::QueryDataset kontakt(db);
    kontakt.setSql(u"SELECT * FROM stamm WHERE Referenz = :r"_s);
    kontakt.setParam(u"r"_s, referenz);
    kontakt.open();
    if (kontakt.isEmpty())
        return;
    const Kontaktwert wert = [&](const QString &spalte) { return kontakt.value(spalte); };
    telefonnummernRegistrieren(*db, kontakttelefone(wert));
    geburtstageSchreiben(*db, wert, heute);
}

// Phone index and birthday rows would otherwise still hold the contact's data in plain form.
// Nothing is kept of them, as ableitungenNeuSchreiben can build them from the contact row.
void ableitungenEntfernen(Connection &db, double referenz)
{
    db.exec(u"DELETE FROM Telefonnummern WHERE Kundennummer = :text"_s, schluesselwerte(referenz));
    geburtstageLoeschen(db, referenz);
}

} // namespace pseudonymintern

using namespace pseudonymintern;

// Shifts each character from 32 to 122 by a pseudorandom amount and, with codieren false and the
// same seed, shifts it back. The text keeps its length, so a coded value takes no more characters
// than the original. Each call starts again from the seed, so a value can be decoded without
// knowing any other.
QString myCoder(const QString &text, qint32 seed, bool codieren)
{
    quint32 zustand = quint32(seed);
    const auto ziehen = [&](quint32 grenze) {
        // The unsigned product wraps at 2^32, and that wrap is part of the sequence, so the type
        // must stay 32 bits wide. Multiplying by grenze and taking the upper half gives 0 to
        // grenze - 1. Seed 1 leads to state 134775814 and a first draw of 2, which turns A into C.
        zustand = zustand * 134775813u + 1u;
        return quint32((quint64(zustand) * grenze) >> 32);
    };
    QString ergebnis = text;
    for (QChar &zeichen : ergebnis) {
        const int c = zeichen.unicode();
        // Characters outside the range, such as line breaks and umlauts, stay as they are and use
        // up no draw. Coded characters remain inside the range, so decoding skips the same
        // positions and both directions stay in step.
        if (c < 32 || c > 122)
            continue;
        const int a = int(ziehen(90));
        // The range has 91 characters, hence the wrap by 91. A is 65; with a draw of 80 it becomes
        // 145, above 122, and so 54. Decoding takes 54 - 80 = -26, below 32, and adds 91 to get 65
        // again.
        int neu = codieren ? c + a : c - a;
        if (codieren && neu > 122)
            neu -= 91;
        if (!codieren && neu < 32)
            neu += 91;
        zeichen = QChar(neu);
    }
    return ergebnis;
}

// Stored form of the record, one name and value per line, which pseudoLesen takes apart by the
// same names. All values go into one arg call, so a percent sign with a digit inside a value is
// not taken for a placeholder.
QString pseudoText(const TPseudoListR &pseudo)
{
    return u"Kundennummer|%1\r\nCodierung|%2\r\nUsername|%3\r\nPseudonymiersiertAm|%4\r\nProtokoll|%5\r\n"_s
        .arg(pseudo.Kundennummer, pseudo.Codierung, pseudo.Username, pseudo.PseudonymiersiertAm,
            pseudo.Protokoll);
}

// Fields without a line stay empty, and the order of the lines does not matter; if a name occurs
// twice, the later line wins.
TPseudoListR pseudoLesen(const QString &text)
{
    TPseudoListR pseudo;
    const QHash<QString, QString *> felder { { u"Kundennummer"_s, &pseudo.Kundennummer },
        { u"Codierung"_s, &pseudo.Codierung }, { u"Username"_s, &pseudo.Username },
        { u"PseudonymiersiertAm"_s, &pseudo.PseudonymiersiertAm }, { u"Protokoll"_s, &pseudo.Protokoll } };
    for (QString zeile : text.split(u'\n')) {
        if (zeile.endsWith(u'\r'))
            zeile.chop(1);
        // Only the first bar separates, so further bars belong to the value. Lines without a bar
        // or with an unknown name are skipped.
        const qsizetype strich = zeile.indexOf(u'|');
        if (strich < 0)
            continue;
        if (QString *feld = felder.value(zeile.left(strich)))
            *feld = zeile.mid(strich + 1);
    }
    return pseudo;
}

// The seed is encrypted as decimal text, which lets seedEntschluesseln check the decrypted result
// for digits.
QString seedVerschluesseln(int seed, const QString &aesSchluessel)
{
    return kalvero::Aes128Cbc(aesSchluessel).encryptToHex(QString::number(seed));
}

int seedEntschluesseln(const QString &codierung, const QString &aesSchluessel)
{
    QString klar;
    try {
        klar = kalvero::Aes128Cbc(aesSchluessel).decryptFromHex(codierung);
    } catch (const kalvero::CryptoError &) {
        // A failed decryption is treated like an unusable plain text: both fail the digit check
        // and end in the same message.
        klar.clear();
    }
    static const QRegularExpression ziffern(u"^\\d{1,5}$"_s);
    if (!ziffern.match(klar).hasMatch())
        throw kalvero::Error(
            u"Der Schlüssel der Pseudonymisierung kann nicht entschlüsselt werden: er ist beschädigt "
            "oder mit einem anderen Schlüssel verschlüsselt."_s);
    return klar.toInt();
}

// The order is free for the coding, as each value starts from the seed, but the set must match
// between scrambling and restoring. Referenz is left out because the row is found by it.
const QStringList &personenspalten()
{
    static const QStringList spalten { u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s,
        u"Namenzeile3"_s, u"StrasseHausNr"_s, u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonAuto"_s,
        u"TelefonMobil"_s, u"Telefax"_s, u"Internet"_s, u"NachnameLebenspartner"_s, u"VornameLebenspartner"_s,
        u"Kind1"_s, u"Kind2"_s, u"Kind3"_s, u"Kind4"_s, u"Kind5"_s, u"BemerkungenFamilie"_s,
        u"BemerkungenAllgemein"_s, u"VbKto01Name"_s, u"VbKto02Name"_s, u"VbKto03Name"_s, u"VbKto04Name"_s,
        u"VbKto05Name"_s, u"Email"_s, u"LegiNummer"_s, u"LegiNummer2"_s, u"AdresseBild"_s, u"Briefanrede1"_s,
        u"UmsatzsteuerID"_s, u"Email2"_s, u"Email3"_s, u"SozialversicherungsNr"_s,
        u"SozialversicherungsNrLP"_s, u"Kontonummer"_s, u"Kontoinhaber"_s, u"GeburtsnameKunde"_s,
        u"Steuernummer"_s, u"SteuernummerPartner"_s, u"KrankenkasseNr"_s, u"KrankenkasseNrPartner"_s,
        u"Meldeadresse"_s, u"DepotKontonummer"_s, u"SteuerIDNr"_s, u"SteuerIDNrPartner"_s,
        u"TelefonMobilLebenspartner"_s, u"BemerkungText"_s };
    return spalten;
}

Pseudoergebnis pseudonymisieren(
    const std::shared_ptr<Connection> &db, const QString &eingabe, const Pseudoumgebung &umgebung)
{
    Pseudoergebnis ergebnis;
    const std::optional<Kontaktkopf> kopf = kontaktFinden(*db, eingabe);
    if (!kopf)
        ablehnen(u"Die Referenznummer konnte nicht gefunden werden, Vorgang wird abgebrochen"_s);
    if (kopf->pseudonymisiert)
        ablehnen(u"Dieser Kontakt ist bereits pseudonymisiert, Vorgang wird abgebrochen"_s);
    // Asked before the seed is drawn and before the transaction, so a no leaves the data untouched
    // and returns a result with ausgefuehrt false.
    if (!umgebung.bestaetigen(
            u"Möchten Sie den Kontakt %1 / %2 wirklich pseudonymisieren?"_s.arg(eingabe, kopf->nachname)))
        return ergebnis;
    const int seed = umgebung.seedZiehen();
    // Starts from the existing record, so Protokoll keeps the entries of earlier rounds and gains
    // one, while the other fields are set anew.
    TPseudoListR pseudo = kopf->pseudo;
    pseudo.Kundennummer = eingabe;
    pseudo.Codierung = seedVerschluesseln(seed, umgebung.aesSchluessel);
    pseudo.Username = umgebung.benutzer;
    pseudo.PseudonymiersiertAm = zeitText(umgebung.jetzt);
    pseudo.Protokoll += u" / Verschlüsselt "_s + pseudo.PseudonymiersiertAm + u' ' + umgebung.benutzer;
    db->transaction([&] {
        for (const Bezugstabelle &t : bezugstabellen()) {
            // The table number is added here and again in wiederherstellen; both places must form
            // the same sum.
            bezugszeilenAendern(*db, t, kopf->referenz,
                [&](const QString &, const QString &wert) { return myCoder(wert, seed + t.k, true); });
            ergebnis.protokoll.append(t.tabelle);
        }
        ableitungenEntfernen(*db, kopf->referenz);
        ergebnis.protokoll.append(u"Telefonnummern und Geburtsdaten entfernt"_s);
        // The encrypted seed is written in the same UPDATE as the coded columns. Without it the
        // values could not be decoded later.
        kontaktzeileAendern(*db, kopf->referenz,
            [&](const QString &, const QVariant &wert) {
                return wert.isNull() ? wert : QVariant(myCoder(wert.toString(), seed, true));
            },
            u"Pseudonymisiert = :pseudo, KeinNewsletter = TRUE, GoogleID = '', NichtInListeAnzeigen = TRUE"_s,
            { { u"pseudo"_s, pseudoText(pseudo) } });
    });
    // Appended after the transaction call has returned, like the record and the flag below, so a
    // thrown error yields no finished result.
    ergebnis.protokoll.append(archivhinweis);
    ergebnis.datensatz = pseudoText(pseudo);
    ergebnis.ausgefuehrt = true;
    return ergebnis;
}

Pseudoergebnis wiederherstellen(
    const std::shared_ptr<Connection> &db, const QString &eingabe, const Pseudoumgebung &umgebung)
{
    Pseudoergebnis ergebnis;
    const std::optional<Kontaktkopf> kopf = kontaktFinden(*db, eingabe);
    if (!kopf)
        ablehnen(u"Die Kontaktnummer konnte nicht gefunden werden, Vorgang wird abgebrochen"_s);
    if (!kopf->pseudonymisiert)
        ablehnen(u"Dieser Kontakt ist nicht pseudonymisiert, Vorgang wird abgebrochen"_s);
    // Decrypted before the transaction: with a wrong key or a damaged record the exception comes
    // before anything is written.
    const int seed = seedEntschluesseln(kopf->pseudo.Codierung, umgebung.aesSchluessel);
    TPseudoListR pseudo = kopf->pseudo;
    // The empty Codierung makes the contact count as plain again, so it can be pseudonymised anew
    // or marked as deleted. The remaining fields keep the trace of the last pseudonymisation.
    pseudo.Codierung.clear();
    pseudo.Protokoll += u" / Entschlüsselt "_s + zeitText(umgebung.jetzt) + u' ' + umgebung.benutzer;
    db->transaction([&] {
        for (const Bezugstabelle &t : bezugstabellen()) {
            bezugszeilenAendern(*db, t, kopf->referenz,
                [&](const QString &, const QString &wert) { return myCoder(wert, seed + t.k, false); });
            ergebnis.protokoll.append(t.tabelle);
        }
        // Only the personal columns and the record are written back. KeinNewsletter and
        // NichtInListeAnzeigen stay TRUE and GoogleID stays empty, as pseudonymisieren left them.
        kontaktzeileAendern(*db, kopf->referenz,
            [&](const QString &, const QVariant &wert) {
                return wert.isNull() ? wert : QVariant(myCoder(wert.toString(), seed, false));
            },
            u"Pseudonymisiert = :pseudo"_s, { { u"pseudo"_s, pseudoText(pseudo) } });
        // Must follow the update of the contact row, since it reads that row again; earlier it
        // would index the scrambled phone numbers.
        ableitungenNeuSchreiben(db, kopf->referenz, umgebung.jetzt.date());
        ergebnis.protokoll.append(u"Telefonnummern und Geburtsdaten neu geschrieben"_s);
    });
    ergebnis.datensatz = pseudoText(pseudo);
    ergebnis.ausgefuehrt = true;
    return ergebnis;
}

Pseudoergebnis alsGeloeschtMarkieren(
    const std::shared_ptr<Connection> &db, const QString &eingabe, const Pseudoumgebung &umgebung)
{
    Pseudoergebnis ergebnis;
    const std::optional<Kontaktkopf> kopf = kontaktFinden(*db, eingabe);
    if (!kopf)
        ablehnen(u"Die Kontaktnummer konnte nicht gefunden werden, Vorgang wird abgebrochen"_s);
    // A pseudonymised contact is turned away because overwriting would leave a record whose
    // Codierung no longer belongs to any coded text; a later restore would then decode the word
    // GELOESCHT.
    if (kopf->pseudonymisiert)
        ablehnen(u"Dieser Kontakt ist pseudonymisiert, bitte erst die Verschlüsselung aufheben, Vorgang wird "
                 "abgebrochen"_s);
    if (!umgebung.bestaetigen(
            u"Möchten Sie den Kontakt %1 / %2 wirklich als GELOESCHT markieren? (Rückgängigmachen nicht möglich)"_s
                .arg(eingabe, kopf->nachname)))
        return ergebnis;
    db->transaction([&] {
        // Two passes over the same list: tables to be overwritten first, then those whose rows are
        // removed. The log shows the tables in that order.
        for (const Bezugstabelle &t : bezugstabellen()) {
            if (t.loeschung != Loeschart::Ueberschreiben)
                continue;
            // The old value is ignored, but null columns are not offered to the callback and so
            // stay null in the related tables.
            bezugszeilenAendern(*db, t, kopf->referenz,
                [&](const QString &spalte, const QString &) { return geloeschtFuer(t.tabelle, spalte); });
            ergebnis.protokoll.append(t.tabelle);
        }
        // Here null columns get the word as well, so the contact row does not show which of its
        // personal columns were filled before.
        kontaktzeileAendern(*db, kopf->referenz,
            [](const QString &spalte, const QVariant &) {
                return QVariant(geloeschtFuer(u"stamm"_s, spalte));
            },
            u"KeinNewsletter = TRUE, GoogleID = '', NichtInListeAnzeigen = TRUE"_s, {});
        for (const Bezugstabelle &t : bezugstabellen()) {
            if (t.loeschung != Loeschart::Entfernen)
                continue;
            // Call entries are removed as whole rows and not overwritten; the condition is the one
            // used for reading, so it covers the same rows that coding would change.
            db->exec(
                u"DELETE FROM %1 WHERE %2"_s.arg(t.tabelle, bedingung(t)), schluesselwerte(kopf->referenz));
            ergebnis.protokoll.append(t.tabelle + u" gelöscht"_s);
        }
        ableitungenEntfernen(*db, kopf->referenz);
        ergebnis.protokoll.append(u"Telefonnummern gelöscht"_s);
        ergebnis.protokoll.append(u"Geburtsdaten gelöscht"_s);
    });
    ergebnis.protokoll.append(
        u"Prüfen Sie bitte, ob im Dokumentarchiv Informationen gelöscht werden müssen."_s);
    // datensatz stays empty, because marking neither creates nor changes a pseudonymisation
    // record.
    ergebnis.ausgefuehrt = true;
    return ergebnis;
}
