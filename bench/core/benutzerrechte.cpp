// What a login costs: applying the logged-in user's rights to every command of the main
// window (reading the user's and the group's rights from the main database, computing the
// state of each command the policies name, setting it on the QActions), and checking a
// password against its salted Argon2id hash.
// Usage: bench_benutzerrechte [staff] [runs]   (defaults: 200 staff members, 50 runs)
// The staff have skewed German surnames (a few very common ones, many rare ones); ten groups
// hold the rights of twenty policies that together name 59 of the 83 commands.

#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/hauptaktionen.h"
#include "core/security/anmeldepruefung.h"
#include "core/security/benutzerverwaltung.h"
#include "core/security/rechte.h"
#include "core/security/rechteverwaltung.h"
#include "core/security/sicherheitsmanager.h"
#include "core/start/programmobjekte.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/crypto/passwordhash.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Surnames with the skew of a German staff list: the first few are far more frequent.
const QStringList nachnamen { u"Müller"_s, u"Schmidt"_s, u"Schneider"_s, u"Fischer"_s, u"Weber"_s, u"Meyer"_s,
    u"Wagner"_s, u"Becker"_s, u"Schulz"_s, u"Hoffmann"_s, u"Schäfer"_s, u"Koch"_s, u"Bauer"_s, u"Richter"_s,
    u"Klein"_s, u"Wolf"_s, u"Schröder"_s, u"Neumann"_s, u"Schwarz"_s, u"Zimmermann"_s, u"Braun"_s,
    u"Krüger"_s, u"Hofmann"_s, u"Hartmann"_s, u"Lange"_s, u"Öztürk"_s, u"Kowalski"_s };

QString schiefNachname(QRandomGenerator &zufall)
{
    // Squaring a uniform number puts most picks at the front of the list.
    const double u = zufall.generateDouble();
    return nachnamen.at(static_cast<int>(u * u * nachnamen.size()));
}

void datenAnlegen(db::Connection &db, int mitarbeiter, const QList<QAction *> &aktionen)
{
    QRandomGenerator zufall(20261217);
    const QString hash = hashPassword(u"Bench-Passwort-1"_s);
    db.transaction([&] {
        for (int i = 1; i <= mitarbeiter; ++i) {
            const QString nachname = schiefNachname(zufall);
            db.exec(u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, LoginName, Password, Enabled, "
                    "Schreibzeichen) VALUES (:nr, :nachname, 'Anna', :login, :hash, TRUE, 'AM')"_s,
                { { u"nr"_s, i }, { u"nachname"_s, nachname },
                    { u"login"_s, u"%1.%2"_s.arg(nachname).arg(i) }, { u"hash"_s, hash } });
        }
    });
    QList<Rechtepolitik> politiken;
    for (int p = 0; p < 20; ++p) {
        Rechtepolitik politik { u"Recht%1"_s.arg(p), {},
            p % 4 == 0 ? Politikwirkung::Ausblenden : Politikwirkung::Deaktivieren };
        for (int a = p; a < aktionen.size(); a += 30)
            if (politikKomponenteAngeboten(*aktionen.at(a)))
                politik.komponenten.append(aktionen.at(a)->objectName());
        politiken.append(politik);
    }
    politikenSpeichern(db, hauptfensterPolitikname(), politiken);
    for (int g = 0; g < 10; ++g) {
        const QString gruppe = u"Gruppe%1"_s.arg(g);
        gruppeAnlegen(db, gruppe);
        for (int p = g; p < 20; p += 3)
            gruppenrechtSetzen(db, gruppe, u"Recht%1"_s.arg(p), true);
    }
    // Read first: PostgreSQL's driver drops an open result when the next statement runs.
    QStringList namen;
    QSqlQuery logins = db.exec(u"SELECT LoginName FROM Personal ORDER BY Personalnummer"_s);
    while (logins.next())
        namen.append(logins.value(0).toString());
    for (int i = 0; i < namen.size(); ++i)
        gruppeZuordnen(db, namen.at(i), u"Gruppe%1"_s.arg(i % 10));
}

void messen(db::Dialect dialect, const QString &engine, int mitarbeiter, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_benutzerrechte"_s);
    schema::createMainDatabase(*verbindung);
    Programmobjekte objekte;
    DM2->setzeHauptverbindung(verbindung);
    const QList<QAction *> aktionen = Form1->ActionManager1().alle();
    datenAnlegen(*verbindung, mitarbeiter, aktionen);
    Sicherheitsmanager &manager = sicherheitsmanager();
    manager.aktivieren(*verbindung);
    const QString benutzer
        = verbindung->scalar(u"SELECT LoginName FROM Personal WHERE Personalnummer = 7"_s).toString();
    if (manager.anmelden(*verbindung, benutzer, u"Bench-Passwort-1"_s, Clock::now()).art
        != Anmeldeergebnis::Erfolg)
        qFatal("benchmark login failed");

    QList<double> anwenden;
    QList<double> pruefen;
    for (int i = 0; i < laeufe; ++i) {
        QElapsedTimer uhr;
        uhr.start();
        Benutzerverwaltung::rechteAnwenden();
        anwenden.append(bench::millisekunden(uhr));
    }
    for (int i = 0; i < std::min(laeufe, 15); ++i) {
        QElapsedTimer uhr;
        uhr.start();
        if (!passwortPruefen(*verbindung, benutzer, u"Bench-Passwort-1"_s))
            qFatal("password check failed");
        pruefen.append(bench::millisekunden(uhr));
    }
    int gesperrt = 0;
    for (const QAction *a : aktionen)
        gesperrt += a->property("rechtGesperrt").toBool() ? 1 : 0;
    QTextStream(stdout) << engine << ", " << mitarbeiter << " staff, " << aktionen.size() << " commands ("
                        << gesperrt << " restricted for the user), median of " << laeufe << " runs:\n"
                        << "    rights applied to all commands: " << bench::median(anwenden)
                        << " ms (slowest " << *std::max_element(anwenden.begin(), anwenden.end()) << " ms)\n"
                        << "    password check against the stored hash: " << bench::median(pruefen)
                        << " ms\n";
    manager.zuruecksetzen();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir heim;
    qputenv("KALVERO_HOME", heim.path().toUtf8());
    QApplication app(argc, argv);
    const int mitarbeiter = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int laeufe = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;
    RecordingMessageSink meldungen;
    ScopedMessageSink aktiv(meldungen);
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, u"sqlite"_s, mitarbeiter, laeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, mitarbeiter, laeufe);
    return 0;
}
