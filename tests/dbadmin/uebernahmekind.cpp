// The takeover as a process of its own, so that a test can kill it half-way (kill -9) and see
// what is left. Arguments: source file, work folder, server, administrator, database, login,
// password, settings file, number of tables after which it stops and waits (0: never).
// After a clean takeover it switches the settings row to the new database, as the dialog does.
#include "dbadmin/dateianalyse.h"
#include "dbadmin/datenuebernahme.h"
#include "dbadmin/serverdatenbank.h"
#include "platform/app/clock.h"

#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kalvero::schema;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 10)
        return 2;
    const QString quelle = a[1], ordner = a[2], server = a[3], admin = a[4], datenbank = a[5], rolle = a[6],
                  passwort = a[7], einstellungen = a[8];
    const int anhalten = a[9].toInt();
    try {
        serverdatenbank::Neuanlage anlage(
            { server, admin, {} }, datenbank, rolle, passwort, [](const QString &) {});
        anlage.anlegen();
        int abgebrochen = 1;
        {
            auto haupt = kalvero::db::Connection::openSqlite(quelle, u"quelle"_s);
            dateianalyse::Arbeitsdatenbank arbeit(
                dateianalyse::Arbeitsdatenbank::dateiname(ordner, kalvero::Clock::today()));
            int tabellen = 0;
            datenuebernahme::Rueckmeldung rueckmeldung;
            rueckmeldung.tabelleFertig = [&](const QString &) {
                if (++tabellen == anhalten) {
                    std::fputs("HALT\n", stdout);
                    std::fflush(stdout);
                    std::getchar(); // the test kills the process here
                }
            };
            abgebrochen = datenuebernahme::automatischeUebernahme(
                *haupt, quelle, arbeit, ordner, { server, rolle, passwort }, datenbank, {}, rueckmeldung);
            arbeit.entfernen();
        }
        if (abgebrochen) {
            anlage.rueckgaengig();
            return 1;
        }
        auto einstellungsdatei = kalvero::db::Connection::openSqlite(einstellungen, u"einstellungen"_s);
        einstellungsdatei->exec(u"UPDATE localsysdat SET Netzwerk = TRUE, Internetverbindung = TRUE, "
                                "IPAdresse = :s, SQLDatenbankname = :d, Benutzername = :b"_s,
            { { u"s"_s, server }, { u"d"_s, datenbank }, { u"b"_s, rolle } });
        return 0;
    } catch (const std::exception &fehler) {
        std::fprintf(stderr, "%s\n", fehler.what());
        return 3;
    }
}
