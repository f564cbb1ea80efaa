/*
 * Fills the start-up's hooks with the upkeep routines and hands them the program's connection,
 * path, clock and display. The lambdas capture nothing and look up the global objects when they
 * run. Three of them skip their work without a data module or connection; the calendar, year and
 * daily upkeep hooks expect both to exist.
 */
#include "core/upkeep/pflegeverdrahtung.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/start/seams.h"
#include "core/upkeep/checkmitarbeiter.h"
#include "core/upkeep/datenpflege.h"
#include "core/upkeep/kalendereintraege.h"
#include "core/upkeep/kurseeinlesen.h"
#include "platform/app/clock.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using kalvero::Clock;

namespace {

// Tests only that the objects exist; the connection is not asked whether it is open.
bool hauptdatenbankOffen()
{
    return DM2 && DM2->ADOConnection1;
}

// A rewrite of the calendar that failed is reported and the connect goes on.
void kalenderFehlerZeigen(const QString &text)
{
    // The hourglass is switched off before the message appears.
    if (Form1)
        Form1->sanduhr(false);
    meldungen().warning(text);
}

} // namespace

Pflegeanzeige hauptfensteranzeige()
{
    // Form1 and GF are tested at each call, so the display can be made before they exist; until
    // then its texts are dropped.
    return { [](const QString &text) {
                if (Form1)
                    Form1->setStatusPanel(5, text);
            },
        [](const QString &text) {
            if (GF)
                GF->writelogentry(text);
        } };
}

Katalogergebnis produktkatalogAbgleichen(TDM2 &dm, const QString &programmpfad, const Pflegeanzeige &anzeige)
{
    auto &sysdat = *dm.tablesysdat;
    if (!sysdat.active())
        sysdat.open();
    sysdat.first();
    const QString institut = sysdat.value(u"PruduktschluesselInstitut"_s).toString();
    auto &produkte = *dm.tablepschl;
    // A product being edited is saved first, as closing the table would.
    produkte.close();
    const Katalogergebnis ergebnis
        = produktschluesselcheck(*dm.ADOConnection1, programmpfad, institut, anzeige);
    // Events handled here still find the product table closed.
    QCoreApplication::processEvents();
    // The merge changes PRODUKT by SQL past this table object; opening it again loads the merged
    // rows in the new sort order.
    produkte.setSort(u"Institut, Produktschluessel"_s);
    produkte.open();
    produkte.first();
    return ergebnis;
}

void verdrahtePflege(StartSeams &s)
{
    s.kurseeinlesen = [] {
        if (hauptdatenbankOffen())
            Kurseeinlesen(*DM2->ADOConnection1, pw().programmpfad, hauptfensteranzeige());
    };
    s.datenpflege = [] { datenpflege(*DM2->ADOConnection1); };
    s.jahresdatensetzen = [] {
        jahresdatensetzen(*DM2->ADOConnection1, Clock::today());
        // An open table would not show rows written by SQL until it is queried again.
        if (DM2->tablejahrdat->active()) {
            DM2->tablejahrdat->requery();
            DM2->tablejahrdat->first();
        }
    };
    s.geburtstageInTerminkalender = [] {
        // With the settings table closed, the short list of ages applies: a 40th birthday gets an
        // entry, a 41st none.
        const bool alleAlter
            = DM2->tablesysdat->active() && DM2->tablesysdat->value(u"AnzeigeGeburtstage"_s).toBool();
        if (!GeburtstageInTerminkalender(*DM2->ADOConnection1, alleAlter))
            kalenderFehlerZeigen(geburtstageFehlertext());
    };
    s.leistungenInTerminkalender = [] {
        if (!LeistungenInTerminkalender(*DM2->ADOConnection1))
            kalenderFehlerZeigen(leistungenFehlertext());
    };
    s.checkmitarbeiter = [] {
        if (hauptdatenbankOffen())
            checkmitarbeiter(*DM2, anfangspasswoerter(pw().programmpfad), Clock::now());
    };
    // The result can be dropped, since the merge reports a missing or unreadable catalogue through
    // the display.
    s.produktschluesselcheck = [] {
        if (hauptdatenbankOffen())
            produktkatalogAbgleichen(*DM2, pw().programmpfad, hauptfensteranzeige());
    };
}
