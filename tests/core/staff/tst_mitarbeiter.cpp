/*
 * Runs the staff window TMitarbeiter on a fresh main database: entering and saving records,
 * storing passwords, searching and sorting, testing mail accounts, and opening the organisation
 * lists. A test builds a Fenster, which can fill the database through a callback before the window
 * exists, then works the child widgets found by their object names and checks dataset, database
 * and recorded messages. The mail tests talk to local SmtpPeer and Pop3Peer servers; the
 * postal-code search, the colour choice and the list windows are replaced by lambdas. pw(), GF and
 * the window register are global, so Fenster and Ersatzfenster clean them up on destruction.
 */
#include "../hauptdatenbank.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/fensterregister.h"
#include "core/organisation/datensatzleiste.h"
#include "core/staff/mailkontotest.h"
#include "core/staff/mitarbeiter.h"
#include "mailpeers.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/app/installationsettings.h"
#include "platform/crypto/passwordhash.h"
#include "platform/crypto/protector.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::test::Pop3Peer;
using kalvero::test::SmtpPeer;

namespace {

// The login that the mail peers accept. A row with another password, such as falsch, is therefore
// refused by the peer itself.
const QString kontoBenutzer = u"ina@example.de"_s;
const QString kontoPasswort = u"Sonne-42"_s;

// All rows share first name and initials, so the surname alone decides a sort by Nachname,
// Vorname.
void mitarbeiterAnlegen(Connection &db, int nummer, const QString &nachname)
{
    db.exec(
        u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Schreibzeichen) VALUES (:n, :name, 'Ina', 'IB')"_s,
        { { u"n"_s, nummer }, { u"name"_s, nachname } });
}

// setText() emits neither textEdited nor editingFinished, so both are sent by hand and the window
// sees text that was typed and then left. A missing field ends only this helper: the failure is
// recorded, and the calling test runs on.
void eintippen(TMitarbeiter &fenster, const QString &feld, const QString &text)
{
    auto *edit = fenster.findChild<QLineEdit *>(feld);
    QVERIFY2(edit, qPrintable(feld));
    edit->setText(text);
    emit edit->textEdited(text);
    emit edit->editingFinished();
}

// Staff whose numbers do not follow the name order, so a sort by name shows.
void namensreihe(Connection &db)
{
    // Numbers run from 1 for Brandt to 6 for Becker, while the name order begins Bauer, Becker,
    // Brandt. The double-click test counts on Schmidt as number 3, and the search test on Bauer
    // not being the first row.
    int nummer = 0;
    for (const QString &name :
        { u"Brandt"_s, u"Müller"_s, u"Schmidt"_s, u"Öztürk"_s, u"Bauer"_s, u"Becker"_s })
        mitarbeiterAnlegen(db, ++nummer, name);
}

// Data rows of a test, once per engine.
template <typename Zeilen> void jeEngine(Zeilen zeilen)
{
    for (const bool postgres : { false, true })
        zeilen(postgres, postgres ? "postgres" : "sqlite");
}

// A stand-in for a list window in the program's register while it lives.
struct Ersatzfenster
{
    // The tests create this before the staff window, whose NEU buttons are disabled for a class
    // that is not registered.
    Ersatzfenster(QString name, Fensterregister::Fabrik fabrik)
        : klasse(std::move(name))
    {
        fensterregister().registrieren(klasse, std::move(fabrik));
    }
    ~Ersatzfenster()
    {
        fensterregister().entfernen(klasse);
    }
    // A copy would remove the class from the register as soon as either of the two is destroyed,
    // while the other still counts on it.
    Ersatzfenster(const Ersatzfenster &) = delete;
    Ersatzfenster &operator=(const Ersatzfenster &) = delete;

    QString klasse;
};

// With the shared routines the window gets the common look: title clicks sort its grid.
enum class Rahmen { OhneGemeinsameRoutinen, MitGemeinsamenRoutinen };

