#pragma once

#include <QString>

class QObject;

namespace kalvero::db {
class Connection;
}

#include <functional>

// Steps of the start-up, connect and close sequences whose work belongs to
// other parts of the program. An empty function means that part is not there:
// the sequence skips the step without a message and never reports a success
// that did not happen. The part that does the work assigns its function once
// at program start; tests assign recording stand-ins.
struct StartSeams
{
    // Start-up sequence of the main window.
    std::function<void()> checkmitarbeiter;        // staff rows of the adviser and the administrator
    std::function<bool()> anmeldung;               // login dialog; false when cancelled
    std::function<void()> programmoptionen;        // options dialog (modal)
    std::function<bool()> datenbankreparatur;      // repair of the SQLite main database; false when it stopped
    std::function<void()> onlineUpdate;            // online update of program and reference data
    std::function<void()> produktschluesselcheck;  // merge of a newly downloaded product catalogue
    std::function<void()> aktualisieren;           // dashboard refresh (starts the 5-minute refresh)
    std::function<void()> changelog;               // shows the change log
    std::function<void()> wknpooluebermitteln;     // upload of portfolio securities numbers
    std::function<void()> terminAlarm;             // 60-second appointment reminder tick
    std::function<void()> anrufmonitorStarten;     // external call-monitor program

    // Checks of the main window's show handler, each run only when online.
    std::function<bool()> programmUpdatePruefen;   // true when a newer version was found (and installed)
    std::function<void()> berichtsvorlagencheck;   // shipped report templates and companion files
    std::function<bool()> produktkatalogLaden;     // true when a newer product catalogue was downloaded

    // Connect sequence.
    std::function<bool()> internetVerfuegbar;      // the system reports an internet connection
    // The same check for repeating work: answers later through fertig, never after kontext ended.
    std::function<void(QObject *kontext, std::function<void(bool online)> fertig)> internetPruefenOhneWarten;
    // Downloads a path of the maker's product host into a file; false on failure.
    std::function<bool(const QString &pfad, const QString &zieldatei)> herunterladen;
    // Creates the current layout in a main database that holds no table yet.
    std::function<void(kalvero::db::Connection &)> leereDatenbankEinrichten;
    // Reports what a main database at the current schema date lacks; never changes it.
    std::function<void(kalvero::db::Connection &)> layoutPruefen;
    std::function<void()> schemaUpgrade;           // brings an older main database to the current layout
    std::function<void()> kurseeinlesen;           // prices and exchange rates from the small securities file
    std::function<bool()> wknminiNeuer;            // true when a newer small securities file is offered
    std::function<void()> datenpflege;             // daily upkeep
    std::function<void()> jahresdatensetzen;       // period rows of JAHRDAT
    std::function<void()> kalkdepotwerte2;         // other income of portfolio positions
    std::function<void()> kalkdepotwerte;          // portfolio valuation
    std::function<void()> gespeicherteDepotwerte;  // valuation of the positions saved since
    std::function<void()> geburtstageInTerminkalender;
    std::function<void()> leistungenInTerminkalender;

    // Opens an address in the desktop's browser.
    std::function<void(const QString &url)> browserOeffnen;
};

StartSeams &seams();

// Runs a seam when it is assigned.
template<typename Function>
void wennVorhanden(const Function &seam)
{
    if (seam)
        seam();
}
