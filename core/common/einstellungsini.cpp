/*
 * Maps typed descriptions of settings to reads and writes in the ini file. Each function in the
 * namespace returns a small struct with section, key and default, and the type of that struct
 * selects the overload of lesen() or schreiben(), and with it the value type. A caller thus passes
 * the same description for both directions and never spells a key itself. The proxy password is
 * the exception: it has its own pair of methods, which put the protection between the caller and
 * the stored text.
 */
#include "core/common/einstellungsini.h"

#include "platform/crypto/protector.h"

namespace einstellung {

namespace {

const QString aktualisierung = QStringLiteral("Aktualisierung");
const QString pdf = QStringLiteral("PDF");
const QString emailfont = QStringLiteral("Emailfont");
const QString wvEinzeln = QStringLiteral("WVeinzeln");
const QString verbuchungskontrolle = QStringLiteral("Verbuchungskontrolle");

// "pickdatumvon", "pickdatumvon2" ... "pickdatumvon4": the first range has no number.
QString nummerierterSchluessel(const QString &stamm, int bereich)
{
    // Range 1 gives "Datumvon", range 2 gives "Datumvon2". Zero and negative numbers also give the
    // bare name and would share the value of range 1; there is no upper limit here.
    return bereich <= 1 ? stamm : stamm + QString::number(bereich);
}

} // namespace

Flag hinweisfenstertermine()
{
    return { aktualisierung, QStringLiteral("hinweisfenstertermine"), true };
}

Flag drucker1()
{
    return { aktualisierung, QStringLiteral("Drucker1"), true };
}

Flag drucker2()
{
    return { aktualisierung, QStringLiteral("Drucker2"), true };
}

Flag checkEmails()
{
    return { aktualisierung, QStringLiteral("CheckEmails"), false };
}

Flag checkBetreuer()
{
    return { aktualisierung, QStringLiteral("CheckBetreuer"), true };
}

Flag starteostrelcallmonitor()
{
    return { QStringLiteral("Benutzer"), QStringLiteral("starteostrelcallmonitor"), false };
}

Text anrufmonitorbefehl()
{
    return { QStringLiteral("Benutzer"), QStringLiteral("anrufmonitorbefehl"), QString() };
}

Text proxyServer()
{
    return { QStringLiteral("PS"), QStringLiteral("Server"), QString() };
}

Text proxyUser()
{
    return { QStringLiteral("PS"), QStringLiteral("User"), QString() };
}

Flag smiley()
{
    return { QStringLiteral("Ziel"), QStringLiteral("Smiley"), true };
}

Text letzterBenutzer()
{
    return { QStringLiteral("start"), QStringLiteral("LU"), QString() };
}

Zeitpunkt changelogdate()
{
    // The fixed date stands in until a first value is written, so a caller can compare dates
    // without a special case for a missing entry.
    return { QStringLiteral("changelog"), QStringLiteral("changelogdate"),
        QDateTime(QDate(2016, 1, 1), QTime(0, 0)) };
}

Text lasttopic()
{
    return { QStringLiteral("forum"), QStringLiteral("lasttopic"), QString() };
}

Text emailfontName()
{
    return { emailfont, QStringLiteral("Name"), QStringLiteral("Arial") };
}

Zahl emailfontSize()
{
    return { emailfont, QStringLiteral("Size"), 8 };
}

Zahl emailfontFarbe()
{
    return { emailfont, QStringLiteral("Farbe"), fensterTextfarbe };
}

Flag wvSamstag()
{
    return { wvEinzeln, QStringLiteral("Samstag"), false };
}

Flag wvSonntag()
{
    return { wvEinzeln, QStringLiteral("Sonntag"), false };
}

Flag wvVordatieren()
{
    return { wvEinzeln, QStringLiteral("vordatieren"), false };
}

Zeitpunkt pickdatumvon(int bereich, const QDate &heute)
{
    // The default depends on the heute passed in, not on the clock: with 14 March 2025 and range 3
    // the key is "pickdatumvon3" and the default 1 January 2025, 00:00. A stored value does not
    // move with the year.
    return { verbuchungskontrolle, nummerierterSchluessel(QStringLiteral("pickdatumvon"), bereich),
        QDateTime(QDate(heute.year(), 1, 1), QTime(0, 0)) };
}

Zeitpunkt pickdatumbis(int bereich, const QDate &heute)
{
    // The time belongs to the default: a midnight value would mark the start of 31 December and
    // not its end.
    return { verbuchungskontrolle, nummerierterSchluessel(QStringLiteral("pickdatumbis"), bereich),
        QDateTime(QDate(heute.year(), 12, 31), QTime(23, 59, 59)) };
}

Datum umsatzanalyseDatumvon(int bereich, const QDate &heute)
{
    // This is a Datum and not a Zeitpunkt, so it is read and written without a time of day, unlike
    // the ranges above.
    return { QStringLiteral("Umsatzanalyse"), nummerierterSchluessel(QStringLiteral("Datumvon"), bereich),
        QDate(heute.year(), 1, 1) };
}

Flag pdfEmbeddedFonts()
{
    return { pdf, QStringLiteral("EmbeddedFonts"), false };
}

Flag pdfPrintOptimized()
{
    return { pdf, QStringLiteral("PrintOptimized"), true };
}

Flag pdfBackground()
{
    return { pdf, QStringLiteral("Background"), false };
}

Flag pdfCompressed()
{
    return { pdf, QStringLiteral("Compressed"), true };
}

Zahl kopien(const QString &berichtsname)
{
    // The report name itself is the key, so renaming a report loses its stored number and it falls
    // back to 1. copykopien() uses the same key in another section, which keeps the two numbers
    // independent.
    return { QStringLiteral("KOPIEN"), berichtsname, 1 };
}

Zahl copykopien(const QString &berichtsname)
{
    return { QStringLiteral("COPYKOPIEN"), berichtsname, 1 };
}

} // namespace einstellung

