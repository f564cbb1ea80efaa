/*
 * Runs the user administration against the program's own objects and a fresh main database:
 * switching it on and off, logging in, changing users, applying rights to the main window's
 * actions, and the dialogs for these tasks. Each test builds an Anmeldeumgebung, which resets
 * global state, wires the user administration and puts lambdas in place of the login and password
 * dialogs. A test then names the next user, triggers an action of Form1, a button of Optionen or
 * seams().anmeldung(), or drives a dialog directly, and reads the result from pw(), the recorded
 * messages and the database. Since pw(), DM2, Form1 and Optionen are global, the environment must
 * exist before they are used, and two must not overlap.
 */
#include "../hauptdatenbank.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/hauptaktionen.h"
#include "core/mainwindow/optionen.h"
#include "core/security/anmeldedialog.h"
#include "core/security/benutzerverwaltung.h"
#include "core/security/passwortaenderung.h"
#include "core/security/politikdialog.h"
#include "core/security/rechteverwaltung.h"
#include "core/security/sicherheitsdialog.h"
#include "core/security/sicherheitsmanager.h"
#include "core/start/programmobjekte.h"
#include "core/start/seams.h"
#include "platform/app/clock.h"
#include "platform/crypto/passwordhash.h"
#include "platform/db/dataset.h"
#include "testenv.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

// Used both as the time passed to anmelden() and as the fixed program clock, so a login and code
// that reads the clock see the same moment.
const QDateTime testzeit(QDate(2026, 12, 17), QTime(9, 0));

// The program's objects on a main database with three users and the administrator, without
// the start-up; the login dialog is a stand-in that logs in the user named in `naechster`
// with that user's password, or cancels when it is empty.
class Anmeldeumgebung
{
public:
    // The order counts: globals are reset, the objects created and wired, the connection handed to
    // DM2, the staff rows written, and only then is tablesysdat opened. The dialog lambdas are set
    // after the wiring, so they are the ones in force during a test. They capture `this`, so the
    // environment must not be moved and the destructor has to drop them.
    explicit Anmeldeumgebung(bool postgres)
    {
        // Gives each engine its own directory, bv_0 for SQLite and bv_1 for PostgreSQL. It is set
        // before the program's objects are created, so that they find the fresh directory from the
        // start.
        qputenv("KALVERO_HOME", kalvero::test::freshDir(u"bv_%1"_s.arg(postgres)).toUtf8());
        // These globals outlive a test; without the reset a user logged in by the previous one
        // would still be there. Emptying seams() must come before the objects and the wiring,
        // because tests call seams().anmeldung(), which has to be filled in after this point.
        pw() = Programmwerte {};
        seams() = StartSeams {};
        sicherheitsmanager().zuruecksetzen();
        // The contact commands need a contact window to be available.
        fensterregister().registrieren(
            u"TKontakte"_s, [](QWidget *besitzer) { return new QWidget(besitzer); });
        m_objekte = std::make_unique<Programmobjekte>();
        verdrahteBenutzerverwaltung();
        DM2->setzeHauptverbindung(neueHauptdatenbank(postgres));
        Connection &db = *DM2->ADOConnection1;
        // Tests depend on the differences between these rows: number 3 has no initials, number 4
        // is disabled and 9999 is the built-in administrator. An added row also changes the five
        // entries that sicherheitsdialogSeiten() expects.
        benutzer(db, 1, u"Ina.Brandt"_s, u"IB"_s, u"Brandt"_s, true);
        benutzer(db, 2, u"Olaf.Kurz"_s, u"OK"_s, u"Kurz"_s, true);
        benutzer(db, 3, u"Eva.Ohne"_s, QString(), u"Ohne"_s, true);
        benutzer(db, 4, u"Tom.Still"_s, u"TS"_s, u"Still"_s, false);
        benutzer(db, 9999, u"Admin.Administrator"_s, u"AA"_s, u"Administrator"_s, true);
        DM2->tablesysdat->open();
        // Notes the suggested name first, so even a cancelled login leaves an entry in `vorgaben`.
        // Otherwise it runs the security manager's own login with the password that benutzer()
        // stored, for example pw-Ina.Brandt for Ina.Brandt. An empty `naechster` returns before
        // that and leaves the logged-in user as it was.
        benutzerverwaltung().anmeldedialog = [this](const QString &vorgabe) {
            vorgaben.append(vorgabe);
            if (naechster.isEmpty())
                return false;
            return sicherheitsmanager()
                       .anmelden(*DM2->ADOConnection1, naechster, u"pw-"_s + naechster, testzeit)
                       .art
                == Anmeldeergebnis::Erfolg;
        };
        // Notes only for whom a password change was requested; no password is changed.
        benutzerverwaltung().passwortdialog
            = [this](const QString &benutzer) { passwortdialogFuer.append(benutzer); };
        kalvero::Clock::setFixed(testzeit);
    }