// The staff window on a new main database, shown offscreen, with its messages recorded.
struct Fenster
{
    // The callback `daten` fills the database before TMitarbeiter is constructed, so the window
    // opens on those rows. An empty callback leaves the database as neueHauptdatenbank() made it.
    explicit Fenster(bool postgres, const std::function<void(Connection &)> &daten = {},
        Rahmen rahmen = Rahmen::OhneGemeinsameRoutinen)
        : db(neueHauptdatenbank(postgres))
    {
        // The path keeps its trailing slash. The mail tests later use the same place through
        // pw().programmpfad to store the certificate setting.
        const QString ordner = kalvero::test::freshDir(u"mitarbeiterprogramm"_s) + u'/';
        if (rahmen == Rahmen::MitGemeinsamenRoutinen) {
            // The paths in pw() are set before TGF is created. GF is a plain global pointer; the
            // object behind it belongs to `gf`, which is why the destructor has to clear it.
            setzeProgrammpfade(pw(), ordner);
            gf = std::make_unique<TGF>(ordner);
            GF = gf.get();
        }
        pw().programmpfad = ordner;
        if (daten)
            daten(*db);
        fenster = std::make_unique<TMitarbeiter>(db);
        fenster->show();
    }
    // The window goes first, while GF and pw() are still in place for it. GF is cleared before its
    // object is destroyed, so it never points to a dead one.
    ~Fenster()
    {
        fenster.reset();
        GF = nullptr;
        gf.reset();
        pw() = Programmwerte {};
    }

    // The surname in the dataset's current record, which tells where a search or a sort has moved
    // to, whatever the edit field shows.
    QString nachname() const
    {
        return fenster->tablePersonal().value(u"Nachname"_s).toString();
    }

    TMitarbeiter &operator*() const
    {
        return *fenster;
    }

    // The declaration order matters: the sink is active before the database is opened and is
    // destroyed after everything below it, so messages from the start and the teardown are
    // recorded too.
    RecordingMessageSink meldungen;
    ScopedMessageSink aktiv { meldungen };
    std::shared_ptr<Connection> db;
    std::unique_ptr<TGF> gf;
    std::unique_ptr<TMitarbeiter> fenster;
};

} // namespace

class TestMitarbeiter : public QObject
{
    Q_OBJECT

private slots:
    void aufbau()
    {
        Fenster f(false);
        TMitarbeiter &w = *f;
        QCOMPARE(w.windowTitle(), u"Mitarbeiter oder Benutzer"_s);
        QCOMPARE(w.minimumSize(), QSize(942, 718));
        QStringList seiten;
        for (int i = 0; i < w.PageControl1->count(); ++i)
            seiten << w.PageControl1->tabText(i);
        QCOMPARE(seiten, (QStringList { u"Mitarbeiter"_s, u"Verwaltung"_s, u"Liste Mitarbeiter"_s }));
        QStringList listenbeschriftungen;
        for (const QLabel *l : w.PageControl1->widget(2)->findChildren<QLabel *>())
            listenbeschriftungen << l->text();
        QVERIFY(listenbeschriftungen.contains(u"Suche:"_s));
        QCOMPARE(w.edtSuche->parentWidget(), w.PageControl1->widget(2));
        QStringList hinweise;
        for (QAction *a : w.leiste->actions())
            hinweise << a->toolTip();
        // Compared as a whole list, so the order of the navigation buttons is fixed as well. The
        // push buttons below are only looked up by their text, and further ones would not disturb
        // the test.
        QCOMPARE(hinweise,
            (QStringList { u"Erster Datensatz"_s, u"Vorheriger Datensatz"_s, u"Nächster Datensatz"_s,
                u"Letzter Datensatz"_s, u"Datensatz einfügen"_s, u"Datensatz löschen"_s, u"Übernehmen"_s,
                u"Bearbeiten abbrechen"_s }));
        QStringList knoepfe;
        for (const QPushButton *k : w.findChildren<QPushButton *>())
            knoepfe << k->text();
        for (const QString &knopf : { u"Pers.Nr.berechnen"_s, u"TEST"_s, u"Test-Email senden"_s,
                 u"Emaildaten von oben kopieren"_s, u"Email"_s, u"Email Firma"_s })
            QVERIFY2(knoepfe.contains(knopf), qPrintable(knopf));
        // Both login and mail passwords must be masked while they are typed.
        for (const QString &passwort :
            { u"Password"_s, u"Passwort"_s, u"EmailBenutzerPasswort"_s, u"EmailBenutzerPasswortSMTP"_s })
            QCOMPARE(w.findChild<QLineEdit *>(passwort)->echoMode(), QLineEdit::Password);
    }

