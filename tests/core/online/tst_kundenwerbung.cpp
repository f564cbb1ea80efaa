/*
 * Checks the customer referral from its input rules through the JSON message and the HTTPS request
 * to the form that joins them. vollstaendig() supplies entries that pass every rule, and the rule
 * tests change one field at a time. The request tests talk to a local HTTPS server, while the form
 * test puts lambdas in place of the connection check and the sending, so it needs no network. The
 * last test works on a real settings record and shows that an edit is stored when the form closes.
 */
#include "../programmfixturen.h"
#include "core/common/messagesink.h"
#include "core/online/kundenwerbung.h"
#include "core/online/kundenwerbungsregeln.h"
#include "core/online/webpost.h"
#include "localhttpsserver.h"
#include "testenv.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QtTest>

using kalvero::test::LocalHttpsServer;

namespace {

// The e-mail has 7 characters and the phone number 5, just the shortest lengths that are accepted.
// The last field, the mobile number, is empty and must not be complained about.
Kundenwerbungsdaten vollstaendig()
{
    return { QStringLiteral("Berater"), QStringLiteral("berater@example.de"), QStringLiteral("Frau"),
        QStringLiteral("Erika"), QStringLiteral("Müller"), QStringLiteral("e@mu.de"), QStringLiteral("12345"),
        QString() };
}

} // namespace

