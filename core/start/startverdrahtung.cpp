#include "core/start/startverdrahtung.h"

#include "contacts/kontakte.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/common/gf.h"
#include "core/online/herstellerdienste.h"
#include "core/mainwindow/info.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/reminders/terminerinnerung.h"
#include "core/start/seams.h"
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
        if (!bericht.complete())
            meldungen().warning(bericht.description());
    };
    s.internetVerfuegbar = [] { return GF && GF->checkinternetconnection(); };
    s.internetPruefenOhneWarten = [](QObject *kontext, std::function<void(bool)> fertig) {
        checkinternetconnectionOhneWarten(
            pw().programmpfad, kontext, [fertig = std::move(fertig)](bool online, const QString &adresse) {
                pw().oeffentlicheip = adresse;
                fertig(online);
            });
    };
    s.herunterladen = [](const QString &pfad, const QString &zieldatei) {
        const QString adresse = herstellerAdresse(pw().programmpfad, Herstellerhost::Produkt, pfad);
        return !adresse.isEmpty() && dateiLaden(adresse, zieldatei);
    };
    s.wknpooluebermitteln = [] {
        if (GF)
            GF->wknpooluebermitteln();
    };
    s.browserOeffnen = [](const QString &adresse) { QDesktopServices::openUrl(QUrl(adresse)); };
    s.terminAlarm = [] { terminerinnerung().tick(); };

    // The main window's commands that the start-up runs.
    s.programmoptionen = [] {
        if (Form1)
            Form1->ActProgrammoptionenExecute();
    };
    s.changelog = [] {
        if (Form1)
            Form1->ActChangelogExecute();
    };
    s.aktualisieren = [] {
        if (Form1)
            Form1->actAktualisierenExecute();
    };

    // The windows that the main window's commands open; one line each.
    Fensterregister &fenster = fensterregister();
    fenster.registrieren(
        QStringLiteral("TKontakte"), [](QWidget *besitzer) { return new TKontakte(besitzer); });
    fenster.registrieren(QStringLiteral("TInfo"), [](QWidget *besitzer) { return new TInfo(besitzer); });
}
