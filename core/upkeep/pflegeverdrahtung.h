#pragma once

#include "core/upkeep/pflegeanzeige.h"
#include "core/upkeep/produktschluesselcheck.h"

struct StartSeams;
class TDM2;

// Shows the upkeep's texts in status panel 5 of the main window and writes its reports to the
// daily log.
Pflegeanzeige hauptfensteranzeige();

// The catalogue merge as the program runs it (start-up, online update, product window): for
// the institute of the settings record, then the product table reopened on its first row.
Katalogergebnis produktkatalogAbgleichen(TDM2 &dm, const QString &programmpfad, const Pflegeanzeige &anzeige);

// Assigns the connect-time upkeep, the catalogue merge and the staff rows to the start-up's
// seams.
void verdrahtePflege(StartSeams &seams);