    void neuerMitarbeiterUndPersonalnummer_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void neuerMitarbeiterUndPersonalnummer()
    {
        KALVERO_ENGINE_ROW();
        kalvero::Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(11, 0)));
        Fenster f(postgres);
        TMitarbeiter &w = *f;
        w.leiste->aktion(Datensatzknopf::Einfuegen)->trigger();
        w.findChild<QPushButton *>(u"btnPersNr"_s)->click();
        // No staff was added, so the calculated number is 1. The three checks that follow cover
        // the defaults of an inserted record: enabled, POP port 110 and SMTP port 25.
        QCOMPARE(w.tablePersonal().value(u"Personalnummer"_s).toInt(), 1);
        QVERIFY(w.findChild<QCheckBox *>(u"Enabled"_s)->isChecked());
        QCOMPARE(w.findChild<QLineEdit *>(u"EmailPopPort"_s)->text(), u"110"_s);
        QCOMPARE(w.findChild<QLineEdit *>(u"EmailSMTPPort"_s)->text(), u"25"_s);
        eintippen(w, u"Nachname"_s, u"Öztürk"_s);
        eintippen(w, u"Vorname"_s, u"A"_s);
        eintippen(w, u"Strasse"_s, u"Königstraße"_s);
        eintippen(w, u"Hausnummer"_s, u"3"_s);
        // The address has the surname, street with number, and a line for postal code and town.
        // With both of these empty, that line keeps just the space between them. The first name is
        // not part of it. QPlainTextEdit returns single line feeds, so the expected text is
        // converted here, while the database check below expects carriage return and line feed.
        QCOMPARE(
            w.AdresseBild->toPlainText(), u"Öztürk\r\nKönigstraße 3\r\n \r\n"_s.replace(u"\r\n"_s, u"\n"_s));
        w.leiste->aktion(Datensatzknopf::Uebernehmen)->trigger();
        QCOMPARE(f.db->scalar(u"SELECT AdresseBild FROM Personal WHERE Personalnummer = 1"_s).toString(),
            u"Öztürk\r\nKönigstraße 3\r\n \r\n"_s);
        QVERIFY(f.meldungen.texts().isEmpty());
        kalvero::Clock::reset();
    }

    void passwoerterNurGeschuetzt_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The two passwords are stored in different ways. The login password becomes a hash that can
    // only be verified, whereas the mail password is protected reversibly, because the mail server
    // needs its plain text at login.
    void passwoerterNurGeschuetzt()
    {
        KALVERO_ENGINE_ROW();
        Fenster f(postgres, [](Connection &db) { mitarbeiterAnlegen(db, 7, u"Brandt"_s); });
        TMitarbeiter &w = *f;
        eintippen(w, u"Password"_s, u"Login-Geheim"_s);
        eintippen(w, u"EmailBenutzerPasswort"_s, u"Mail-Geheim"_s);
        w.leiste->aktion(Datensatzknopf::Uebernehmen)->trigger();
        // Lets queued events run after saving, so that the fields are checked in their settled
        // state.
        QCoreApplication::processEvents();
        const auto zeile = f.db->firstRowPrepared(
            u"SELECT Password, EmailBenutzerPasswort FROM Personal WHERE Personalnummer = 7"_s);
        QVERIFY(kalvero::verifyPassword(u"Login-Geheim"_s, zeile->value(0).toString()));
        QVERIFY(kalvero::Protector::isProtected(zeile->value(1).toString()));
        QCOMPARE(kalvero::Protector::instance().unprotect(zeile->value(1).toString()), u"Mail-Geheim"_s);
        // The fields never show a stored password.
        QVERIFY(w.findChild<QLineEdit *>(u"Password"_s)->text().isEmpty());
        QVERIFY(w.findChild<QLineEdit *>(u"EmailBenutzerPasswort"_s)->text().isEmpty());
    }

    // Closing the window saves pending changes. If that fails, the window must stay open with the
    // record still in edit mode, so that the input is not lost and can be corrected.
    void schliessenMitFehlerBleibtOffen()
    {
        Fenster f(false, [](Connection &db) {
            mitarbeiterAnlegen(db, 1, u"Brandt"_s);
            mitarbeiterAnlegen(db, 2, u"Kurz"_s);
        });
        TMitarbeiter &w = *f;
        // A second row with a number that is taken cannot be saved.
        w.tablePersonal().locate(u"Personalnummer"_s, 2);
        // Record 2 gets the number 1, which Brandt already has, so the close that follows cannot
        // save. Exactly one message may result.
        eintippen(w, u"Personalnummer"_s, u"1"_s);
        w.close();
        QVERIFY(w.isVisible());
        QCOMPARE(f.meldungen.entries().size(), 1);
        QCOMPARE(w.tablePersonal().state(), kalvero::db::DatasetState::Edit);

        // The number 3 is free, so the same window can now save and close; the count from the
        // database proves that the row was written.
        eintippen(w, u"Personalnummer"_s, u"3"_s);
        w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(f.db->scalar(u"SELECT COUNT(*) FROM Personal WHERE Personalnummer = 3"_s).toInt(), 1);
    }

    void postleitzahlSuche()
    {
        Fenster f(false, [](Connection &db) { mitarbeiterAnlegen(db, 1, u"Brandt"_s); });
        TMitarbeiter &w = *f;
        // The query below joins both tables, so it yields a row only if the country of the postal
        // code exists too.
        f.db->exec(u"INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('A', 'Österreich')"_s);
        f.db->exec(u"INSERT INTO PLZ (PLZGUID, PLZ, Ort, Laenderkuerzel) "
                   "VALUES ('{0F5C2B1E-3D4A-4B6C-8E9F-0A1B2C3D4E5F}', '1010', 'Wien', 'A')"_s);
        QStringList gesucht;
        // The stand-in answers with a row shaped like the postal-code search's.
        auto *zeilen = new kalvero::db::QueryDataset(f.db, &w);
        zeilen->setSql(u"SELECT p.PLZ, p.Ort, p.Laenderkuerzel, l.Land FROM PLZ p "
                       "JOIN Laender l ON l.Laenderkuerzel = p.Laenderkuerzel"_s);
        zeilen->open();
        // Notes profile and text joined by a colon, so 1010 in this field gives SuchePLZ:1010.
        // Comparing the whole list later also shows that the search ran just once.
        w.schnellsuche = [&](const QString &profil, const QStringList &, const QString &text) {
            gesucht << profil + u':' + text;
            return static_cast<kalvero::db::Dataset *>(zeilen);
        };
        auto *plz = w.findChild<QLineEdit *>(u"Postleitzahl"_s);
        plz->setFocus();
        QTest::keyClicks(plz, u"1010"_s);
        // Return starts the search with the typed text. Town and country are then taken from the
        // row found, and the address is rebuilt to end in 1010 Wien.
        QTest::keyClick(plz, Qt::Key_Return);
        QCOMPARE(gesucht, QStringList { u"SuchePLZ:1010"_s });
        QCOMPARE(w.tablePersonal().value(u"Ort"_s).toString(), u"Wien"_s);
        QCOMPARE(w.tablePersonal().value(u"Land"_s).toString(), u"Österreich"_s);
        QVERIFY(w.AdresseBild->toPlainText().endsWith(u"1010 Wien\n"_s));
    }

    // The staff row names no mail server, so each button reports its missing server and nothing
    // else. The order of the messages follows the order of the clicks.
    void fehlendeWerteZuerst()
    {
        Fenster f(false, [](Connection &db) { mitarbeiterAnlegen(db, 1, u"Brandt"_s); });
        TMitarbeiter &w = *f;
        w.findChild<QPushButton *>(u"btnPop3Test"_s)->click();
        w.findChild<QPushButton *>(u"btnSmtpTest"_s)->click();
        QCOMPARE(f.meldungen.texts(),
            (QStringList { u"Posteingangsserver fehlt"_s, u"Postausgangsserver fehlt"_s }));
    }

    void testemail_data()
    {
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<bool>("laeuft");
        QTest::addColumn<QString>("kennwort");
        QTest::addColumn<QString>("meldung");
        // The expected message is the same for a refused login and for an unreachable server; what
        // tells these rows apart is the peer, which runs only where `laeuft` is true.
        QTest::newRow("STARTTLS on 587 with login")
            << true << true << kontoPasswort << u"Versand der Testemail war erfolgreich"_s;
        QTest::newRow("login refused")
            << true << true << u"falsch"_s
            << u"Verbindungsaufbau zum SMTP-Server gescheitert, Mail NICHT gesendet, bitte Emaileinstellungen prüfen"_s;
        QTest::newRow("unreachable server")
            << false << false << kontoPasswort
            << u"Verbindungsaufbau zum SMTP-Server gescheitert, Mail NICHT gesendet, bitte Emaileinstellungen prüfen"_s;
    }

    void testemail()
    {
        QFETCH(bool, ssl);
        QFETCH(bool, laeuft);
        QFETCH(QString, kennwort);
        QFETCH(QString, meldung);
        const QString ordner = kalvero::test::freshDir(u"smtpfenster"_s);
        const auto zertifikat = kalvero::test::testzertifikat(ordner);
        std::unique_ptr<SmtpPeer> server;
        // Without a peer this port stays in use and leads to no server, the unreachable case. With
        // one, its own port replaces it.
        int port = kalvero::test::freierPort();
        if (laeuft) {
            server = std::make_unique<SmtpPeer>(
                SmtpPeer::Art::StartTls, ordner, zertifikat, kontoBenutzer, kontoPasswort);
            if (!server->fehler().isEmpty())
                KALVERO_SKIP_OR_FAIL(server->fehler());
            port = server->port();
        }
        // The port is known only once the peer runs, so the row is written afterwards. The
        // password is stored protected, the form in which the window keeps mail passwords.
        // `:konto` stands twice in the statement, as the sender address and as the login, but is
        // bound once.
        Fenster f(false, [&](Connection &db) {
            db.exec(
                u"INSERT INTO Personal (Personalnummer, Nachname, EmailAbsenderName, EmailAbsenderAdresse, "
                "EmaiPostausgangsserver, EmailSMTPPort, EmailSMTPSSL, EmailAuthent, EmailBenutzerKontoSMTP, "
                "EmailBenutzerPasswortSMTP) VALUES (1, 'Brandt', 'Ina Brandt', :konto, '127.0.0.1', :port, "
                ":ssl, TRUE, :konto, :pw)"_s,
                { { u"konto"_s, kontoBenutzer }, { u"port"_s, port }, { u"ssl"_s, ssl },
                    { u"pw"_s, kalvero::Protector::instance().protect(kennwort) } });
        });
        // Tells the mail code about the certificate made for this test. It has to come after
        // Fenster has set programmpfad and before the click that opens the connection.
        kalvero::InstallationSettings(pw().programmpfad)
            .setValue(mailzertifikateEinstellung(), zertifikat.zertifikat);
        (*f).findChild<QPushButton *>(u"btnSmtpTest"_s)->click();
        QCOMPARE(f.meldungen.texts(), QStringList { meldung });
        // The success text begins with Versand, and then the peer must hold one message; after a
        // refused login it must hold none. The unreachable row has no peer to ask.
        if (server)
            QCOMPARE(server->nachrichten().size(), meldung.startsWith(u"Versand"_s) ? 1 : 0);
    }

    void posteingangstest_data()
    {
        QTest::addColumn<QString>("kennwort");
        QTest::addColumn<QString>("anfang");
        QTest::newRow("two messages waiting")
            << kontoPasswort << u"Test erfolgreich / Test successful Mails: 2"_s;
        // A refused login ends in the error box, not in the asking step's message.
        QTest::newRow("login refused")
            << u"falsch"_s << u"Die Verbindung oder Anmeldung zum Posteingangsserver ist gescheitert"_s;
    }

    // The peer is created with two waiting messages, the number that the success text must report.
    // The row carries the peer's own port and the password under test, so the window connects as
    // it would to a real account.
    void posteingangstest()
    {
        QFETCH(QString, kennwort);
        QFETCH(QString, anfang);
        const QString ordner = kalvero::test::freshDir(u"pop3fenster"_s);
        const auto zertifikat = kalvero::test::testzertifikat(ordner);
        Pop3Peer server(ordner, zertifikat, kontoBenutzer, kontoPasswort, 2);
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Fenster f(false, [&](Connection &db) {
            db.exec(u"INSERT INTO Personal (Personalnummer, Nachname, EmailPosteingangsserver, EmailPopPort, "
                    "EmailPOPSSL, EmailBenutzerKonto, EmailBenutzerPasswort) "
                    "VALUES (1, 'Brandt', '127.0.0.1', :port, TRUE, :konto, :pw)"_s,
                // With the TLS switch a port other than 995 is asked for STLS.
                { { u"konto"_s, kontoBenutzer }, { u"port"_s, server.port() },
                    { u"pw"_s, kalvero::Protector::instance().protect(kennwort) } });
        });
        kalvero::InstallationSettings(pw().programmpfad)
            .setValue(mailzertifikateEinstellung(), zertifikat.zertifikat);
        (*f).findChild<QPushButton *>(u"btnPop3Test"_s)->click();
        // One click gives one message, for success as for failure. Only its beginning is compared,
        // so what follows the expected text does not matter.
        QCOMPARE(f.meldungen.entries().size(), 1);
        QVERIFY2(f.meldungen.texts().first().startsWith(anfang), qPrintable(f.meldungen.texts().first()));
        QVERIFY(!f.meldungen.texts().first().contains(u"Text nicht erfolgreich"_s));
    }

    void sucheNachNachname_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<QString>("gefunden");
        jeEngine([](bool postgres, const char *engine) {
            // Searching for `b` must find Bauer, the first in name order, although Brandt and
            // Becker match too and Brandt has the lowest number.
            QTest::addRow("%s: first match in name order", engine) << postgres << u"b"_s << u"Bauer"_s;
            QTest::addRow("%s: more letters narrow it", engine) << postgres << u"br"_s << u"Brandt"_s;
            QTest::addRow("%s: upper case finds the umlaut", engine) << postgres << u"ÖZ"_s << u"Öztürk"_s;
            QTest::addRow("%s: no match keeps the record", engine) << postgres << u"xy"_s << u"Schmidt"_s;
        });
    }

    // Enters the search field, starts from a known record and types. The window must move to the
    // first matching surname without leaving the list page and without a message.
    void sucheNachNachname()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, eingabe);
        Fenster f(postgres, namensreihe);
        TMitarbeiter &w = *f;
        w.PageControl1->setCurrentIndex(2);
        // Entering the field switches the sort to the name order, on which the first match
        // depends. The event is sent directly, so the test does not depend on the window getting
        // the keyboard focus.
        QFocusEvent betreten(QEvent::FocusIn);
        QApplication::sendEvent(w.edtSuche, &betreten);
        QCOMPARE(w.tablePersonal().sort(), u"Nachname, Vorname"_s);
        // None of the rows with a match leads to Schmidt, so a search that does nothing would be
        // noticed. In the row without a match, the record must stay here.
        QVERIFY(w.tablePersonal().locate(u"Nachname"_s, u"Schmidt"_s));
        // Letters arrive one at a time: for `br` the first leads to Bauer and the second moves on
        // to Brandt.
        QTest::keyClicks(w.edtSuche, eingabe);
        QTEST(f.nachname(), "gefunden");
        QCOMPARE(w.PageControl1->currentIndex(), 2);
        QVERIFY2(f.meldungen.entries().isEmpty(), qPrintable(f.meldungen.texts().join(u'\n')));
    }

    void doppelklickZeigtDenMitarbeiter_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void doppelklickZeigtDenMitarbeiter()
    {
        KALVERO_ENGINE_ROW();
        Fenster f(postgres, namensreihe);
        TMitarbeiter &w = *f;
        w.PageControl1->setCurrentIndex(2);
        // Rows in number order: the third is Schmidt.
        const QModelIndex zelle = w.wwDBGrid1->model()->index(
            2, static_cast<kalvero::db::DatasetModel *>(w.wwDBGrid1->model())->columnOf(u"Nachname"_s));
        QVERIFY(zelle.isValid());
        // The point is in viewport coordinates, and the viewport is also what receives the mouse
        // events. The check that follows makes sure that the cell is really in view.
        const QPoint punkt = w.wwDBGrid1->visualRect(zelle).center();
        QVERIFY(w.wwDBGrid1->viewport()->rect().contains(punkt));
        // The first press of a double click selects the row, the second opens it.
        QTest::mouseClick(w.wwDBGrid1->viewport(), Qt::LeftButton, {}, punkt);
        QTest::mouseDClick(w.wwDBGrid1->viewport(), Qt::LeftButton, {}, punkt);
        QCOMPARE(w.PageControl1->currentIndex(), 0);
        QCOMPARE(f.nachname(), u"Schmidt"_s);
        QCOMPARE(w.findChild<QLineEdit *>(u"Nachname"_s)->text(), u"Schmidt"_s);
        // Opening a record from the list must not put it into edit mode.
        QCOMPARE(w.tablePersonal().state(), kalvero::db::DatasetState::Browse);
    }

    void titelklickSortiert_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A first click sorts by the column, a second one descending; the title carries the mark.
    void titelklickSortiert()
    {
        KALVERO_ENGINE_ROW();
        Fenster f(postgres, namensreihe, Rahmen::MitGemeinsamenRoutinen);
        TMitarbeiter &w = *f;
        w.PageControl1->setCurrentIndex(2);
        QHeaderView *kopf = w.wwDBGrid1->horizontalHeader();
        const int spalte
            = static_cast<kalvero::db::DatasetModel *>(w.wwDBGrid1->model())->columnOf(u"Nachname"_s);
        QVERIFY(spalte >= 0);
        // Each entry holds the sort after one click, the surname then in first place and the
        // direction of the mark. A plain order by character code would put Öztürk at the top of
        // the descending list instead of Schmidt.
        const QList<std::tuple<QString, QString, Qt::SortOrder>> erwartet {
            { u"Nachname"_s, u"Bauer"_s, Qt::AscendingOrder },
            // German order: Öztürk stands with the O, below Schmidt.
            { u"Nachname DESC"_s, u"Schmidt"_s, Qt::DescendingOrder },
        };
        for (const auto &[sortierung, erster, richtung] : erwartet) {
            // Aims at the middle of the column title, away from its edges, where a press would
            // start resizing instead of sorting.
            QTest::mouseClick(kopf->viewport(), Qt::LeftButton, {},
                QPoint(kopf->sectionViewportPosition(spalte) + kopf->sectionSize(spalte) / 2,
                    kopf->height() / 2));
            QCOMPARE(w.tablePersonal().sort(), sortierung);
            QCOMPARE(kopf->sortIndicatorSection(), spalte);
            QCOMPARE(kopf->sortIndicatorOrder(), richtung);
            // The current record need not be the first after a sort, so the test moves there
            // before it reads the name.
            w.tablePersonal().first();
            QCOMPARE(f.nachname(), erster);
        }
        QVERIFY2(f.meldungen.entries().isEmpty(), qPrintable(f.meldungen.texts().join(u'\n')));
    }

    void neuKnopfFuelltDieListeNeu_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("fenster");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("eintrag");
        // The class name in `fenster` also completes the button name, as in btnNeuTAbteilungen.
        // `feld` is the combo box in the staff window; for work plans it differs from the list's
        // own column, BezeichnungArbeitsplan against Bezeichnung.
        jeEngine([](bool postgres, const char *engine) {
            QTest::addRow("%s: work groups", engine)
                << postgres << u"TArbeitsgruppen"_s << u"Arbeitsgruppe"_s
                << u"INSERT INTO Arbeitsgruppen (Arbeitsgruppe) VALUES ('Vertrieb Nord')"_s;
            QTest::addRow("%s: departments", engine)
                << postgres << u"TAbteilungen"_s << u"Abteilung"_s
                << u"INSERT INTO Abteilungen (Abteilung) VALUES ('Vertrieb Nord')"_s;
            QTest::addRow("%s: sites", engine)
                << postgres << u"TBetriebsstaetten"_s << u"Betriebsstaette"_s
                << u"INSERT INTO Betriebsstaetten (Betriebsstaette) VALUES ('Vertrieb Nord')"_s;
            QTest::addRow("%s: work plans", engine)
                << postgres << u"TArbeitsplan"_s << u"BezeichnungArbeitsplan"_s
                << u"INSERT INTO Arbeitsplan (Bezeichnung) VALUES ('Vertrieb Nord')"_s;
        });
    }

    // The organisation list opens modally over the staff window; what was added there is
    // offered at once, and the record keeps its value.
    void neuKnopfFuelltDieListeNeu()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, fenster);
        QFETCH(QString, feld);
        QFETCH(QString, eintrag);
        QWidget *besitzerGesehen = nullptr;
        std::shared_ptr<Connection> db;
        const Ersatzfenster liste(fenster, [&](QWidget *besitzer) {
            besitzerGesehen = besitzer;
            // Adds the entry as a user would in the list window, before the staff window fills its
            // combo box again.
            db->exec(eintrag);
            auto *dialog = new QDialog(besitzer);
            // The dialog closes itself as soon as its event loop runs; otherwise the modal call
            // would never return to the test.
            QTimer::singleShot(0, dialog, &QDialog::accept);
            return dialog;
        });
        Fenster f(postgres, [](Connection &daten) { mitarbeiterAnlegen(daten, 1, u"Brandt"_s); });
        db = f.db;
        TMitarbeiter &w = *f;
        auto *box = w.findChild<QComboBox *>(feld);
        QVERIFY(box);
        const int vorher = box->count();
        auto *knopf = w.findChild<QPushButton *>(u"btnNeu"_s + fenster);
        QVERIFY(knopf && knopf->isEnabled());
        QCOMPARE(knopf->text(), u"NEU"_s);
        knopf->click();
        QCOMPARE(besitzerGesehen, &w);
        // Exactly one entry more: refilling must not double those already there. The new entry is
        // offered but not selected, and the dataset stays in browse mode, so the record is
        // unchanged.
        QCOMPARE(box->count(), vorher + 1);
        QVERIFY(box->findText(u"Vertrieb Nord"_s) >= 0);
        QCOMPARE(box->currentText(), QString());
        QCOMPARE(w.tablePersonal().state(), kalvero::db::DatasetState::Browse);
        QVERIFY(f.meldungen.entries().isEmpty());
    }

    void neuKnopfOhneFensterGesperrt_data()
    {
        QTest::addColumn<QString>("fenster");
        for (const char *name : { "TArbeitsgruppen", "TAbteilungen", "TBetriebsstaetten", "TArbeitsplan" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void neuKnopfOhneFensterGesperrt()
    {
        QFETCH(QString, fenster);
        // A precondition: a class still registered from another test would enable the button and
        // make the checks below meaningless.
        QVERIFY(!fensterregister().vorhanden(fenster));
        Fenster f(false);
        auto *knopf = (*f).findChild<QPushButton *>(u"btnNeu"_s + fenster);
        QVERIFY(knopf);
        QVERIFY(!knopf->isEnabled());
        QCOMPARE(knopf->toolTip(), nichtVerfuegbarText());
    }

    // A list window that cannot open is reported; the staff window goes on.
    void neuKnopfMitFehlerGemeldet()
    {
        // The return type has to be written out, because a lambda that only throws would otherwise
        // return void and not fit the factory type.
        const Ersatzfenster liste(u"TAbteilungen"_s,
            [](QWidget *) -> QWidget * { throw kalvero::Error(u"Die Abteilungen sind gesperrt."_s); });
        Fenster f(false, [](Connection &db) { mitarbeiterAnlegen(db, 1, u"Brandt"_s); });
        (*f).findChild<QPushButton *>(u"btnNeuTAbteilungen"_s)->click();
        // The text of the exception reaches the user unchanged and once.
        QCOMPARE(f.meldungen.texts(), QStringList { u"Die Abteilungen sind gesperrt."_s });
        QVERIFY((*f).isVisible());
    }

    void kalenderfarbe_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QColor>("gewaehlt");
        QTest::addColumn<int>("gespeichert");
        // In the first row red is 0x12, green 0x34 and blue 0x56, which gives 0x563412: the
        // reverse of the usual reading order. White is the same either way and shows that all
        // three bytes are filled.
        jeEngine([](bool postgres, const char *engine) {
            // Stored as blue, green, red from the high byte down.
            QTest::addRow("%s: picked colour stored", engine)
                << postgres << QColor(0x12, 0x34, 0x56) << 0x563412;
            QTest::addRow("%s: white fills all three bytes", engine)
                << postgres << QColor(Qt::white) << 0xFFFFFF;
            // An invalid QColor stands for a cancelled choice. The colour set up by the test, 255
            // or 0x0000FF, then has to remain.
            QTest::addRow("%s: cancelled keeps the colour", engine) << postgres << QColor() << 0x0000FF;
        });
    }

    void kalenderfarbe()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QColor, gewaehlt);
        Fenster f(postgres, [](Connection &db) {
            mitarbeiterAnlegen(db, 1, u"Brandt"_s);
            // 255 fills only the low byte, which is red; the colour offered to the choice below
            // must therefore be Qt::red.
            db.exec(u"UPDATE Personal SET Farbe = 255"_s);
        });
        TMitarbeiter &w = *f;
        QList<QColor> angeboten;
        // Takes the place of the colour dialog: notes the colour offered as the current one and
        // returns the row's choice.
        w.farbwahl = [&](const QColor &bisher) {
            angeboten << bisher;
            return gewaehlt;
        };
        w.findChild<QPushButton *>(u"Farbe"_s)->click();
        QCOMPARE(angeboten, QList<QColor> { QColor(Qt::red) });
        // A picked colour starts editing, whereas a cancelled choice leaves the record untouched
        // in browse mode.
        QCOMPARE(w.tablePersonal().state(),
            gewaehlt.isValid() ? kalvero::db::DatasetState::Edit : kalvero::db::DatasetState::Browse);
        // Triggered in both cases. After a cancelled choice there is nothing to save, and the
        // click must neither change the colour nor cause a message.
        w.leiste->aktion(Datensatzknopf::Uebernehmen)->trigger();
        QTEST(f.db->scalar(u"SELECT Farbe FROM Personal WHERE Personalnummer = 1"_s).toInt(), "gespeichert");
        QVERIFY(f.meldungen.entries().isEmpty());
    }
};

QTEST_MAIN(TestMitarbeiter)
#include "tst_mitarbeiter.moc"
