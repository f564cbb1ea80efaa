/*
 * Holds the field lists of a letter page and the operations on its rows: adding sample rows,
 * copying fields, changing fonts and converting RTF. Functions that alter an existing row go
 * through bearbeiten() and leave the posting to the caller, while the two sample functions append
 * and post a row of their own. The font functions load a stored block into a QTextDocument, so
 * RTF, HTML and plain text all come out as Qt HTML.
 */
#include "correspondence/briefe/briefregeln.h"

#include "correspondence/briefe/rtfleser.h"
#include "platform/db/dataset.h"
#include "platform/ini/inifile.h"

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// Calls edit() only from Browse, so a row already being inserted or edited keeps its state and
// several calls in a row do no harm.
void bearbeiten(Dataset &daten)
{
    if (daten.state() == DatasetState::Browse)
        daten.edit();
}

// Null and the empty string both end up as a cleared field, so an empty source overwrites old text
// instead of leaving it in place.
void textSetzen(Dataset &daten, const QString &feld, const QVariant &wert)
{
    if (wert.isNull() || wert.toString().isEmpty())
        daten.field(feld).clear();
    else
        daten.setValue(feld, wert);
}

// Compares beginnings without regard to case, so a row named "mustereinstellung 2" also counts as
// the sample and stops a second one from being added.
bool zeileBeginntMit(Dataset &daten, const QString &feld, const QString &anfang)
{
    bool gefunden = false;
    daten.forEachRow({ &daten.field(feld) }, [&](const QVariantList &werte) {
        gefunden = gefunden || werte.value(0).toString().startsWith(anfang, Qt::CaseInsensitive);
    });
    return gefunden;
}

} // namespace

// The spelling matters down to the case, as in "ReferenzText3" but "Referenztext4":
// briefseiteBinden() puts "edt" before each name and findChild() compares object names
// case-sensitively.
const QStringList &brieftextfelder()
{
    static const QStringList felder { u"Firmenname"_s, u"Kopf"_s, u"Absenderzeile"_s, u"Versandzeile"_s,
        u"AdresseBild"_s, u"ReferenzText1"_s, u"ReferenzText2"_s, u"ReferenzText3"_s, u"Referenztext4"_s,
        u"Referenztext5"_s, u"Referenz1"_s, u"Referenz2"_s, u"Referenz3"_s, u"Referenz4"_s, u"Datum"_s,
        u"Betreff"_s, u"Anrede"_s, u"Haupttext"_s, u"Gruss"_s, u"Fusslinks"_s, u"Fussmitte"_s,
        u"Fussrechts"_s, u"Reserve1"_s, u"Reserve2"_s, u"Reserve3"_s, u"Reserve4"_s, u"Reserve5"_s };
    return felder;
}

const QStringList &voreinstellungsfelder()
{
    static const QStringList felder { u"Firmenname"_s, u"Kopf"_s, u"Absenderzeile"_s, u"ReferenzText1"_s,
        u"ReferenzText2"_s, u"ReferenzText3"_s, u"Referenztext4"_s, u"Referenztext5"_s, u"Fusslinks"_s,
        u"Fussmitte"_s, u"Fussrechts"_s };
    return felder;
}

const QStringList &textvorlagenfelder()
{
    static const QStringList felder { u"Versandzeile"_s, u"Betreff"_s, u"Referenz1"_s, u"Referenz2"_s,
        u"Referenz3"_s, u"Referenz4"_s, u"Haupttext"_s, u"Gruss"_s, u"Reserve1"_s, u"Reserve2"_s,
        u"Reserve3"_s, u"Reserve4"_s, u"Reserve5"_s };
    return felder;
}

bool mustereinstellungAnlegen(Dataset &voreinstellungen, const Dataset &sysdat)
{
    if (zeileBeginntMit(voreinstellungen, u"Einstellung"_s, mustereinstellung))
        return false;
    const auto wert = [&](const QString &feld) { return sysdat.value(feld).toString(); };
    const QString name = wert(u"FBVorname"_s) + u' ' + wert(u"FBNachname"_s);
    voreinstellungen.append();
    voreinstellungen.setValue(u"Einstellung"_s, mustereinstellung);
    // The separators are fixed, so an empty street gives "Name -  - PLZ Ort" with both dashes
    // still there.
    voreinstellungen.setValue(u"Absenderzeile"_s,
        name + u" - "_s + wert(u"FBStrasse"_s) + u" - "_s + wert(u"FBPLZ"_s) + u' ' + wert(u"FBOrt"_s));
    voreinstellungen.setValue(u"ReferenzText1"_s, u"Ihr Zeichen"_s);
    voreinstellungen.setValue(u"ReferenzText2"_s, u"Ihre Nachricht vom"_s);
    voreinstellungen.setValue(u"ReferenzText3"_s, u"Unser Zeichen"_s);
    voreinstellungen.setValue(u"Referenztext4"_s, u"Unsere Nachricht vom"_s);
    voreinstellungen.setValue(u"Referenztext5"_s, u"Datum"_s);
    voreinstellungen.setValue(u"Firmenname"_s, name);
    voreinstellungen.setValue(u"Kopf"_s, name);
    voreinstellungen.setValue(u"Fusslinks"_s, u"Steuernummer:"_s + QString(16, u' ') + u"Finanzamt: "_s);
    voreinstellungen.post();
    return true;
}