    // The body runs before the members are destroyed, so the hooks that capture `this` are gone
    // before the environment is. The members then go in reverse order: m_objekte first, while the
    // message sink is still active, so messages from the teardown still have a receiver.
    ~Anmeldeumgebung()
    {
        kalvero::Clock::reset();
        sicherheitsmanager().zuruecksetzen();
        benutzerverwaltung() = Benutzerverwaltung {};
        fensterregister().entfernen(u"TKontakte"_s);
    }

    // Sets the switch by SQL, past the option buttons and without a login; a test that needs a
    // user calls seams().anmeldung() afterwards. The refresh is needed because the open dataset
    // would otherwise go on showing the old value.
    void einschalten(bool an)
    {
        DM2->ADOConnection1->exec(u"UPDATE sysdat SET Benutzerverwaltung = :an"_s, { { u"an"_s, an } });
        DM2->tablesysdat->refresh();
    }

    // Reads the open dataset and not the table, so a change made by SQL alone shows only after a
    // refresh.
    bool feld() const
    {
        return DM2->tablesysdat->field(u"Benutzerverwaltung"_s).asBool();
    }

    static void benutzer(Connection &db, int nummer, const QString &login, const QString &zeichen,
        const QString &nachname, bool aktiv)
    {
        db.exec(
            u"INSERT INTO Personal (Personalnummer, Nachname, LoginName, Password, Schreibzeichen, Enabled) "
            "VALUES (:nr, :nachname, :login, :pw, :zeichen, :aktiv)"_s,
            { { u"nr"_s, nummer }, { u"nachname"_s, nachname }, { u"login"_s, login },
                { u"pw"_s, kalvero::hashPassword(u"pw-"_s + login) },
                { u"zeichen"_s, zeichen.isEmpty() ? QVariant() : QVariant(zeichen) },
                { u"aktiv"_s, aktiv } });
    }

    RecordingMessageSink meldungen;
    QString naechster;
    // One entry for each opened login dialog, so an empty list proves that none was opened.
    QStringList vorgaben;
    QStringList passwortdialogFuer;

private:
    // Declared after `meldungen`, which it refers to, and before m_objekte, so that recording
    // covers the creation and the destruction of the program's objects.
    ScopedMessageSink m_aktiv { meldungen };
    std::unique_ptr<Programmobjekte> m_objekte;
};

const QString nurMitBenutzerverwaltung
    = u"Dieser Menüpunkt funktioniert nur bei aktivierter Benutzerverwaltung"_s;

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name. Qt Test runs that slot
// once per row, so every row gets a new environment and database.
class TestBenutzerverwaltung : public QObject
{
    Q_OBJECT

private slots:
    void ausgeschaltetNurMeldung_data()
    {
        QTest::addColumn<QString>("aktion");
        QTest::newRow("Abmelden") << u"ActAbmelden"_s;
        QTest::newRow("Benutzerpasswort ändern") << u"ActBenutzerpasswortaendern"_s;
    }

