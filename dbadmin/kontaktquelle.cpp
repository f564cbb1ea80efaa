/*
 * Reads a vCard or an Outlook CSV export into a list of entries and stores these as contacts in
 * `stamm`. outlookdateiLesen picks the reader by the content, and both readers fill the same
 * fields and give each entry an EntryID. outlookImportieren looks that EntryID up in
 * Outlookschluessel to find the Referenz of an earlier run, then updates, skips or creates the
 * contacts in one transaction. A row that throws undoes the whole run and is the one row reported.
 * New keys are written to the key file only after the commit.
 */
#include "dbadmin/kontaktquelle.h"

#include "dbadmin/kontaktimport.h"
#include "platform/app/error.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <optional>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;

namespace kontaktquelleintern {

// Gives the same 20 hex digits for the same text, so an unchanged card or row is recognised in a
// later run, while an edited one gets another key.
QString digest(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

// Entries carry dates as text in this one format, which eintragSchreiben parses again; both places
// must keep the same pattern.
QString datumText(const QDate &datum)
{
    return datum.isValid() ? datum.toString(u"dd.MM.yyyy"_s) : QString();
}

// ---- vCard --------------------------------------------------------------------------------

QString vcardWert(const QString &roh)
{
    // Resolves backslash escapes: `\n` and `\N` become a line break, any other escaped character
    // stands for itself, and a lone backslash at the very end is kept.
    QString wert;
    for (qsizetype i = 0; i < roh.size(); ++i) {
        if (roh[i] == u'\\' && i + 1 < roh.size()) {
            const QChar naechstes = roh[++i];
            wert += (naechstes == u'n' || naechstes == u'N') ? QChar(u'\n') : naechstes;
        } else {
            wert += roh[i];
        }
    }
    return wert;
}

// The parts of a structured value (N, ADR), split at unescaped semicolons.
QStringList vcardTeile(const QString &roh)
{
    // Starts with one empty part, so last() is valid from the first character and an empty value
    // still gives one part.
    QStringList teile { QString() };
    for (qsizetype i = 0; i < roh.size(); ++i) {
        if (roh[i] == u'\\' && i + 1 < roh.size()) {
            // The escape is copied unresolved, so that its semicolon does not split here and is
            // resolved just once below: `Meier\;Co;Anna` gives "Meier;Co" and "Anna".
            teile.last() += roh[i];
            teile.last() += roh[++i];
        } else if (roh[i] == u';') {
            teile.append(QString());
        } else {
            teile.last() += roh[i];
        }
    }
    for (QString &teil : teile)
        teil = vcardWert(teil);
    return teile;
}

QDate vcardDatum(QString wert)
{
    // Cutting to the length of the format drops a time that follows: "19800102T00" is read as
    // 19800102. A date without a year fits neither format and gives an invalid date.
    wert = wert.trimmed().left(10);
    for (const QString &format : { u"yyyy-MM-dd"_s, u"yyyyMMdd"_s })
        if (const QDate datum = QDate::fromString(wert.left(format.size()), format); datum.isValid())
            return datum;
    return {};
}

Outlookeintrag karteLesen(const QStringList &zeilen, const QString &karte)
{
    Outlookeintrag eintrag(OUTLOOKFELD_LAST);
    for (const QString &zeile : zeilen) {
        const qsizetype doppelpunkt = zeile.indexOf(u':');
        if (doppelpunkt < 0)
            continue;
        // Upper case makes property names and types match in any case; the value in roh keeps its
        // own.
        const QString kopf = zeile.left(doppelpunkt).toUpper();
        const QString roh = zeile.mid(doppelpunkt + 1);
        // A group prefix ("item1.TEL") is not part of the name.
        const QString name = kopf.section(u';', 0, 0).section(u'.', -1);
        const QString typen = kopf.section(u';', 1);
        const auto typ = [&](const char *art) { return typen.contains(QLatin1StringView(art)); };
        // The first value that is not empty wins, so a second EMAIL line does not replace the
        // first.
        const auto setzen = [&](Outlookfeld feld, const QString &wert) {
            if (eintrag[feld].isEmpty())
                eintrag[feld] = wert.trimmed();
        };
        if (name == u"N"_s) {
            const QStringList teile = vcardTeile(roh);
            setzen(Lastname, teile.value(0));
            setzen(Firstname, teile.value(1));
            setzen(Title, teile.value(3));
        } else if (name == u"X-CUSTOMERID"_s) {
            setzen(CustomerID, vcardWert(roh));
        } else if (name == u"X-ACCOUNT"_s) {
            setzen(Account, vcardWert(roh));
        } else if (name == u"UID"_s) {
            setzen(EntryID, vcardWert(roh));
        } else if (name == u"EMAIL"_s) {
            setzen(Email1address, vcardWert(roh));
        } else if (name == u"BDAY"_s) {
            setzen(Birthday, datumText(vcardDatum(vcardWert(roh))));
        } else if (name == u"ADR"_s) {
            const QStringList teile = vcardTeile(roh);
            const bool geschaeft = typ("WORK");
            // The positions are fixed by the vCard format; parts 0, 1 and 4 are not used. value()
            // gives an empty string when the card has fewer parts. An address without the type
            // WORK counts as the home address.
            setzen(geschaeft ? BusinessStreet : HomeStreet, teile.value(2));
            setzen(geschaeft ? BusinessCity : HomeCity, teile.value(3));
            setzen(geschaeft ? BusinessPostalcode : HomePostalcode, teile.value(5));
            setzen(geschaeft ? BusinessCountry : HomeCountry, teile.value(6));
        } else if (name == u"TEL"_s) {
            QString nummer = vcardWert(roh).trimmed();
            if (nummer.startsWith(u"tel:"_s, Qt::CaseInsensitive))
                nummer = nummer.mid(4);
            // The order matters because a number can have several types: "TYPE=WORK,FAX" must
            // reach the fax field and "TYPE=WORK,CELL" the mobile one, before WORK alone is taken
            // as the business telephone.
            if (typ("FAX"))
                setzen(typ("WORK") ? BusinessFax : HomeFax, nummer);
            else if (typ("CELL"))
                setzen(Mobiletelephone, nummer);
            else if (typ("WORK"))
                setzen(BusinessTelephone, nummer);
            else
                setzen(HomeTelephone, nummer);
        }
    }
    // A card without a UID is identified by its content, so that its contact's key can still be
    // found in the next run.
    if (eintrag[EntryID].isEmpty())
        eintrag[EntryID] = digest(karte);
    return eintrag;
}

// ---- Outlook CSV ---------------------------------------------------------------------------

const QHash<QString, Outlookfeld> &csvSpalten()
{
    // English and German headings lead to the same field. The keys must be in lower case, because
    // outlookCsvEintraege trims and lowers a heading before it looks it up.
    static const QHash<QString, Outlookfeld> spalten {
        { u"customer id"_s, CustomerID },
        { u"kunden-id"_s, CustomerID },
        { u"kundennummer"_s, CustomerID },
        { u"title"_s, Title },
        { u"anrede"_s, Title },
        { u"last name"_s, Lastname },
        { u"nachname"_s, Lastname },
        { u"first name"_s, Firstname },
        { u"vorname"_s, Firstname },
        { u"home street"_s, HomeStreet },
        { u"straße privat"_s, HomeStreet },
        { u"home postal code"_s, HomePostalcode },
        { u"postleitzahl privat"_s, HomePostalcode },
        { u"home city"_s, HomeCity },
        { u"ort privat"_s, HomeCity },
        { u"home country/region"_s, HomeCountry },
        { u"land/region privat"_s, HomeCountry },
        { u"home phone"_s, HomeTelephone },
        { u"telefon privat"_s, HomeTelephone },
        { u"mobile phone"_s, Mobiletelephone },
        { u"mobiltelefon"_s, Mobiletelephone },
        { u"home fax"_s, HomeFax },
        { u"fax privat"_s, HomeFax },
        { u"e-mail address"_s, Email1address },
        { u"e-mail-adresse"_s, Email1address },
        { u"birthday"_s, Birthday },
        { u"geburtstag"_s, Birthday },
        { u"business street"_s, BusinessStreet },
        { u"straße geschäftlich"_s, BusinessStreet },
        { u"business postal code"_s, BusinessPostalcode },
        { u"postleitzahl geschäftlich"_s, BusinessPostalcode },
        { u"business city"_s, BusinessCity },
        { u"ort geschäftlich"_s, BusinessCity },
        { u"business country/region"_s, BusinessCountry },
        { u"land/region geschäftlich"_s, BusinessCountry },
        { u"business fax"_s, BusinessFax },
        { u"fax geschäftlich"_s, BusinessFax },
        { u"business phone"_s, BusinessTelephone },
        { u"telefon geschäftlich"_s, BusinessTelephone },
        { u"account"_s, Account },
        { u"konto"_s, Account },
    };
    return spalten;
}

// Outlook writes a missing birthday as "0.0.00"; German exports day first, English month first.
QString csvDatum(const QString &text)
{
    // The separators tell the formats apart, so 3.4.1980 is 3 April and 3/4/1980 is 4 March. Text
    // that fits none, such as "0.0.00", gives an empty birthday.
    for (const QString &format : { u"d.M.yyyy"_s, u"M/d/yyyy"_s, u"yyyy-MM-dd"_s })
        if (const QDate datum = QDate::fromString(text.trimmed(), format); datum.isValid())
            return datumText(datum);
    return {};
}

} // namespace kontaktquelleintern

using namespace kontaktquelleintern;

QStringList outlookUeberschriften()
{
    return { u"CustomerID"_s, u"Title"_s, u"Lastname"_s, u"Firstname"_s, u"Homeaddress-Street"_s,
        u"Homeaddress-Postalcode"_s, u"Homeaddress-City"_s, u"Homeaddress-Country"_s,
        u"Home-Telephonenumer"_s, u"Mobiletelephonenumber"_s, u"Home-Faxnumber"_s, u"Email1address"_s,
        u"Birthday"_s, u"Businessaddress-Street"_s, u"Businessaddress-Postalcode"_s,
        u"Businessaddress-City"_s, u"Businessaddress-Country"_s, u"Business-Faxnumber"_s,
        u"Business-Telephonenumber"_s, u"EntryID"_s, u"Account"_s };
}

QList<Outlookeintrag> vcardEintraege(const QString &text)
{
    // Folded lines continue with a blank or a tab.
    QString entfaltet = text;
    // The line ends must be unified first, since the folding pattern looks only for a plain line
    // feed. Only one blank is removed with it: "NOTE:ab", then " c" on the next line, becomes
    // "NOTE:abc".
    entfaltet.replace(u"\r\n"_s, u"\n"_s);
    entfaltet.replace(QRegularExpression(u"\n[ \t]"_s), QString());
    QList<Outlookeintrag> eintraege;
    QStringList karte;
    bool inKarte = false;
    for (const QString &zeile : entfaltet.split(u'\n')) {
        const QString oben = zeile.trimmed().toUpper();
        if (oben == u"BEGIN:VCARD"_s) {
            // A card that never ended is dropped here, so its lines do not mix with those of the
            // next one.
            karte.clear();
            inKarte = true;
        } else if (oben == u"END:VCARD"_s && inKarte) {
            eintraege.append(karteLesen(karte, karte.join(u'\n')));
            inKarte = false;
        } else if (inKarte) {
            karte.append(zeile);
        }
    }
    // Also reached when a card begins but no END:VCARD follows, since a card is stored only at its
    // end.
    if (eintraege.isEmpty())
        throw kalvero::SheetError(u"Die Datei enthält keine Visitenkarte (vCard)."_s);
    return eintraege;
}

QList<Outlookeintrag> outlookCsvEintraege(const kalvero::SheetRows &zeilen)
{
    if (zeilen.isEmpty())
        throw kalvero::SheetError(u"Die Datei ist leer."_s);
    // Maps column numbers to fields, so the columns may come in any order and unknown ones are
    // left out.
    QHash<int, Outlookfeld> spalteZuFeld;
    for (int i = 0; i < zeilen.constFirst().size(); ++i) {
        const auto it = csvSpalten().constFind(zeilen.constFirst().at(i).trimmed().toLower());
        if (it != csvSpalten().cend())
            spalteZuFeld.insert(i, *it);
    }
    // The surname column is what marks the file as an Outlook export; without it no entry could
    // become a new contact.
    if (!spalteZuFeld.values().contains(Lastname))
        throw kalvero::SheetError(
            u"Die Datei ist kein Outlook-Export: die Spalte „Last Name“ bzw. „Nachname“ fehlt."_s);
    QList<Outlookeintrag> eintraege;
    for (qsizetype z = 1; z < zeilen.size(); ++z) {
        Outlookeintrag eintrag(OUTLOOKFELD_LAST);
        for (auto it = spalteZuFeld.cbegin(); it != spalteZuFeld.cend(); ++it) {
            // value() gives an empty string for a row shorter than the headings.
            const QString wert = zeilen.at(z).value(it.key()).trimmed();
            eintrag[it.value()] = it.value() == Birthday ? csvDatum(wert) : wert;
        }
        // All columns count, also the unknown ones. The separator U+001F keeps the cells "ab", "c"
        // apart from "a", "bc", which would otherwise give the same digest.
        eintrag[EntryID] = digest(zeilen.at(z).join(QChar(0x1F)));
        eintraege.append(eintrag);
    }
    return eintraege;
}

QList<Outlookeintrag> outlookdateiLesen(const QString &datei)
{
    QFile quelle(datei);
    if (!quelle.open(QIODevice::ReadOnly))
        throw kalvero::SheetError(
            u"Die Datei %1 kann nicht geöffnet werden: %2"_s.arg(datei, quelle.errorString()));
    const QByteArray inhalt = quelle.read(qint64(64) << 20);
    // The content decides, not the file name. The second test skips three bytes, the length of a
    // UTF-8 byte order mark.
    if (inhalt.trimmed().toUpper().startsWith("BEGIN:VCARD")
        || inhalt.mid(3).trimmed().toUpper().startsWith("BEGIN:VCARD")) {
        // UTF-8 is tried first because it reports bytes that do not fit: an "ü" from Windows-1252
        // is the byte FC, which is never valid in UTF-8, so such a file is decoded again.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(inhalt);
        if (utf8.hasError())
            text = kalvero::decodeWindows1252(inhalt);
        // trimmed() does not remove a byte order mark, and with it the first line would not equal
        // BEGIN:VCARD, so the first card would be lost.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return vcardEintraege(text);
    }
    return outlookCsvEintraege(kalvero::parseCsv(inhalt));
}

Outlookschluessel::Outlookschluessel(QString datei)
    : m_datei(std::move(datei))
{
    // A file that cannot be opened, as before the first import, leaves the map empty; every lookup
    // then gives an empty key.
    QFile quelle(m_datei);
    if (!quelle.open(QIODevice::ReadOnly))
        return;
    for (const QString &zeile : QString::fromUtf8(quelle.readAll()).split(u'\n')) {
        // The last equals sign separates, because an EntryID may contain some itself: "ab=c=17"
        // gives the id "ab=c" and the key 17. Lines without a sign or without an id are skipped.
        const qsizetype gleich = zeile.lastIndexOf(u'=');
        if (gleich > 0)
            m_werte.insert(zeile.left(gleich), zeile.mid(gleich + 1).trimmed());
    }
}

QString Outlookschluessel::schluessel(const QString &entryId) const
{
    return m_werte.value(entryId);
}

void Outlookschluessel::setzen(const QString &entryId, const QString &schluessel)
{
    // Changes only the map in memory; speichern writes it to the file.
    m_werte.insert(entryId, schluessel);
}

void Outlookschluessel::speichern() const
{
    QByteArray inhalt;
    // Each entry takes one line, so a line break inside an id would tear it apart for the
    // constructor.
    for (auto it = m_werte.cbegin(); it != m_werte.cend(); ++it)
        inhalt += (QString(it.key()).remove(u'\n') + u'=' + it.value() + u'\n').toUtf8();
    // QSaveFile replaces the old file only at commit(), so a failed write leaves the former keys
    // in place.
    QSaveFile ziel(m_datei);
    if (!ziel.open(QIODevice::WriteOnly) || ziel.write(inhalt) != inhalt.size() || !ziel.commit())
        throw kalvero::Error(
            u"Die Schlüssel der Outlook-Kontakte konnten nicht in %1 gespeichert werden: %2"_s.arg(
                m_datei, ziel.errorString()));
}

namespace kontaktquelleintern {

// Yellow is set on an entry for a new contact before it is stored, green replaces it once stored,
// sky blue stands for an updated contact, and red for an entry without a surname or the one that
// stopped the run.
const QColor outlookGelb(255, 255, 0);
const QColor outlookRot(255, 0, 0);
const QColor outlookGruen(0, 128, 0);
const QColor outlookHimmelblau(166, 202, 240);

// Thrown to leave the transaction with the entry that failed; zeile is its index in the list of
// entries, counted from 0, not a line of the file.
struct Outlookzeilenfehler
{
    int zeile;
    QString grund;
};

// The fixed mapping of an entry onto the contact row.
void eintragSchreiben(Dataset &stamm, const Outlookeintrag &e, const QDate &heute)
{
    kontaktfeldSetzen(stamm, u"Nachname"_s, e[Lastname], 40);
    kontaktfeldSetzen(stamm, u"Vorname"_s, e[Firstname], 40);
    kontaktfeldSetzen(stamm, u"Anrede"_s, e[Title], 15);
    kontaktfeldSetzen(stamm, u"Email"_s, e[Email1address], 50);
    const QDate geburt = QDate::fromString(e[Birthday], u"dd.MM.yyyy"_s);
    // A birthday that is missing, unreadable, today or in the future leaves the column as it is.
    if (geburt.isValid() && geburt < heute)
        stamm.setValue(u"Geburtsdatum"_s, QDateTime(geburt, QTime(0, 0)));
    // The home city alone decides for the whole address, so that parts of two addresses never mix.
    // An entry with a home street but no home city gets its business address.
    const bool privat = !e[HomeCity].isEmpty();
    kontaktfeldSetzen(stamm, u"StrasseHausNr"_s, e[privat ? HomeStreet : BusinessStreet], 40);
    kontaktfeldSetzen(stamm, u"PLZ"_s, e[privat ? HomePostalcode : BusinessPostalcode], 6);
    kontaktfeldSetzen(stamm, u"Ort"_s, e[privat ? HomeCity : BusinessCity], 40);
    kontaktfeldSetzen(stamm, u"Land"_s, e[privat ? HomeCountry : BusinessCountry], 40);
    kontaktfeldSetzen(stamm, u"TelefonPrivat"_s, e[HomeTelephone], 25);
    kontaktfeldSetzen(stamm, u"TelefonMobil"_s, e[Mobiletelephone], 25);
    kontaktfeldSetzen(stamm, u"TelefonGeschaeftlich"_s, e[BusinessTelephone], 50);
    kontaktfeldSetzen(stamm, u"Kundennummer"_s, e[Account], 20);
    kontaktfeldSetzen(stamm, u"Telefax"_s, e[HomeFax].isEmpty() ? e[BusinessFax] : e[HomeFax], 25);
}

} // namespace kontaktquelleintern

Outlookergebnis outlookImportieren(const std::shared_ptr<Connection> &db, QList<Outlookeintrag> &eintraege,
    bool aktualisieren, Outlookschluessel &schluessel, const Kontaktumgebung &umgebung)
{
    Outlookergebnis ergebnis;
    QHash<int, QString> neueSchluessel; // by entry, recorded once the run is stored
    std::vector<std::pair<double, Archivumzug>> umzuege;
    const QDate heute = umgebung.jetzt.date();
    schluesselzaehlerSicherstellen(*db);
    // An entry this program gave a key before carries it, as Outlook would after the write-back.
    for (Outlookeintrag &e : eintraege)
        if (e[CustomerID].trimmed().isEmpty())
            e[CustomerID] = schluessel.schluessel(e[EntryID]);
    try {
        db->transaction([&] {
            const double stundensatz = beraterStundensatz(*db);
            double neueReferenz = 0;
            kalvero::db::QueryDataset kontakt(db);
            kontakt.setSql(u"SELECT * FROM stamm WHERE Referenz = :r"_s);
            // Captures neueReferenz by reference, so the loop must set it before append(), which
            // needs it for the new row.
            kontakt.onNewRecord
                = [&](Dataset &d) { kontaktVorbelegen(d, neueReferenz, umgebung, stundensatz); };
            // The moves are only collected here and carried out after the commit; a run that is
            // rolled back returns before it reaches them.
            kontakt.beforePost = [&](Dataset &d) {
                if (auto umzug = kontaktVorDemSpeichern(d, umgebung))
                    umzuege.emplace_back(d.value(u"Referenz"_s).toDouble(), *umzug);
            };
            for (int i = 0; i < eintraege.size(); ++i) {
                const Outlookeintrag &e = eintraege.at(i);
                Outlookmarke &marke = ergebnis.marken[i];
                const QString kennung = e[CustomerID].trimmed();
                const bool mitName = !e[Lastname].trimmed().isEmpty();
                try {
                    double referenz = 0;
                    if (!kennung.isEmpty()) {
                        // At most 15 digits, because a double holds every whole number of that
                        // length exactly. The second test turns away "0" and "000".
                        static const QRegularExpression ganzzahl(u"^\\d{1,15}$"_s);
                        if (!ganzzahl.match(kennung).hasMatch() || kennung.toDouble() < 1)
                            throw Outlookzeilenfehler { i,
                                u"„%1“ ist keine gültige Referenz (CustomerID)."_s.arg(kennung) };
                        referenz = kennung.toDouble();
                        // One dataset serves all entries; a new parameter takes effect by closing
                        // and opening it again.
                        kontakt.setParam(u"r"_s, referenz);
                        kontakt.close();
                        kontakt.open();
                        if (!kontakt.isEmpty()) {
                            // Without aktualisieren a contact that exists stays untouched and its
                            // entry gets no colour.
                            if (!aktualisieren)
                                continue;
                            // A missing surname marks the entry and goes on with the next, unlike
                            // an invalid CustomerID, which ends the run.
                            if (!mitName) {
                                marke = { outlookRot, true };
                                continue;
                            }
                            kontakt.edit();
                            eintragSchreiben(kontakt, e, heute);
                            kontakt.post();
                            marke.marke = outlookHimmelblau;
                            continue;
                        }
                    }
                    marke.marke = outlookGelb;
                    if (!mitName) {
                        marke = { outlookRot, true };
                        continue;
                    }
                    // A CustomerID that no contact has is kept as the new contact's Referenz: 4711
                    // creates contact 4711. Only an entry without one gets the next free key.
                    neueReferenz = referenz > 0 ? referenz : neueKontaktreferenz(*db);
                    kontakt.setParam(u"r"_s, neueReferenz);
                    kontakt.close();
                    kontakt.open();
                    kontakt.append();
                    eintragSchreiben(kontakt, e, heute);
                    kontakt.post();
                    marke.marke = outlookGruen;
                    // Only keys given here need recording; an entry that brought its own number
                    // finds its contact by it next time.
                    if (referenz == 0)
                        neueSchluessel.insert(i, kalvero::db::formatKey(neueReferenz));
                } catch (const Outlookzeilenfehler &) {
                    throw;
                } catch (const std::exception &fehler) {
                    // Ties the error to its entry, so that the handler outside the transaction can
                    // name the row.
                    throw Outlookzeilenfehler { i, kalvero::db::userMessage(fehler) };
                }
            }
        });
    } catch (const Outlookzeilenfehler &fehler) {
        // The contacts of earlier entries were rolled back, so their marks go too and only the
        // failing one stays. Errors that arise outside the loop, such as in the commit, are not
        // caught here and reach the caller.
        ergebnis.marken.clear();
        ergebnis.marken[fehler.zeile].marke = outlookRot;
        ergebnis.fehlerzeile = fehler.zeile;
        ergebnis.fehler = fehler.grund;
        return ergebnis;
    }
    importArchivordnerNachziehen(db, umzuege);
    // Waits for the commit, so that the key file never points to contacts that were rolled back.
    // The entries get their keys as well, which lets the caller pass them on.
    for (auto it = neueSchluessel.cbegin(); it != neueSchluessel.cend(); ++it) {
        schluessel.setzen(eintraege.at(it.key())[EntryID], it.value());
        eintraege[it.key()][CustomerID] = it.value();
    }
    if (!neueSchluessel.isEmpty())
        schluessel.speichern();
    return ergebnis;
}
