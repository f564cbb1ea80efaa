#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// What the online update reaches outside itself; the window fills it from the main
// window and the data module, tests with their own stand-ins.
struct Updateumgebung
{
    QString programmpfad;
    QByteArray schluessel; // pinned key of the maker's descriptions
    QString markenhost; // base address of the brand host (program version)
    QString produkthost; // base address of the product host (securities, catalogue)
    QString programmversion; // of the running program
    std::function<void()> datenbankenTrennen;
    std::function<void()> datenbankenVerbinden;
    std::function<void()> datumUpdateSchreiben; // sysdat.DatumUpdate := today
    std::function<void()> berichtsvorlagencheck;
    // Hands a newer program version to the updater; false when it could not be started.
    std::function<bool()> updaterStarten;
    // The catalogue check; it merges the downloaded catalogue when the flag is set.
    std::function<void(bool produktschluesselgeladen)> produktkatalogCheck;
};

// Where the run shows what it does.
struct Updateanzeige
{
    std::function<void(const QString &zeile)> protokoll; // the log line with its time in front
    std::function<void(int prozent)> fortschritt;
    std::function<void(const QString &text, bool gruen)> hinweis; // Label1
    std::function<void()> startseiteZeigen; // the product's home page
    std::function<void()> nachrichten; // keeps the window painting
};

// The result flags the main program reads afterwards.
struct Updateergebnis
{
    bool neueProgrammversion = false; // keinesicherung
    bool produktschluesselgeladen = false;
};

// The unattended online update: program version, securities files, product catalogue,
// report templates, reconnect and catalogue merge. Errors of a step (a version check that
// fails, an extraction, the reconnect) end the run with kalvero::Error; the databases are
// connected again first when the run had disconnected them. DatumUpdate is written only
// when the run reached its end.
class Updatelauf
{
public:
    Updatelauf(Updateumgebung umgebung, Updateanzeige anzeige);

    Updateergebnis ausfuehren(bool wertpapiere);

private:
    void log(const QString &text) const;
    void fortschritt(int prozent) const;
    void schritte(bool wertpapiere, Updateergebnis &ergebnis);
    void programmversionPruefen(Updateergebnis &ergebnis);
    void wertpapierdatenbankLaden();
    void kleineWertpapierdatenbankLaden();
    void entpacken(const QString &zip);
    void produktschluesselLaden(Updateergebnis &ergebnis);
    QString produktadresse(const QString &datei) const;

    Updateumgebung m_umgebung;
    Updateanzeige m_anzeige;
};