    // While the user administration is off, both commands stay enabled and answer with a message
    // instead of acting.
    void ausgeschaltetNurMeldung()
    {
        QFETCH(QString, aktion);
        Anmeldeumgebung u(false);
        pw().angemeldeterbenutzer = u"peter"_s;
        // This user could log in, so a login dialog opened by mistake would show twice: as an
        // entry in `vorgaben` and as a change from peter to Olaf.Kurz.
        u.naechster = u"Olaf.Kurz"_s;
        Form1->aktion(aktion)->trigger();
        QCOMPARE(u.meldungen.texts(), QStringList { nurMitBenutzerverwaltung });
        QVERIFY(u.vorgaben.isEmpty());
        QVERIFY(u.passwortdialogFuer.isEmpty());
        QCOMPARE(pw().angemeldeterbenutzer, u"peter"_s);
        QVERIFY(Form1->aktion(aktion)->isEnabled());
    }

    void neuanmeldungWechseltBenutzer_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Follows one session through three users. The start-up login offers the last user from the
    // settings; after that ActAbmelden asks for a login again, and the new user takes the place of
    // the old one without a restart.
    void neuanmeldungWechseltBenutzer()
    {
        KALVERO_ENGINE_ROW();
        Anmeldeumgebung u(postgres);
        u.einschalten(true);
        GF->einstellungsini().schreiben(einstellung::letzterBenutzer(), u"Ina.Brandt"_s);
        u.naechster = u"Ina.Brandt"_s;
        QVERIFY(seams().anmeldung());
        QCOMPARE(u.vorgaben, QStringList { u"Ina.Brandt"_s });
        QCOMPARE(pw().angemeldeterbenutzer, u"Ina.Brandt"_s);
        QCOMPARE(pw().benutzerschreibzeichen, u"IB"_s);
        QVERIFY(Form1->timerTerminAlarm->isActive());

        u.naechster = u"Olaf.Kurz"_s;
        Form1->aktion(u"ActAbmelden"_s)->trigger();
        QCOMPARE(pw().angemeldeterbenutzer, u"Olaf.Kurz"_s);
        QCOMPARE(pw().benutzerschreibzeichen, u"OK"_s);

        // A staff row without initials leaves the previous ones.
        u.naechster = u"Eva.Ohne"_s;
        Form1->aktion(u"ActAbmelden"_s)->trigger();
        QCOMPARE(pw().angemeldeterbenutzer, u"Eva.Ohne"_s);
        QCOMPARE(pw().benutzerschreibzeichen, u"OK"_s);

        // The command has to pass on the user logged in at this moment, so the list holds Eva.Ohne
        // alone and neither of the two before.
        Form1->aktion(u"ActBenutzerpasswortaendern"_s)->trigger();
        QCOMPARE(u.passwortdialogFuer, QStringList { u"Eva.Ohne"_s });
        QVERIFY(u.meldungen.texts().isEmpty());
    }