class TestKundenwerbung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        LocalHttpsServer::trustTestCa();
    }

    void pruefungen_data()
    {
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("wert");
        QTest::addColumn<QString>("meldung");
        // An empty field name changes nothing, so this row checks the complete entries as they are
        // and expects no message.
        QTest::newRow("complete") << QString() << QString() << QString();
        QTest::newRow("no first name")
            << QStringLiteral("vorname") << QString() << QStringLiteral("Bitte einen Vornamen eintragen");
        QTest::newRow("no surname") << QStringLiteral("nachname") << QString()
                                    << QStringLiteral("Bitte einen Nachnamen eintragen");
        QTest::newRow("e-mail of 7 characters")
            << QStringLiteral("email") << QStringLiteral("a@b.dee") << QString();
        QTest::newRow("e-mail of 6 characters") << QStringLiteral("email") << QStringLiteral("a@b.de")
                                                << QStringLiteral("Bitte die Emailadresse eintragen");
        QTest::newRow("phone of 5 characters")
            << QStringLiteral("telefon") << QStringLiteral("12345") << QString();
        QTest::newRow("phone of 4 characters") << QStringLiteral("telefon") << QStringLiteral("1234")
                                               << QStringLiteral("Bitte Telefon-geschäftlich eintragen");
        // Everything is empty here, so several rules are broken at once, but only the message of
        // the first one is returned.
        QTest::newRow("first name is checked before the phone")
            << QStringLiteral("alles") << QString() << QStringLiteral("Bitte einen Vornamen eintragen");
    }

    void pruefungen()
    {
        QFETCH(QString, feld);
        QFETCH(QString, wert);
        // Starts from valid entries, so a message can only come from the one field that is
        // replaced below.
        Kundenwerbungsdaten daten = vollstaendig();
        if (feld == u"vorname")
            daten.vorname = wert;
        else if (feld == u"nachname")
            daten.nachname = wert;
        else if (feld == u"email")
            daten.email = wert;
        else if (feld == u"telefon")
            daten.telefon = wert;
        else if (feld == u"alles")
            daten = Kundenwerbungsdaten {};
        QTEST(kundenwerbungPruefen(daten), "meldung");
    }

    void nachrichtGenau()
    {
        // The values cover the cases that need escaping: a quote, a backslash, umlauts, a
        // character outside the basic plane and a tab.
        Kundenwerbungsdaten daten { QStringLiteral("Ba\"ck\\er"), QStringLiteral("w@x.de"),
            QStringLiteral("Dr. Frau"), QStringLiteral("Jörg 😀"), QStringLiteral("Jäger"),
            QStringLiteral("j@s.de"), QStringLiteral("0301234"), QStringLiteral("0170\t1") };
        QCOMPARE(kundenwerbungNachricht(daten),
            QStringLiteral(
                "{\"NachnameWerber\":\"Ba\\\"ck\\\\er\",\"EmailFrom\":\"w@x.de\",\"EmailAN\":\"j@s.de\","
                "\"Nachname\":\"J\\u00e4ger\",\"Vorname\":\"J\\u00f6rg \\ud83d\\ude00\",\"Anrede\":\"Dr. "
                "Frau\","
                "\"tel\":\"0301234\",\"Mobil\":\"0170\\u00091\"}"));
        // Any JSON reader takes it back as it was written.
        const QJsonObject gelesen = QJsonDocument::fromJson(kundenwerbungNachricht(daten).toUtf8()).object();
        // The reader has to join the two surrogate escapes into one character again, which fails
        // if either half is written wrongly.
        QCOMPARE(gelesen.value(QStringLiteral("Vorname")).toString(), QStringLiteral("Jörg 😀"));
        QCOMPARE(gelesen.value(QStringLiteral("NachnameWerber")).toString(), QStringLiteral("Ba\"ck\\er"));
    }

    void ergebnis_data()
    {
        QTest::addColumn<QString>("antwort");
        QTest::addColumn<bool>("gezeigt");
        QTest::addColumn<QString>("text");
        QTest::newRow("object with ergebnis")
            << QStringLiteral("{\"ergebnis\":\"x\"}") << true << QStringLiteral("x");
        QTest::newRow("umlaut in the answer")
            << QStringLiteral("{\"ergebnis\":\"Vielen Dank, Empfehlung gespeichert \\u00fc\"}") << true
            << QStringLiteral("Vielen Dank, Empfehlung gespeichert ü");
        QTest::newRow("not JSON") << QStringLiteral("<html>Fehler</html>") << false << QString();
        QTest::newRow("object without ergebnis") << QStringLiteral("{\"status\":1}") << false << QString();
        // Valid JSON that contains the word, but as an element of an array and not as a key, so
        // there is nothing to show.
        QTest::newRow("array") << QStringLiteral("[\"ergebnis\"]") << false << QString();
    }

    void ergebnis()
    {
        QFETCH(QString, antwort);
        QFETCH(bool, gezeigt);
        // The result is optional, so an answer that can't be read differs from one whose text is
        // empty.
        const auto text = kundenwerbungErgebnis(antwort);
        QCOMPARE(text.has_value(), gezeigt);
        // Without a value there is nothing to compare, and dereferencing the empty optional would
        // be undefined.
        if (gezeigt)
            QTEST(*text, "text");
    }

    // The body arrives as sent, as UTF-8 JSON; the answer comes back as text, and every
    // failure gives an empty text and a log line.
    void sendehttpUeberHttps_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("antwort");
        QTest::addColumn<int>("verzoegerung");
        QTest::addColumn<QString>("ergebnis");
        QTest::addColumn<bool>("protokolliert");
        QTest::addColumn<int>("frist");
        // The rows that must get through allow a slow handshake on a loaded machine.
        QTest::newRow("answer") << 200 << QByteArray("{\"ergebnis\":\"x\"}") << 0
                                << QStringLiteral("{\"ergebnis\":\"x\"}") << false << 10000;
        // The sending does not look into the answer: OK comes back unchanged, and only
        // kundenwerbungErgebnis() decides whether it is usable.
        QTest::newRow("non-JSON answer") << 200 << QByteArray("OK") << 0 << QStringLiteral("OK") << false << 10000;
        // The body is the same as in the first row, but with status 500 it is thrown away and a
        // log line is written instead.
        QTest::newRow("server error") << 500 << QByteArray("{\"ergebnis\":\"x\"}") << 0 << QString() << true
                                      << 10000;
        // The server waits 3000 milliseconds and the limit is 300, so the request gives up long
        // before the answer comes.
        QTest::newRow("time-out") << 200 << QByteArray("{\"ergebnis\":\"x\"}") << 3000 << QString() << true << 300;
    }

    void sendehttpUeberHttps()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, antwort);
        QFETCH(int, verzoegerung);
        QFETCH(int, frist);
        LocalHttpsServer server;
        server.route("/ostrelautoserver/kalverokwk", { status, antwort, "application/json", verzoegerung });
        QStringList protokoll;
        const QString nachricht = kundenwerbungNachricht(vollstaendig());
        // User and password are empty, and the check below expects that no Authorization header is
        // sent in that case.
        const QString ergebnis = sendehttp(
            QString(), QString(), nachricht,
            server.baseUrl() + QStringLiteral("/ostrelautoserver/kalverokwk"),
            [&](const QString &zeile) { protokoll << zeile; }, frist);
        QTEST(ergebnis, "ergebnis");
        // Compares whether anything was logged, not the wording, with the column of the row.
        QTEST(!protokoll.isEmpty(), "protokolliert");
        // The row with the time-out is left out, because the client may have given up before the
        // server has taken in the whole request.
        if (verzoegerung == 0) {
            QCOMPARE(server.bodies().value(0), nachricht.toUtf8());
            QCOMPARE(server.authorizations().value(0), QByteArray());
        }
    }

    void zugangsdatenNurUeberHttps()
    {
        LocalHttpsServer server;
        server.route("/p", { 200, "ok" });
        QStringList protokoll;
        const auto log = [&](const QString &zeile) { protokoll << zeile; };
        QCOMPARE(sendehttp(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("{}"),
                     server.baseUrl() + QStringLiteral("/p"), log),
            QStringLiteral("ok"));
        // The text u:p in Base64 is dTpw, so the account was sent as Basic authentication.
        QCOMPARE(server.authorizations().value(0), QByteArray("Basic dTpw"));
        // The same account with a plain http address gives an empty answer. The log must name
        // HTTPS, which tells this refusal from a failed connection to that port.
        QVERIFY(sendehttp(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("{}"),
            QStringLiteral("http://127.0.0.1:1/p"), log)
                    .isEmpty());
        QVERIFY(protokoll.last().contains(QStringLiteral("HTTPS")));
    }

    // The form sends only complete entries and shows what the service answered.
    void formular_data()
    {
        QTest::addColumn<QString>("telefon");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("antwort");
        QTest::addColumn<QStringList>("meldungen");
        QTest::addColumn<int>("gesendet");
        // The form is online in this row, yet nothing is sent: the entries have to pass before
        // anything goes out.
        QTest::newRow("phone too short")
            << QStringLiteral("1234") << true << QString()
            << QStringList { QStringLiteral("Bitte Telefon-geschäftlich eintragen") } << 0;
        QTest::newRow("offline") << QStringLiteral("12345") << false << QString()
                                 << QStringList { QStringLiteral("Keine Internetverbindung gefunden") } << 0;
        QTest::newRow("answer shown")
            << QStringLiteral("12345") << true << QStringLiteral("{\"ergebnis\":\"Danke\"}")
            << QStringList { QStringLiteral("Danke") } << 1;
        // An empty answer is how sendehttp() reports a failure, and the form turns it into its own
        // message. The message was handed over for sending, so the count is 1.
        QTest::newRow("no answer") << QStringLiteral("12345") << true << QString()
                                   << QStringList { kundenwerbungNichtUebermittelt } << 1;
        // The service did answer, but without a text to show, so the form stays silent and does
        // not report a failure.
        QTest::newRow("answer without ergebnis")
            << QStringLiteral("12345") << true << QStringLiteral("OK") << QStringList {} << 1;
    }

    void formular()
    {
        QFETCH(QString, telefon);
        QFETCH(bool, online);
        QFETCH(QString, antwort);
        QStringList gesendet;
        TKundenwerbung::Dienste dienste;
        // The lambdas refer to local variables of this test, which are declared before the form
        // and so outlive it.
        dienste.internetVerbinden = [&] { return online; };
        dienste.senden = [&](const QString &nachricht) {
            gesendet << nachricht;
            return antwort;
        };
        TKundenwerbung fenster(dienste, nullptr);
        QCOMPARE(fenster.Anrede->currentText(), QStringLiteral("Frau"));
        // The box offers a choice but also takes free text. The title typed here must reach the
        // message, not the preset entry.
        fenster.Anrede->setEditText(QStringLiteral("Frau Dr."));
        fenster.Vorname->setText(QStringLiteral("Erika"));
        fenster.Nachname->setText(QStringLiteral("Muster"));
        fenster.Email->setText(QStringLiteral("e@mu.de"));
        fenster.Telefon->setText(telefon);
        RecordingMessageSink meldungen;
        // Catches the messages of the click for the rest of this function, so no message box waits
        // for a user.
        ScopedMessageSink aktiv(meldungen);

        fenster.btnSendenClick();

        QTEST(meldungen.texts(), "meldungen");
        QTEST(int(gesendet.size()), "gesendet");
        // Only the rows that send have a message to look into; first() on an empty list would be
        // invalid.
        if (!gesendet.isEmpty())
            QVERIFY(gesendet.first().contains(QStringLiteral("\"Anrede\":\"Frau Dr.\"")));
        // The entries stay for another send.
        QCOMPARE(fenster.Vorname->text(), QStringLiteral("Erika"));
    }

    // The adviser's surname and address come from the settings record, and an edit there is
    // saved into it when the form closes, on both engines.
    void werberImEinstellungssatz_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void werberImEinstellungssatz()
    {
        KALVERO_ENGINE_ROW();
        // The variable postgres comes from the macro above, so the same test body runs on the
        // engine of the current row.
        Datenmodul modul(postgres);
        // Written before the table is opened, so the record already holds these values when the
        // form reads it.
        modul.db().exec(QStringLiteral("UPDATE sysdat SET FBNachname = 'Sommer', FBEmail = 'l@sommer.de'"));
        modul.dm.tablesysdat->open();
        // The services are left empty because this test never presses the send button.
        TKundenwerbung fenster(TKundenwerbung::Dienste {}, nullptr);
        fenster.show();
        QCOMPARE(fenster.FBNachname->text(), QStringLiteral("Sommer"));
        QCOMPARE(fenster.FBEmail->text(), QStringLiteral("l@sommer.de"));
        // The typed keys replace the selected text. Without the selection they would be added to
        // the old name.
        fenster.FBNachname->selectAll();
        QTest::keyClicks(fenster.FBNachname, QStringLiteral("Winter"));

        // Closing is the step that stores the edit, so the database may be read only after it.
        fenster.close();

        // Reads the value with its own query, so it checks what was stored and not what the form
        // or the open table still holds.
        QCOMPARE(modul.db().scalar(QStringLiteral("SELECT FBNachname FROM sysdat")).toString(),
            QStringLiteral("Winter"));
    }
};

QTEST_MAIN(TestKundenwerbung)
#include "tst_kundenwerbung.moc"