bool mustervorlageAnlegen(Dataset &vorlagen)
{
    if (zeileBeginntMit(vorlagen, u"Vorlage"_s, musterTerminbestaetigung))
        return false;
    vorlagen.append();
    vorlagen.setValue(u"Vorlage"_s, musterTerminbestaetigung);
    vorlagen.setValue(u"Betreff"_s, u"Terminbestätigung"_s);
    vorlagen.setValue(u"Haupttext"_s,
        u"ich komme zurück auf das mit Ihnen geführte Telefonat und bestätigen Ihnen den vereinbarten "
        "Termin für den .... um ... Uhr in Ihrem Hause. Ich freue mich auf unser Gespräch."_s);
    vorlagen.setValue(u"Gruss"_s, u"Mit freundlichen Grüssen"_s);
    vorlagen.post();
    return true;
}

// Puts a browsing target row into edit first; fields not named in felder keep their value.
void felderKopieren(const Dataset &von, Dataset &nach, const QStringList &felder)
{
    bearbeiten(nach);
    for (const QString &feld : felder)
        textSetzen(nach, feld, von.value(feld));
}

void firmendatenUebernehmen(const Dataset &sysdat, Dataset &ziel)
{
    // Source field first, target second. The names differ for the letterhead: kopflinksoben fills
    // Firmenname and Kopfrechts fills Kopf.
    static const QList<std::pair<QString, QString>> zuordnung { { u"fusslinks"_s, u"Fusslinks"_s },
        { u"fussmitte"_s, u"Fussmitte"_s }, { u"fussrechts"_s, u"Fussrechts"_s },
        { u"Absenderzeile"_s, u"Absenderzeile"_s }, { u"kopflinksoben"_s, u"Firmenname"_s },
        { u"Kopfrechts"_s, u"Kopf"_s } };
    bearbeiten(ziel);
    for (const auto &[von, nach] : zuordnung)
        textSetzen(ziel, nach, sysdat.value(von));
}

void andereAdresseUebernehmen(const Dataset &kontakt, Dataset &brief)
{
    bearbeiten(brief);
    textSetzen(brief, u"AdresseBild"_s, kontakt.value(u"AdresseBild"_s));
    textSetzen(brief, u"Anrede"_s, kontakt.value(u"Briefanrede1"_s));
    // Reserve3 is also in textvorlagenfelder(), so copying those fields into the letter afterwards
    // replaces the fax number, or clears it when the source is empty.
    textSetzen(brief, u"Reserve3"_s, kontakt.value(u"Telefax"_s));
}

void richTextLaden(QTextDocument &dokument, const QString &gespeichert)
{
    // RTF is tested first because neither of the Qt branches below can interpret it.
    if (istRtf(gespeichert))
        dokument.setHtml(rtfAlsHtml(gespeichert).html);
    else if (Qt::mightBeRichText(gespeichert))
        dokument.setHtml(gespeichert);
    else
        dokument.setPlainText(gespeichert);
}

// Unlike mitSchrift(), this does not wrap plain text in HTML; anything but RTF comes back
// unchanged.
QString alsRichText(const QString &gespeichert)
{
    return istRtf(gespeichert) ? rtfAlsHtml(gespeichert).html : gespeichert;
}

QString mitSchrift(const QString &gespeichert, const QFont &schrift, bool nurFamilie)
{
    // toHtml() gives a full HTML frame even for an empty document, so without this return an empty
    // block would be stored as a filled one.
    if (gespeichert.isEmpty())
        return gespeichert;
    QTextDocument dokument;
    richTextLaden(dokument, gespeichert);
    QTextCharFormat format;
    format.setFontFamilies({ schrift.family() });
    if (!nurFamilie) {
        // pointSizeF() is -1 for a font whose size was set in pixels; the block then keeps its own
        // sizes.
        if (schrift.pointSizeF() > 0)
            format.setFontPointSize(schrift.pointSizeF());
        format.setFontWeight(schrift.weight());
        format.setFontItalic(schrift.italic());
        format.setFontUnderline(schrift.underline());
    }
    QTextCursor alles(&dokument);
    alles.select(QTextCursor::Document);
    // Merging overwrites only the properties set in format. With nurFamilie, a bold 14 pt word in
    // Arial given Times stays bold and 14 pt and changes only its family.
    alles.mergeCharFormat(format);
    // New text typed into the block takes the font as well.
    QFont standard = dokument.defaultFont();
    standard.setFamily(schrift.family());
    if (!nurFamilie)
        standard = schrift;
    dokument.setDefaultFont(standard);
    return dokument.toHtml();
}

void felderMitSchrift(Dataset &daten, const QStringList &felder, const QFont &schrift, bool nurFamilie)
{
    for (const QString &feld : felder) {
        const QString alt = daten.value(feld).toString();
        const QString neu = mitSchrift(alt, schrift, nurFamilie);
        // Blocks that come back unchanged, empty ones among them, do not put the row into edit. A
        // plain text block does change, since mitSchrift() returns it as HTML.
        if (neu == alt)
            continue;
        bearbeiten(daten);
        daten.setValue(feld, neu);
    }
}

// A result of 0 means that no block held RTF and the row was neither changed nor put into edit, so
// the caller can tell whether there is something to post.
int rtfBloeckeUmwandeln(Dataset &daten, const QStringList &felder)
{
    int umgewandelt = 0;
    for (const QString &feld : felder) {
        const QString alt = daten.value(feld).toString();
        if (!istRtf(alt))
            continue;
        bearbeiten(daten);
        daten.setValue(feld, rtfAlsHtml(alt).html);
        ++umgewandelt;
    }
    return umgewandelt;
}

// Only size and family are written, not weight or italics. The size is rounded to whole points, so
// 10.5 is stored as 11.
void schriftMerken(kalvero::IniFile &ini, const QString &abschnitt, const QFont &schrift)
{
    ini.writeInteger(abschnitt, u"Size"_s, qRound(schrift.pointSizeF()));
    ini.writeString(abschnitt, u"Name"_s, schrift.family());
}