    void rechteUeberDieAktionen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Two rights restrict Form1: `Kontakte` disables its actions and `Faktura` hides one.
    // Ina.Brandt holds `Kontakte`, and nobody holds `Faktura`. Olaf.Kurz therefore meets both
    // restrictions and Ina.Brandt only the second, and her login must also give back what his took
    // away.
    void rechteUeberDieAktionen()
    {
        KALVERO_ENGINE_ROW();
        Anmeldeumgebung u(postgres);
        Connection &db = *DM2->ADOConnection1;
        // Policies and rights are in the database before the first login, which has to apply them
        // to the actions.
        politikenSpeichern(db, u"Form1"_s,
            { { u"Kontakte"_s, { u"ActKontaktverwaltung"_s, u"actexcelexport"_s, u"ActAbmelden"_s },
                  Politikwirkung::Deaktivieren },
                { u"Faktura"_s, { u"ActRechnungen"_s }, Politikwirkung::Ausblenden } });
        benutzerrechtSetzen(db, u"Ina.Brandt"_s, u"Kontakte"_s, true);
        u.einschalten(true);
        int suchen = 0;
        Form1->schnellsuche = [&](const Suchprofil &, const QString &) { ++suchen; };

        u.naechster = u"Olaf.Kurz"_s;
        QVERIFY(seams().anmeldung());
        QVERIFY(!Form1->aktion(u"ActKontaktverwaltung"_s)->isEnabled());
        QVERIFY(!Form1->aktion(u"actexcelexport"_s)->isEnabled());
        QVERIFY(!Form1->aktion(u"ActRechnungen"_s)->isVisible());
        // The policy names this action too, yet it must stay usable: without it a restricted user
        // could not hand over to another one.
        QVERIFY(Form1->aktion(u"ActAbmelden"_s)->isEnabled());
        // The quick search would open a contact: it is closed to the user as well.
        Form1->schnellsucheStarten(Suchprofil::kontakte(), u"Brandt"_s);
        QCOMPARE(suchen, 0);
        // A later availability check does not undo the restriction.
        Form1->ActionManager1().verfuegbarkeitPruefen();
        QVERIFY(!Form1->aktion(u"ActKontaktverwaltung"_s)->isEnabled());

        u.naechster = u"Ina.Brandt"_s;
        Form1->aktion(u"ActAbmelden"_s)->trigger();
        QVERIFY(Form1->aktion(u"ActKontaktverwaltung"_s)->isEnabled());
        QVERIFY(Form1->aktion(u"actexcelexport"_s)->isEnabled());
        QVERIFY(!Form1->aktion(u"ActRechnungen"_s)->isVisible());
        // The same call that was blocked for Olaf.Kurz now gets through. The count of 1 shows that
        // the block depended on the missing right and not on the hook or the search text.
        Form1->schnellsucheStarten(Suchprofil::kontakte(), u"Brandt"_s);
        QCOMPARE(suchen, 1);
    }

    void aktivierungAbgebrochen()
    {
        Anmeldeumgebung u(false);
        Optionen->show();
        auto *an = Optionen->findChild<QPushButton *>(u"btnBenutzerverwaltungAn"_s);
        auto *aus = Optionen->findChild<QPushButton *>(u"btnBenutzerverwaltungAus"_s);
        QVERIFY(an->isEnabled());
        QVERIFY(!aus->isEnabled());

        u.naechster.clear();
        an->click();
        QVERIFY(!u.feld());
        QVERIFY(an->isEnabled());
        QVERIFY(!aus->isEnabled());

        u.naechster = u"Ina.Brandt"_s;
        an->click();
        QVERIFY(u.feld());
        QVERIFY(!an->isEnabled());
        QVERIFY(aus->isEnabled());
        QCOMPARE(pw().angemeldeterbenutzer, u"Ina.Brandt"_s);
        Optionen->hide();
    }

