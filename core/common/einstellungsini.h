#pragma once

#include "platform/ini/inifile.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// The keys of the settings ini Aktualisierung.INI, each with its section and the
// default that a missing, empty or unreadable value yields. Keeping them in one
// place means a window cannot read a key with a different default than the one
// that writes it.
namespace einstellung {

struct Flag
{
    QString abschnitt;
    QString schluessel;
    bool vorgabe;
};

struct Zahl
{
    QString abschnitt;
    QString schluessel;
    int vorgabe;
};

struct Text
{
    QString abschnitt;
    QString schluessel;
    QString vorgabe;
};

struct Datum
{
    QString abschnitt;
    QString schluessel;
    QDate vorgabe;
};

struct Zeitpunkt
{
    QString abschnitt;
    QString schluessel;
    QDateTime vorgabe;
};

// [Aktualisierung]
Flag hinweisfenstertermine(); // appointment reminder pop-ups
Flag drucker1(); // print dialog before a report print (never written)
Flag drucker2(); // print dialog before a report copy print (never written)
Flag checkEmails(); // the dashboard also asks the mail servers
Flag checkBetreuer(); // contact window: adviser taken into new contracts

// [Benutzer]
Flag starteostrelcallmonitor();
// The call-monitor program with its arguments, split as a shell would but never run by one;
// empty: the program "OstrelCallMonitor" in the program folder.
Text anrufmonitorbefehl();

// [PS] proxy of the web calls; the password goes through Einstellungsini::proxypasswort().
Text proxyServer();
Text proxyUser();

// [Ziel]
Flag smiley();

// [start]
Text letzterBenutzer(); // LU: login name of the last successful login

// [changelog], [forum]
Zeitpunkt changelogdate();
Text lasttopic();

// [Emailfont]
Text emailfontName();
Zahl emailfontSize();
Zahl emailfontFarbe(); // a colour value; the default is the system colour of window text

// [WVeinzeln]
Flag wvSamstag();
Flag wvSonntag();
Flag wvVordatieren();

// [Verbuchungskontrolle] the four date ranges (bereich 1 to 4) of the booking control;
// the defaults are the first and the last moment of the year of heute.
Zeitpunkt pickdatumvon(int bereich, const QDate &heute);
Zeitpunkt pickdatumbis(int bereich, const QDate &heute);

// [Umsatzanalyse] the two start dates (bereich 1 and 2); default 1 January of heute's year.
Datum umsatzanalyseDatumvon(int bereich, const QDate &heute);

// [PDF]
Flag pdfEmbeddedFonts();
Flag pdfPrintOptimized();
Flag pdfBackground();
Flag pdfCompressed();

// [KOPIEN] and [COPYKOPIEN]: copies of a report print, one key per report name.
Zahl kopien(const QString &berichtsname);
Zahl copykopien(const QString &berichtsname);

// The system colour of window text as the settings ini stores colours.
inline constexpr int fensterTextfarbe = -16777208;

} // namespace einstellung

// The settings ini, open for the whole run. Every write goes to the file at
// once; a read of a missing, broken or mistyped value yields the key's default.
class Einstellungsini
{
public:
    explicit Einstellungsini(const QString &datei);

    kalvero::IniFile &ini()
    {
        return m_ini;
    }

    bool lesen(const einstellung::Flag &wert) const;
    int lesen(const einstellung::Zahl &wert) const;
    QString lesen(const einstellung::Text &wert) const;
    QDate lesen(const einstellung::Datum &wert) const;
    QDateTime lesen(const einstellung::Zeitpunkt &wert) const;

    // Throw kalvero::IniError when the file cannot be written.
    void schreiben(const einstellung::Flag &wert, bool inhalt);
    void schreiben(const einstellung::Zahl &wert, int inhalt);
    void schreiben(const einstellung::Text &wert, const QString &inhalt);
    void schreiben(const einstellung::Datum &wert, const QDate &inhalt);
    void schreiben(const einstellung::Zeitpunkt &wert, const QDateTime &inhalt);

    // [PS] PPP: kept protected for this user and workstation. A clear value of an
    // older file is read as it stands and is protected at its next write; a
    // protected value that no longer decrypts (another user's file) reads empty.
    QString proxypasswort() const;
    void setzeProxypasswort(const QString &passwort);

private:
    kalvero::IniFile m_ini;
};
