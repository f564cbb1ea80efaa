/*
 * Tests logging in and the rights that follow from it, from the growing delay after failures
 * through password checks and changes to the policies that disable or hide actions. Tests that
 * touch storage run once per engine, SQLite and PostgreSQL, and fill their own database with users
 * before calling the functions under test. Rights flow from users and groups into a set of names,
 * which together with the policies yields a state per action, and that state is then applied to
 * QAction objects. The time of a login is passed in as an argument, so delays are checked without
 * waiting.
 */
#include "../hauptdatenbank.h"
#include "core/security/anmeldepruefung.h"
#include "core/security/rechte.h"
#include "core/security/rechteverwaltung.h"
#include "platform/app/error.h"
#include "platform/crypto/passwordhash.h"
#include "platform/db/values.h"

#include <QAction>
#include <QWidgetAction>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

// Lets lists of policies travel through addColumn and QFETCH, which store their values by
// meta-type.
Q_DECLARE_METATYPE(Rechtepolitik)

namespace {

// A fixed start for all login attempts; later attempts are expressed as offsets from it. The time
// of day is not midnight, so a stored date and a stored date with time can be told apart.
const QDateTime anmeldezeit(QDate(2026, 12, 17), QTime(8, 15, 0));

// Writes the password column exactly as given, so the caller decides whether the account holds a
// hash, plain text or nothing. AccessCount starts at 0, which makes one successful login readable
// as 1.
void benutzerAnlegen(Connection &db, int nummer, const QString &login, const QString &passwort, bool aktiv,
    const QString &nachname = u"Brandt"_s)
{
    db.exec(u"INSERT INTO Personal (Personalnummer, Nachname, LoginName, Password, Enabled, AccessCount) "
            "VALUES (:nr, :nachname, :login, :passwort, :aktiv, 0)"_s,
        { { u"nr"_s, nummer }, { u"nachname"_s, nachname }, { u"login"_s, login },
            { u"passwort"_s, passwort }, { u"aktiv"_s, aktiv } });
}

// Returns the raw column value, so tests can see whether it was rewritten and in what form.
QString gespeichertesPasswort(Connection &db, const QString &login)
{
    return db.scalar(u"SELECT Password FROM Personal WHERE LoginName = :login"_s, { { u"login"_s, login } })
        .toString();
}

} // namespace

// Each database test opens its own database and inserts its own users, so staff number 1 can be
// reused and the order of tests does not matter. Qt Test runs a slot once per row supplied by the
// slot of the same name ending in _data.
class TestAnmeldung : public QObject
{
    Q_OBJECT

private slots:
    void verzoegerung_data()
    {
        QTest::addColumn<int>("fehlversuche");
        QTest::addColumn<qint64>("ms");
        // From the first failure on, the delay is 1000 ms doubled per further failure: the fifth
        // gives 1000 * 16 = 16000. The sixth would give 32000 and is cut to 30000. The row with
        // 500 failures makes sure the doubling does not overflow before the cap applies.
        QTest::newRow("no failure: no delay") << 0 << qint64(0);
        QTest::newRow("first failure: one second") << 1 << qint64(1000);
        QTest::newRow("second failure: doubled") << 2 << qint64(2000);
        QTest::newRow("fifth failure: 16 seconds") << 5 << qint64(16000);
        QTest::newRow("sixth failure: capped at 30 seconds") << 6 << qint64(30000);
        QTest::newRow("many failures: still capped") << 500 << qint64(30000);
    }

    void verzoegerung()
    {
        QFETCH(int, fehlversuche);
        QFETCH(qint64, ms);
        QCOMPARE(anmeldeverzoegerungMs(fehlversuche), ms);
    }

