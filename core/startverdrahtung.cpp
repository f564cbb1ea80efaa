/*
 * Fills the shared seams() object with the database, internet, download and browser steps of the
 * start sequence. The schema provider is set at once, while the lambdas read GF and pw() only when
 * they are called.
 */
#include "core/startverdrahtung.h"

#include "core/gf.h"
#include "core/herstellerdienste.h"
#include "core/messagesink.h"
#include "core/programmwerte.h"
#include "core/seams.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"

#include <QDesktopServices>
#include <QUrl>

void verdrahteStart()
{
    StartSeams &s = seams();
    kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
    s.leereDatenbankEinrichten = [](kalvero::db::Connection &db) { kalvero::schema::createMainDatabase(db); };
    s.layoutPruefen = [](kalvero::db::Connection &db) {
        const kalvero::schema::LayoutReport bericht = kalvero::schema::checkLayout(db);
        // Missing parts lead to a warning, not to a stop.
        if (!bericht.complete())
            meldungen().warning(bericht.description());
    };
    s.internetVerfuegbar = [] { return GF && GF->checkinternetconnection(); };
    s.herunterladen = [](const QString &pfad, const QString &zieldatei) {
        // An empty address means there is nothing to load: the && then returns false without
        // calling dateiLaden.
        const QString adresse = herstellerAdresse(pw().programmpfad, Herstellerhost::Produkt, pfad);
        return !adresse.isEmpty() && dateiLaden(adresse, zieldatei);
    };
    s.wknpooluebermitteln = [] {
        if (GF)
            GF->wknpooluebermitteln();
    };
    s.browserOeffnen = [](const QString &adresse) { QDesktopServices::openUrl(QUrl(adresse)); };
}