namespace {

// Internal to this file, because lesen() on it yields the stored, protected form and not the
// password.
const einstellung::Text proxyPasswort { QStringLiteral("PS"), QStringLiteral("PPP"), QString() };

} // namespace

Einstellungsini::Einstellungsini(const QString &datei)
    : m_ini(datei)
{ }

// The default enters as 1 or 0, and any number other than 0 counts as true: 1, 2 and -1 are true,
// 0 is false.
bool Einstellungsini::lesen(const einstellung::Flag &wert) const
{
    // Flags are integers here: "true" or "false" typed by hand parse as no number and read as the default.
    return m_ini.readInteger(wert.abschnitt, wert.schluessel, wert.vorgabe ? 1 : 0) != 0;
}

int Einstellungsini::lesen(const einstellung::Zahl &wert) const
{
    return m_ini.readInteger(wert.abschnitt, wert.schluessel, wert.vorgabe);
}

QString Einstellungsini::lesen(const einstellung::Text &wert) const
{
    return m_ini.readString(wert.abschnitt, wert.schluessel, wert.vorgabe);
}

QDate Einstellungsini::lesen(const einstellung::Datum &wert) const
{
    return m_ini.readDate(wert.abschnitt, wert.schluessel, wert.vorgabe);
}

QDateTime Einstellungsini::lesen(const einstellung::Zeitpunkt &wert) const
{
    return m_ini.readDateTime(wert.abschnitt, wert.schluessel, wert.vorgabe);
}

void Einstellungsini::schreiben(const einstellung::Flag &wert, bool inhalt)
{
    // The value has to reach the file as a number, since lesen() fetches flags with readInteger().
    m_ini.writeBool(wert.abschnitt, wert.schluessel, inhalt);
}

void Einstellungsini::schreiben(const einstellung::Zahl &wert, int inhalt)
{
    m_ini.writeInteger(wert.abschnitt, wert.schluessel, inhalt);
}

void Einstellungsini::schreiben(const einstellung::Text &wert, const QString &inhalt)
{
    m_ini.writeString(wert.abschnitt, wert.schluessel, inhalt);
}

void Einstellungsini::schreiben(const einstellung::Datum &wert, const QDate &inhalt)
{
    m_ini.writeDate(wert.abschnitt, wert.schluessel, inhalt);
}

void Einstellungsini::schreiben(const einstellung::Zeitpunkt &wert, const QDateTime &inhalt)
{
    m_ini.writeDateTime(wert.abschnitt, wert.schluessel, inhalt);
}

QString Einstellungsini::proxypasswort() const
{
    try {
        // Only a CryptoError is turned into an empty password; any other exception goes on to the
        // caller.
        return kalvero::Protector::instance().unprotect(lesen(proxyPasswort));
    } catch (const kalvero::CryptoError &) {
        return QString();
    }
}

void Einstellungsini::setzeProxypasswort(const QString &passwort)
{
    // An empty password bypasses protect() and is stored as an empty value, which is how a stored
    // password is removed.
    schreiben(
        proxyPasswort, passwort.isEmpty() ? QString() : kalvero::Protector::instance().protect(passwort));
}