    void ausschaltenNurAlsAdministrator_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("benutzer");
        QTest::addColumn<bool>("ausgeschaltet");
        // Two engines times three users give six rows. The engine is part of the row name, which
        // keeps the names distinct and shows where a failure belongs.
        for (const bool postgres : { false, true }) {
            const QString e = postgres ? u"postgres: "_s : u"sqlite: "_s;
            QTest::newRow(qPrintable(e + u"staff member: refused"_s)) << postgres << u"Olaf.Kurz"_s << false;
            QTest::newRow(qPrintable(e + u"built-in administrator"_s))
                << postgres << u"Admin.Administrator"_s << true;
            QTest::newRow(qPrintable(e + u"staff member with the administrator right"_s))
                << postgres << u"Ina.Brandt"_s << true;
        }
    }

    // The flag `ausgeschaltet` decides every check. For Olaf.Kurz it is false: the field stays
    // set, both counters stay 0 and the refusal is reported. For Ina.Brandt it is true: the field
    // is cleared, each counter is 1 and there is no refusal.
    void ausschaltenNurAlsAdministrator()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, benutzer);
        QFETCH(bool, ausgeschaltet);
        Anmeldeumgebung u(postgres);
        // Granted in every row, including that of Olaf.Kurz. His refusal thus shows that the right
        // is checked for the logged-in user and not merely for its presence in the database.
        benutzerrechtSetzen(*DM2->ADOConnection1, u"Ina.Brandt"_s, administratorRecht(), true);
        u.einschalten(true);
        u.naechster = benutzer;
        QVERIFY(seams().anmeldung());
        int politik = 0;
        int sicherheit = 0;
        // Counters take the place of the two dialogs, so a permitted click does not open a window
        // that waits for input.
        benutzerverwaltung().politikdialog = [&] { ++politik; };
        benutzerverwaltung().sicherheitsdialog = [&] { ++sicherheit; };

        Optionen->findChild<QPushButton *>(u"btnVoreinstellungen"_s)->click();
        Optionen->findChild<QPushButton *>(u"btnBenutzerrechte"_s)->click();
        // Pressed last, because it ends the state in which the other two buttons are to be judged.
        Optionen->findChild<QPushButton *>(u"btnBenutzerverwaltungAus"_s)->click();
        QCOMPARE(u.feld(), !ausgeschaltet);
        QCOMPARE(politik, ausgeschaltet ? 1 : 0);
        QCOMPARE(sicherheit, ausgeschaltet ? 1 : 0);
        QCOMPARE(
            u.meldungen.contains(u"Nur ein Benutzer mit dem Recht Administrator darf die Benutzerverwaltung "
                                 "ausschalten."_s),
            !ausgeschaltet);
        // Switching off does not log the user out.
        QCOMPARE(pw().angemeldeterbenutzer, benutzer);
    }

    void anmeldedialogTexte_data()
    {
        QTest::addColumn<QString>("benutzer");
        QTest::addColumn<QString>("passwort");
        QTest::addColumn<bool>("angenommen");
        QTest::addColumn<QStringList>("texte");
        QTest::newRow("success") << u"Ina.Brandt"_s << u"pw-Ina.Brandt"_s << true << QStringList {};
        QTest::newRow("wrong password")
            << u"Ina.Brandt"_s << u"raten"_s << false << QStringList { u"Anmeldung fehlgeschlagen!"_s };
        QTest::newRow("empty password")
            << u"Ina.Brandt"_s << QString() << false << QStringList { u"Anmeldung fehlgeschlagen!"_s };
        QTest::newRow("disabled user") << u"Tom.Still"_s << u"pw-Tom.Still"_s << false
                                       << QStringList { u"Tom.Still ist ein deaktivierter Benutzer."_s };
    }

    // Drives the dialog without showing it: the fields are filled and btnLoginClick() is called
    // directly. The empty third argument means that no name is suggested, so the name field must
    // start empty even though a Windows user is known.
    void anmeldedialogTexte()
    {
        QFETCH(QString, benutzer);
        QFETCH(QString, passwort);
        QFETCH(bool, angenommen);
        QFETCH(QStringList, texte);
        Anmeldeumgebung u(false);
        pw().windowsbenutzer = u"peter"_s;
        TAnmeldedialog dialog(sicherheitsmanager(), DM2->ADOConnection1, QString());
        QCOMPARE(dialog.windowTitle(), u"Benutzeranmeldung"_s);
        QStringList beschriftungen;
        // Empty labels are left out, and sorting makes the comparison independent of the order in
        // which findChildren() returns the widgets.
        for (const QLabel *l : dialog.findChildren<QLabel *>())
            if (!l->text().isEmpty())
                beschriftungen << l->text();
        beschriftungen.sort();
        QCOMPARE(beschriftungen, (QStringList { u"Benutzername:"_s, u"Passwort:"_s }));
        QStringList knoepfe;
        for (const QPushButton *k : dialog.findChildren<QPushButton *>())
            knoepfe << k->text();
        knoepfe.sort();
        QCOMPARE(knoepfe, (QStringList { u"Abbrechen"_s, u"Login"_s }));
        auto *name = dialog.findChild<QLineEdit *>(u"edtBenutzer"_s);
        auto *kennwort = dialog.findChild<QLineEdit *>(u"edtPasswort"_s);
        QVERIFY(name->text().isEmpty()); // the Windows user is not offered
        QCOMPARE(kennwort->echoMode(), QLineEdit::Password);

        name->setText(benutzer);
        kennwort->setText(passwort);
        dialog.btnLoginClick();
        QCOMPARE(dialog.result() == QDialog::Accepted, angenommen);
        QCOMPARE(u.meldungen.texts(), texte);
        // The password is cleared after an accepted login as well as after a refused one.
        QVERIFY(kennwort->text().isEmpty());
        QCOMPARE(pw().angemeldeterbenutzer, angenommen ? benutzer : QString());
        auto *login = dialog.findChild<QPushButton *>(u"btnLogin"_s);
        // A wrong or empty password leaves the button disabled, while success and a disabled
        // account leave it enabled. `texte.first()` needs a non-empty list; the success row has
        // none, but there `angenommen` is true and the right side is not evaluated.
        QCOMPARE(login->isEnabled(), angenommen || texte.first().contains(u"deaktiviert"_s));
    }

    // Tries to confirm twice in the same dialog. neu-1 against neu-2 is refused with one message;
    // then only the confirmation is corrected, so the second attempt also proves that the other
    // two entries survived the refusal.
    void passwortdialogTexte()
    {
        Anmeldeumgebung u(false);
        TPasswortaenderung dialog(DM2->ADOConnection1, u"Ina.Brandt"_s);
        QCOMPARE(dialog.windowTitle(), u"Passwortänderung"_s);
        QStringList beschriftungen;
        for (const QLabel *l : dialog.findChildren<QLabel *>())
            beschriftungen << l->text();
        beschriftungen.sort();
        // The ampersands mark the keyboard shortcuts and are part of what text() returns.
        QCOMPARE(beschriftungen,
            (QStringList { u"&Derzeitiges Passwort:"_s, u"&Neues Passwort:"_s, u"&Passwort bestätigen:"_s }));
        dialog.findChild<QLineEdit *>(u"edtAlt"_s)->setText(u"pw-Ina.Brandt"_s);
        dialog.findChild<QLineEdit *>(u"edtNeu"_s)->setText(u"neu-1"_s);
        dialog.findChild<QLineEdit *>(u"edtBestaetigung"_s)->setText(u"neu-2"_s);
        dialog.btnOKClick();
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(u.meldungen.texts(),
            QStringList { u"Das neue Passwort und die Bestätigung stimmen nicht überein."_s });
        dialog.findChild<QLineEdit *>(u"edtBestaetigung"_s)->setText(u"neu-1"_s);
        dialog.btnOKClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Asks the database, because an accepted dialog alone does not prove that the new password
        // was stored.
        QVERIFY(passwortPruefen(*DM2->ADOConnection1, u"Ina.Brandt"_s, u"neu-1"_s));
    }

    void politikdialogBietetBefehleAn()
    {
        Anmeldeumgebung u(false);
        TPolitikdialog dialog(DM2->ADOConnection1, u"Form1"_s, Form1->ActionManager1().alle());
        QCOMPARE(dialog.windowTitle(), u"Voreinstellungen"_s);
        const QStringList angeboten = dialog.angeboteneKomponenten();
        QVERIFY(angeboten.contains(u"actexcelexport"_s));
        QVERIFY(angeboten.contains(u"actMNeu"_s));
        QVERIFY(angeboten.contains(u"ActBenutzerpasswortaendern"_s));
        // Compared without regard to case, since component names here are written both as
        // actexcelexport and as ActAbmelden. A right on this command must not even be offered.
        for (const QString &name : angeboten)
            QVERIFY2(name.compare(u"ActAbmelden"_s, Qt::CaseInsensitive) != 0, qPrintable(name));

        // Answers the question for the name, so that rechtNeuClick() can add the right `Export`
        // without waiting for input.
        dialog.rechtnameFragen = [] { return std::optional<QString>(u"Export"_s); };
        dialog.rechtNeuClick();
        QTreeWidgetItem *export_ = nullptr;
        // The component name stands in column 1 and the check box in column 0. The search has to
        // be recursive because the tree may hold the entry below a parent.
        const auto treffer = dialog.baumKomponenten->findItems(
            u"actexcelexport"_s, Qt::MatchExactly | Qt::MatchRecursive, 1);
        QCOMPARE(treffer.size(), 1);
        export_ = treffer.first();
        export_->setCheckState(0, Qt::Checked);
        // One toggle turns the effect of the new right into Ausblenden, which is the value
        // expected after saving and loading again.
        dialog.wirkungUmschalten();
        QVERIFY(dialog.speichern());
        const QList<Rechtepolitik> gespeichert = politikenLaden(*DM2->ADOConnection1, u"Form1"_s);
        QCOMPARE(gespeichert.size(), 1);
        QCOMPARE(gespeichert.first().komponenten, QStringList { u"actexcelexport"_s });
        QCOMPARE(gespeichert.first().wirkung, Politikwirkung::Ausblenden);
    }

    // The policy is stored before the dialog is built, because the right `Kontakte` has to appear
    // in its list of rights for groups.
    void sicherheitsdialogSeiten()
    {
        Anmeldeumgebung u(false);
        politikenSpeichern(*DM2->ADOConnection1, u"Form1"_s,
            { { u"Kontakte"_s, { u"ActKontaktverwaltung"_s }, Politikwirkung::Deaktivieren } });
        TSicherheitsdialog dialog(DM2->ADOConnection1);
        QCOMPARE(dialog.windowTitle(), u"Sicherheitseinstellungen"_s);
        QStringList seiten;
        for (int i = 0; i < dialog.seiten->count(); ++i)
            seiten << dialog.seiten->tabText(i);
        QCOMPARE(seiten, (QStringList { u"Benutzer"_s, u"Gruppen"_s, u"Gruppenzugehörigkeit"_s }));
        QCOMPARE(dialog.listeBenutzer->count(), 5);

        dialog.gruppennameFragen = [] { return std::optional<QString>(u"Innendienst"_s); };
        dialog.gruppeNeuClick();
        QCOMPARE(gruppenLaden(*DM2->ADOConnection1), QStringList { u"Innendienst"_s });
        // The check marks in the list of rights belong to the selected group, so the group must be
        // chosen before a right is ticked. The tick is saved at once: gruppenrechte() finds it in
        // the database without a separate save.
        dialog.listeGruppen->setCurrentRow(0);
        const auto kontakte = dialog.rechteGruppen->findItems(u"Kontakte"_s, Qt::MatchExactly);
        QCOMPARE(kontakte.size(), 1);
        kontakte.first()->setCheckState(Qt::Checked);
        QCOMPARE(gruppenrechte(*DM2->ADOConnection1, u"Innendienst"_s), QStringList { u"Kontakte"_s });

        dialog.listeMitglieder->setCurrentRow(0);
        // The key that gruppeVon() takes is the item's UserRole data, not its visible text.
        const QString erster = dialog.listeMitglieder->currentItem()->data(Qt::UserRole).toString();
        dialog.auswahlGruppe->setCurrentIndex(dialog.auswahlGruppe->findData(u"Innendienst"_s));
        // setCurrentIndex() called from code does not emit activated(), which Qt sends only for a
        // choice by the user. It is emitted by hand so that the dialog stores the membership.
        emit dialog.auswahlGruppe->activated(dialog.auswahlGruppe->currentIndex());
        QCOMPARE(gruppeVon(*DM2->ADOConnection1, erster), u"Innendienst"_s);
    }
};

// Supplies main() with the application object that the widgets need. The .moc include below is
// required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestBenutzerverwaltung)
#include "tst_benutzerverwaltung.moc"