    void anmelden_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("benutzer");
        QTest::addColumn<QString>("passwort");
        // The expected result travels as an int and is compared with int(e.art).
        QTest::addColumn<int>("ergebnis");
        QTest::addColumn<QString>("gemeldeterBenutzer");
        for (const bool postgres : { false, true }) {
            const QString e = postgres ? u"postgres: "_s : u"sqlite: "_s;
            // Starts a row with the engine flag already filled in, so callers stream from the
            // second column onwards, in the order of the addColumn calls.
            const auto zeile = [&](const QString &name) -> QTestData & {
                return QTest::newRow(qPrintable(e + name)) << postgres;
            };
            zeile(u"right password"_s)
                << u"Ina.Brandt"_s << u"Sonne-42"_s << int(Anmeldeergebnis::Erfolg) << u"Ina.Brandt"_s;
            // The login name matches regardless of case, and the result reports the stored
            // spelling rather than the typed one. The password stays case-sensitive, as the next
            // row shows.
            zeile(u"name in other case"_s)
                << u"ina.brandt"_s << u"Sonne-42"_s << int(Anmeldeergebnis::Erfolg) << u"Ina.Brandt"_s;
            zeile(u"wrong password"_s)
                << u"Ina.Brandt"_s << u"sonne-42"_s << int(Anmeldeergebnis::Fehlgeschlagen) << QString();
            zeile(u"empty password"_s)
                << u"Ina.Brandt"_s << QString() << int(Anmeldeergebnis::Fehlgeschlagen) << QString();
            zeile(u"unknown user"_s) << u"Max.Huber"_s << u"Sonne-42"_s
                                     << int(Anmeldeergebnis::Fehlgeschlagen) << QString();
            // That an account is disabled is revealed only together with the right password; with
            // a wrong one the answer equals that for an unknown user.
            zeile(u"disabled user, right password"_s)
                << u"Olaf.Kurz"_s << u"Regen-7"_s << int(Anmeldeergebnis::Deaktiviert) << u"Olaf.Kurz"_s;
            zeile(u"disabled user, wrong password: not told apart from a failure"_s)
                << u"Olaf.Kurz"_s << u"falsch"_s << int(Anmeldeergebnis::Fehlgeschlagen) << QString();
            // An account without a stored password must not be opened by an empty entry, although
            // the two might look equal in a plain comparison.
            zeile(u"user without password"_s)
                << u"Eva.Leer"_s << QString() << int(Anmeldeergebnis::Fehlgeschlagen) << QString();
        }
    }

    void anmelden()
    {
        // The macro supplies the variable postgres, which selects the engine for
        // neueHauptdatenbank below.
        KALVERO_ENGINE_ROW();
        QFETCH(QString, benutzer);
        QFETCH(QString, passwort);
        QFETCH(int, ergebnis);
        QFETCH(QString, gemeldeterBenutzer);
        auto db = neueHauptdatenbank(postgres);
        // Three accounts cover the table: one active, one disabled and one active without a
        // password. Max.Huber is left out on purpose of the unknown-user row.
        benutzerAnlegen(*db, 1, u"Ina.Brandt"_s, kalvero::hashPassword(u"Sonne-42"_s), true);
        benutzerAnlegen(*db, 2, u"Olaf.Kurz"_s, kalvero::hashPassword(u"Regen-7"_s), false);
        benutzerAnlegen(*db, 3, u"Eva.Leer"_s, QString(), true);

        Anmeldepruefung pruefung;
        const Anmeldepruefung::Ergebnis e = pruefung.pruefen(*db, benutzer, passwort, anmeldezeit);
        QCOMPARE(int(e.art), ergebnis);
        QCOMPARE(e.benutzer, gemeldeterBenutzer);
        // Reading user 1 is enough because the successful rows all log in as Ina.Brandt. Rejected
        // attempts, including the right password of a disabled user, must leave her counter at 0.
        const int zugriffe
            = db->scalar(u"SELECT AccessCount FROM Personal WHERE Personalnummer = 1"_s).toInt();
        QCOMPARE(zugriffe, e.art == Anmeldeergebnis::Erfolg ? 1 : 0);
        if (e.art == Anmeldeergebnis::Erfolg) {
            const auto zeile = db->firstRowPrepared(
                u"SELECT LastAccess, LastAccTime FROM Personal WHERE Personalnummer = 1"_s);
            // LastAccess keeps the day with the time set to midnight, LastAccTime the full moment:
            // 17 December 2026 00:00 and 08:15. Both pass through fromDb so that the same
            // comparison holds for either engine.
            QCOMPARE(kalvero::db::fromDb(zeile->value(0), kalvero::db::ColumnType::DateTime).toDateTime(),
                QDateTime(anmeldezeit.date(), QTime(0, 0)));
            QCOMPARE(kalvero::db::fromDb(zeile->value(1), kalvero::db::ColumnType::DateTime).toDateTime(),
                anmeldezeit);
        }
    }

    void klartextAusAlterInstallation_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void klartextAusAlterInstallation()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // The password is stored unhashed here, unlike in the other login tests.
        benutzerAnlegen(*db, 1, u"Ina.Brandt"_s, u"alt123"_s, true);
        Anmeldepruefung pruefung;
        QCOMPARE(
            pruefung.pruefen(*db, u"Ina.Brandt"_s, u"alt123"_s, anmeldezeit).art, Anmeldeergebnis::Erfolg);
        // The successful login must have replaced the plain text with an Argon2id hash of the same
        // password, so the user can go on logging in with it.
        const QString gespeichert = gespeichertesPasswort(*db, u"Ina.Brandt"_s);
        QVERIFY(gespeichert.startsWith(u"$argon2id$"_s));
        QVERIFY(kalvero::verifyPassword(u"alt123"_s, gespeichert));
        // The hash fits the column on both engines with room to spare.
        QVERIFY(gespeichert.size() < 255);
    }

    void wartezeitNachFehlversuch_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void wartezeitNachFehlversuch()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        benutzerAnlegen(*db, 1, u"Ina.Brandt"_s, kalvero::hashPassword(u"Sonne-42"_s), true);
        // One checker object serves the whole sequence because it carries the failure count and
        // the running delay from call to call.
        Anmeldepruefung pruefung;
        auto e = pruefung.pruefen(*db, u"Ina.Brandt"_s, u"raten"_s, anmeldezeit);
        QCOMPARE(e.art, Anmeldeergebnis::Fehlgeschlagen);
        QCOMPARE(e.wartezeitMs, qint64(1000));

        // Even the right password is not looked at while the delay runs.
        e = pruefung.pruefen(*db, u"Ina.Brandt"_s, u"Sonne-42"_s, anmeldezeit.addMSecs(400));
        // The first failure at 0 ms blocks until 1000 ms, so at 400 ms the remaining wait is 600
        // ms.
        QCOMPARE(e.art, Anmeldeergebnis::Wartezeit);
        QCOMPARE(e.wartezeitMs, qint64(600));

        // At exactly 1000 ms the delay has ended and the password is checked again. The attempt at
        // 400 ms was not counted as a failure, so this is the second one: the delay is 2000 ms,
        // not 4000.
        e = pruefung.pruefen(*db, u"Ina.Brandt"_s, u"wieder-raten"_s, anmeldezeit.addSecs(1));
        QCOMPARE(e.art, Anmeldeergebnis::Fehlgeschlagen);
        QCOMPARE(e.wartezeitMs, qint64(2000));
        QCOMPARE(pruefung.fehlversuche(), 2);

        // The second delay runs from second 1 to second 3, so this attempt is just late enough.
        // Success resets both the count and the wait.
        e = pruefung.pruefen(*db, u"Ina.Brandt"_s, u"Sonne-42"_s, anmeldezeit.addSecs(3));
        QCOMPARE(e.art, Anmeldeergebnis::Erfolg);
        QCOMPARE(pruefung.fehlversuche(), 0);
        QCOMPARE(pruefung.wartezeitMs(anmeldezeit.addSecs(3)), qint64(0));
    }

    void passwortAendern_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("derzeitig");
        QTest::addColumn<QString>("neu");
        QTest::addColumn<QString>("bestaetigung");
        // An empty text means that the change must succeed; otherwise the column holds the exact
        // message of the expected error, so rewording a message requires changing its row too.
        QTest::addColumn<QString>("fehler");
        for (const bool postgres : { false, true }) {
            const QString e = postgres ? u"postgres: "_s : u"sqlite: "_s;
            const auto zeile = [&](const QString &name) -> QTestData & {
                return QTest::newRow(qPrintable(e + name)) << postgres;
            };
            zeile(u"changed"_s) << u"Ina.Brandt"_s << u"Sonne-42"_s << u"Mond-43"_s << u"Mond-43"_s
                                << QString();
            zeile(u"wrong current password"_s) << u"Ina.Brandt"_s << u"Sonne"_s << u"Mond-43"_s
                                               << u"Mond-43"_s << u"Das derzeitige Passwort ist falsch."_s;
            zeile(u"confirmation differs"_s)
                << u"Ina.Brandt"_s << u"Sonne-42"_s << u"Mond-43"_s << u"Mond-44"_s
                << u"Das neue Passwort und die Bestätigung stimmen nicht überein."_s;
            zeile(u"empty new password"_s) << u"Ina.Brandt"_s << u"Sonne-42"_s << QString() << QString()
                                           << u"Das neue Passwort darf nicht leer sein."_s;
            // Olaf.Weg is never inserted, which leaves the same situation as an account deleted
            // during the session.
            zeile(u"user removed while logged in"_s)
                << u"Olaf.Weg"_s << u"Sonne-42"_s << u"Mond-43"_s << u"Mond-43"_s
                << u"Den Benutzer Olaf.Weg gibt es nicht mehr."_s;
        }
    }

    void passwortAendern()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, login);
        QFETCH(QString, derzeitig);
        QFETCH(QString, neu);
        QFETCH(QString, bestaetigung);
        QFETCH(QString, fehler);
        auto db = neueHauptdatenbank(postgres);
        benutzerAnlegen(*db, 1, u"Ina.Brandt"_s, kalvero::hashPassword(u"Sonne-42"_s), true);
        const QString vorher = gespeichertesPasswort(*db, u"Ina.Brandt"_s);
        QString gemeldet;
        // The leading :: is needed because the test slot of the same name hides the free function
        // inside the class. Without an exception gemeldet stays empty, which matches the rows that
        // expect success.
        try {
            ::passwortAendern(*db, login, derzeitig, neu, bestaetigung);
        } catch (const kalvero::Error &e) {
            gemeldet = e.message();
        }
        QCOMPARE(gemeldet, fehler);
        const QString nachher = gespeichertesPasswort(*db, u"Ina.Brandt"_s);
        // After a success the new password must verify and must not appear in the stored text.
        // After an error the column must be unchanged, so a refused change leaves no partial
        // update behind.
        if (fehler.isEmpty()) {
            QVERIFY(kalvero::verifyPassword(neu, nachher));
            QVERIFY(!nachher.contains(neu));
        } else {
            QCOMPARE(nachher, vorher);
        }
    }

    void aktionszustaende_data()
    {
        QTest::addColumn<QList<Rechtepolitik>>("politiken");
        QTest::addColumn<QStringList>("rechte");
        QTest::addColumn<QStringList>("erwartet"); // "name:aktiv/sichtbar"
        const Rechtepolitik statistik { u"Statistik"_s, { u"ActAuswertungen"_s, u"actexcelexport"_s },
            Politikwirkung::Deaktivieren };
        const Rechtepolitik faktura { u"Faktura"_s, { u"ActRechnungen"_s }, Politikwirkung::Ausblenden };
        // The log-out action is written in a different case here, so the row using this policy
        // also proves that its exemption ignores case: only ActBeenden may appear in the result.
        const Rechtepolitik abmelden { u"Ende"_s, { u"actABMELDEN"_s, u"ActBeenden"_s },
            Politikwirkung::Ausblenden };
        QTest::newRow("no policy: nothing restricted")
            << QList<Rechtepolitik> {} << QStringList {} << QStringList {};
        QTest::newRow("right missing: disabled")
            << QList { statistik } << QStringList {}
            << QStringList { u"ActAuswertungen:0/1"_s, u"actexcelexport:0/1"_s };
        QTest::newRow("right held: left as it is")
            << QList { statistik } << QStringList { u"Statistik"_s }
            << QStringList { u"ActAuswertungen:1/1"_s, u"actexcelexport:1/1"_s };
        QTest::newRow("hiding policy: hidden")
            << QList { faktura } << QStringList { u"Statistik"_s } << QStringList { u"ActRechnungen:0/0"_s };
        QTest::newRow("log-out is never restricted")
            << QList { abmelden } << QStringList {} << QStringList { u"ActBeenden:0/0"_s };
        // Both policies name actexcelexport. Statistik is held and would leave it enabled, but
        // Export is missing and hides it, giving 0/0. ActAuswertungen belongs to the held right
        // alone and stays 1/1.
        QTest::newRow("two policies: the one whose right is missing wins")
            << QList { statistik,
                   Rechtepolitik { u"Export"_s, { u"actexcelexport"_s }, Politikwirkung::Ausblenden } }
            << QStringList { u"Statistik"_s }
            << QStringList { u"ActAuswertungen:1/1"_s, u"actexcelexport:0/0"_s };
    }

    void aktionszustaende()
    {
        QFETCH(QList<Rechtepolitik>, politiken);
        QFETCH(QStringList, rechte);
        QFETCH(QStringList, erwartet);
        // The global function is meant, not this slot. Its result has entries only for actions
        // that a policy names, so an empty policy list gives an empty result rather than a list of
        // allowed actions.
        const auto zustaende = ::aktionszustaende(politiken, QSet<QString>(rechte.cbegin(), rechte.cend()));
        QStringList ist;
        for (auto it = zustaende.cbegin(); it != zustaende.cend(); ++it)
            ist << u"%1:%2/%3"_s.arg(it.key()).arg(int(it->aktiv)).arg(int(it->sichtbar));
        // Sorting removes any dependence on the iteration order of the result.
        ist.sort();
        erwartet.sort();
        QCOMPARE(ist, erwartet);
    }

    void politikFilter_data()
    {
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("angeboten");
        QTest::newRow("command without menu entry: actexcelexport")
            << u"QAction"_s << u"actexcelexport"_s << true;
        QTest::newRow("command without menu entry: actMNeu") << u"QAction"_s << u"actMNeu"_s << true;
        QTest::newRow("log-out") << u"QAction"_s << u"ActAbmelden"_s << false;
        QTest::newRow("log-out in lower case") << u"QAction"_s << u"actabmelden"_s << false;
        QTest::newRow("log-out in capitals") << u"QAction"_s << u"ACTABMELDEN"_s << false;
        // The class name must be exactly QAction; a derived class is refused even though its
        // objects are actions too.
        QTest::newRow("descendant of the command class") << u"QWidgetAction"_s << u"ActKalender"_s << false;
        QTest::newRow("other control") << u"QPushButton"_s << u"ActKalender"_s << false;
    }

    void politikFilter()
    {
        QFETCH(QString, klasse);
        QFETCH(QString, name);
        QFETCH(bool, angeboten);
        QCOMPARE(politikKomponenteAngeboten(klasse, name), angeboten);
    }

    // Checks the overload that takes an object. Both objects carry the same name, so the differing
    // answers can come only from their class.
    void politikFilterAmObjekt()
    {
        QAction einfach;
        einfach.setObjectName(u"actMNeu"_s);
        QWidgetAction abgeleitet(nullptr);
        abgeleitet.setObjectName(u"actMNeu"_s);
        QVERIFY(politikKomponenteAngeboten(einfach));
        QVERIFY(!politikKomponenteAngeboten(abgeleitet));
    }

    void rechteAusDatenbank_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void rechteAusDatenbank()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        benutzerAnlegen(*db, 1, u"Ina.Brandt"_s, kalvero::hashPassword(u"x"_s), true);
        benutzerAnlegen(*db, 2, u"Olaf.Kurz"_s, kalvero::hashPassword(u"x"_s), true);
        // This account receives no right below, yet istAdministrator must accept it. Olaf.Kurz, in
        // contrast, becomes an administrator only once the right is set for him.
        benutzerAnlegen(
            *db, 9999, u"Admin.Administrator"_s, kalvero::hashPassword(u"x"_s), true, u"Administrator"_s);
        // Ina.Brandt gets Statistik directly and Faktura through her group, so loading her rights
        // must unite both sources. Olaf.Kurz has neither and must end up with an empty set.
        benutzerrechtSetzen(*db, u"Ina.Brandt"_s, u"Statistik"_s, true);
        gruppeAnlegen(*db, u"Innendienst"_s);
        gruppenrechtSetzen(*db, u"Innendienst"_s, u"Faktura"_s, true);
        gruppeZuordnen(*db, u"Ina.Brandt"_s, u"Innendienst"_s);
        politikenSpeichern(*db, u"Form1"_s,
            { { u"Statistik"_s, { u"ActAuswertungen"_s, u"ActAbmelden"_s }, Politikwirkung::Deaktivieren },
                { u"Faktura"_s, { u"ActRechnungen"_s }, Politikwirkung::Ausblenden } });

        QCOMPARE(benutzerrechteLaden(*db, u"ina.brandt"_s), (QSet<QString> { u"Statistik"_s, u"Faktura"_s }));
        QCOMPARE(benutzerrechteLaden(*db, u"Olaf.Kurz"_s), QSet<QString> {});
        // The policies are saved as Statistik, Faktura but expected back as Faktura at index 0 and
        // Statistik at index 1, so the checks below must not follow the order of saving.
        const QList<Rechtepolitik> geladen = politikenLaden(*db, u"Form1"_s);
        QCOMPARE(geladen.size(), 2);
        QCOMPARE(geladen.at(1).recht, u"Statistik"_s);
        // The log-out is dropped when stored, whatever a caller passed.
        QCOMPARE(geladen.at(1).komponenten, QStringList { u"ActAuswertungen"_s });
        QCOMPARE(geladen.at(0).wirkung, Politikwirkung::Ausblenden);
        // The administrator right can be granted although no saved policy mentions it, so it is
        // listed beside the two rights named by policies.
        QCOMPARE(vergebbareRechte(*db), (QStringList { u"Administrator"_s, u"Faktura"_s, u"Statistik"_s }));

        QVERIFY(istAdministrator(*db, u"Admin.Administrator"_s));
        QVERIFY(!istAdministrator(*db, u"Olaf.Kurz"_s));
        // An empty login name, as when nobody is logged in, must not count as an administrator.
        QVERIFY(!istAdministrator(*db, QString()));
        benutzerrechtSetzen(*db, u"Olaf.Kurz"_s, administratorRecht(), true);
        QVERIFY(istAdministrator(*db, u"Olaf.Kurz"_s));

        // Switching group moves the user's group rights with it; a removed group takes its rights along.
        gruppeAnlegen(*db, u"Vertrieb"_s);
        // A user belongs to one group at a time, so this assignment replaces Innendienst. Faktura
        // came from there and disappears, while the directly granted Statistik remains.
        gruppeZuordnen(*db, u"Ina.Brandt"_s, u"Vertrieb"_s);
        QCOMPARE(gruppeVon(*db, u"Ina.Brandt"_s), u"Vertrieb"_s);
        QCOMPARE(benutzerrechteLaden(*db, u"Ina.Brandt"_s), QSet<QString> { u"Statistik"_s });
        gruppeLoeschen(*db, u"Innendienst"_s);
        QCOMPARE(gruppenLaden(*db), QStringList { u"Vertrieb"_s });
        // Only Innendienst was ever given a group right, so a count of 0 shows that deleting the
        // group removed its rights as well.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM GroupAccess"_s).toInt(), 0);
    }

    void gruppeAnlegenPrueft_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fehler");
        for (const bool postgres : { false, true }) {
            const QString e = postgres ? u"postgres: "_s : u"sqlite: "_s;
            QTest::newRow(qPrintable(e + u"new name"_s)) << postgres << u"Außendienst"_s << QString();
            // Two blanks count as an empty name, so checking for a zero-length string alone would
            // not be enough.
            QTest::newRow(qPrintable(e + u"empty name"_s))
                << postgres << u"  "_s << u"Bitte geben Sie einen Gruppennamen ein."_s;
            // "BÜRO" has to collide with the existing "Büro". SQLite's built-in case folding
            // covers only ASCII letters, so a plain case-insensitive comparison there would miss
            // the umlaut.
            QTest::newRow(qPrintable(e + u"existing name in other case, umlaut included"_s))
                << postgres << u"BÜRO"_s << u"Die Gruppe BÜRO gibt es bereits."_s;
        }
    }

    void gruppeAnlegenPrueft()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        QFETCH(QString, fehler);
        auto db = neueHauptdatenbank(postgres);
        // This first group is the one that the duplicate row collides with, and it must be created
        // without an error.
        gruppeAnlegen(*db, u"Büro"_s);
        QString gemeldet;
        try {
            gruppeAnlegen(*db, name);
        } catch (const kalvero::Error &e) {
            gemeldet = e.message();
        }
        QCOMPARE(gemeldet, fehler);
        // An accepted name makes two groups; a rejected one must leave just the first.
        QCOMPARE(gruppenLaden(*db).size(), fehler.isEmpty() ? 2 : 1);
    }

    void aktionenAnwenden()
    {
        QAction statistik;
        statistik.setObjectName(u"ActAuswertungen"_s);
        QAction faktura;
        faktura.setObjectName(u"ActRechnungen"_s);
        // Stands for a command that is unavailable for reasons other than rights: it is marked by
        // the property and disabled before any policy is applied. That state must survive both
        // calls below.
        QAction nichtDa;
        nichtDa.setObjectName(u"ActKassenbuch"_s);
        nichtDa.setProperty("verfuegbar", false);
        nichtDa.setEnabled(false);
        const QList<QAction *> alle { &statistik, &faktura, &nichtDa };
        // Resolves an action by its exact object name and returns null for an unknown one.
        const auto suchen = [&](const QString &name) -> QAction * {
            for (QAction *a : alle)
                if (a->objectName() == name)
                    return a;
            return nullptr;
        };
        const QList<Rechtepolitik> politiken {
            { u"Statistik"_s, { u"ActAuswertungen"_s, u"ActKassenbuch"_s }, Politikwirkung::Deaktivieren },
            { u"Faktura"_s, { u"ActRechnungen"_s }, Politikwirkung::Ausblenden },
        };
        // With no rights held, the two kinds of effect must differ: Statistik disables its action
        // but leaves it visible, while Faktura hides its action.
        aktionszustaendeAnwenden(::aktionszustaende(politiken, {}), suchen, alle);
        QVERIFY(!statistik.isEnabled());
        QVERIFY(statistik.isVisible());
        QVERIFY(!faktura.isVisible());

        // The next user holds both rights: everything back, an unavailable command stays disabled.
        aktionszustaendeAnwenden(
            ::aktionszustaende(politiken, { u"Statistik"_s, u"Faktura"_s }), suchen, alle);
        // The same objects are reused without a reset, so applying the new states must undo what
        // the previous user's missing rights did to them.
        QVERIFY(statistik.isEnabled());
        QVERIFY(faktura.isVisible());
        QVERIFY(faktura.isEnabled());
        QVERIFY(!nichtDa.isEnabled());
    }
};

QTEST_MAIN(TestAnmeldung)
#include "tst_anmeldung.moc"
