/*
 * Checks the mail editor and the windows around it for reports, distribution lists, text templates
 * and forms. A typical test builds a database, opens the window on it, fills widgets or calls
 * their handlers, and compares widgets and stored rows. The editor is opened through one helper,
 * which lets sending go to the fixture's port, so that a mail can pass through a test server, and
 * which records what would open outside. Messages to the user are caught in a sink set for each
 * test.
 */
#include "../core/programmfixturen.h"
#include "core/report/mailuebergabe.h"
#include "mail/formularsammlung.h"
#include "mail/listenfenster.h"
#include "mail/mailfrmmessageeditor.h"
#include "mail/verteilerlisten.h"
#include "platform/db/dataset.h"
#include "versandfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace mailtest;

namespace {

// A shown editor over the fixture's database, sending through its seams.
std::unique_ptr<Tmailfrmmessageeditor> editorFuer(Versandfixture &f, QStringList *geoeffnet = nullptr,
    std::function<void(const QUrl &)> adresseOeffnen = {})
{
    Tmailfrmmessageeditor::Umgebung umgebung;
    umgebung.db = f.db;
    umgebung.programmpfad = f.ordner;
    umgebung.archivpfad = f.umgebung.archivpfad;
    umgebung.ablagedbpfad = f.umgebung.ablagedbpfad;
    umgebung.adresseOeffnen = std::move(adresseOeffnen);
    // Without a list fensterOeffnen stays unset and the editor shows its template buttons
    // disabled, which anzeigen relies on.
    if (geoeffnet)
        umgebung.fensterOeffnen
            = [geoeffnet](const QString &klasse, QWidget *) { geoeffnet->append(klasse); };
    // The lambda refers to f, so the fixture must outlive the editor; tests declare it first.
    umgebung.versandAnpassen = [&f](Versandumgebung &versand) {
        versand.arbeitsordner = f.umgebung.arbeitsordner;
        versand.senden
            = [&f](const kalvero::mail::ServerAccount &konto, const QString &von, const QStringList &an,
                  const QByteArray &daten, const kalvero::mail::SendProgress &p) {
                  // Copied because the account is const. Only the port changes: the test server
                  // listens on one that is known at run time, while the rest stays as the editor
                  // passed it.
                  kalvero::mail::ServerAccount ziel = konto;
                  ziel.port = f.konto.smtp.port;
                  kalvero::mail::sendSmtpData(ziel, von, an, daten, p);
              };
    };
    auto editor = std::make_unique<Tmailfrmmessageeditor>(std::move(umgebung));
    editor->show();
    return editor;
}

} // namespace

class TestMailfenster : public QObject
{
    Q_OBJECT

private:
    RecordingMessageSink m_meldungen;
    const FesteUhr uhr { versandZeit };

private slots:
    void init()
    {
        m_meldungen.clear();
        setzeMeldungen(&m_meldungen);
    }
    void cleanup()
    {
        setzeMeldungen(nullptr);
    }

    // Showing loads the sending account and clears every field; the priority is "Normal".
    void anzeigen()
    {
        Versandfixture f(false, 25, {}, versandPasswort);
        // Has to be stored before the editor is shown, as showing fills the template list.
        f.db->exec(u"INSERT INTO Emailtexte (Thema, Text) VALUES ('Gruß', 'Mit freundlichen Grüßen')"_s);
        auto editor = editorFuer(f);
        QCOMPARE(editor->windowTitle(), u"Email NEU"_s);
        QCOMPARE(editor->edtfromname->text(), u"Ina Brandt"_s);
        QCOMPARE(editor->edtfromemail->text(), versandBenutzer);
        QCOMPARE(editor->cboPriority->currentText(), u"Normal"_s);
        QCOMPARE(editor->edtSubject->maxLength(), 240);
        QCOMPARE(editor->cboTextvorlage->count(), 1);
        // The handler gets the item's data, not its caption, and the inserted text ends with a
        // line break.
        editor->textvorlageGewaehlt(editor->cboTextvorlage->itemData(0).toString());
        QCOMPARE(editor->RichEditMail->toPlainText(), u"Mit freundlichen Grüßen\n"_s);
        editor->kontaktSetzen(u"1234"_s);
        QCOMPARE(editor->wwDBLookupCombo10->currentText(), u"Roth, Eva"_s);
        // Without their windows the template buttons are there, disabled, with the usual hint.
        const auto aktionen = editor->findChildren<QAction *>();
        const auto verteiler = std::find_if(
            aktionen.begin(), aktionen.end(), [](QAction *a) { return a->text() == u"neuer Verteiler"_s; });
        QVERIFY(verteiler != aktionen.end());
        QVERIFY(!(*verteiler)->isEnabled());
    }

    // A click on a web or mail link in the body opens it; other links and plain text do not.
    void linkImTextOeffnen_data()
    {
        QTest::addColumn<QString>("ziel");
        QTest::addColumn<bool>("geoeffnet");
        QTest::newRow("Webadresse") << u"https://www.example.de/info"_s << true;
        QTest::newRow("Mailadresse") << u"mailto:info@example.de"_s << true;
        QTest::newRow("Datei") << u"file:///etc/passwd"_s << false;
    }

    void linkImTextOeffnen()
    {
        QFETCH(QString, ziel);
        QFETCH(bool, geoeffnet);
        Versandfixture f(false, 25, {}, versandPasswort);
        QList<QUrl> adressen;
        auto editor = editorFuer(f, nullptr, [&](const QUrl &adresse) { adressen << adresse; });
        editor->RichEditMail->setHtml(u"<p>Text davor <a href=\"%1\">LINKTEXT</a></p>"_s.arg(ziel));
        QTextCursor suche = editor->RichEditMail->document()->find(u"LINKTEXT"_s);
        QVERIFY(!suche.isNull());
        // Two characters into the word, because a click at its edge could fall on the space in
        // front of the link. setPosition also drops the selection left by find.
        suche.setPosition(suche.selectionStart() + 2);
        const QPoint aufDemLink = editor->RichEditMail->cursorRect(suche).center();
        // cursorRect is in viewport coordinates, so the click goes to the viewport, not to the
        // text widget.
        QTest::mouseClick(editor->RichEditMail->viewport(), Qt::LeftButton, {}, aufDemLink);
        QCOMPARE(adressen, geoeffnet ? QList<QUrl> { QUrl(ziel) } : QList<QUrl> {});
        adressen.clear();
        // find leaves the cursor at the end of its match, so this click lands behind davor, one
        // space short of the link.
        QTextCursor davor = editor->RichEditMail->document()->find(u"davor"_s);
        QTest::mouseClick(editor->RichEditMail->viewport(), Qt::LeftButton, {},
            editor->RichEditMail->cursorRect(davor).center());
        QVERIFY(adressen.isEmpty());
    }

    void adressfelder()
    {
        Versandfixture f(false, 25, {}, versandPasswort);
        auto editor = editorFuer(f);
        // The unfinished text abcdef is replaced by the first pick. A complete address stays, and
        // the second pick follows it after a semicolon.
        editor->edtTO->setText(u"abcdef"_s);
        editor->adresseGewaehlt(editor->edtTO, u"a@example.de"_s);
        QCOMPARE(editor->edtTO->text(), u"a@example.de"_s);
        editor->adresseGewaehlt(editor->edtTO, u"b@example.de"_s);
        QCOMPARE(editor->edtTO->text(), u"a@example.de; b@example.de"_s);
        // Each entry of a stored list ends with a semicolon and a line break; the last one must
        // not yield an empty third address.
        editor->verteilerlisteGewaehlt(editor->edtCC, u"x@example.de;\r\ny@example.de;\r\n"_s);
        QCOMPARE(kalvero::mail::addressList(editor->edtCC->text()),
            (QStringList { u"x@example.de"_s, u"y@example.de"_s }));
    }

    // "Email senden" through a real server: the window closes, the mail is filed.
    void sendenUndBildschirmfoto()
    {
        const QString peerOrdner = kalvero::test::freshDir(u"peer"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        SmtpPeer server(SmtpPeer::Art::StartTls, peerOrdner, zertifikat, versandBenutzer, versandPasswort);
        // A peer that did not start is reported here, not later as a sending error.
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        // Needs the peer's port and certificate, so it comes after the peer.
        Versandfixture f(false, server.port(), zertifikat.zertifikat, versandPasswort);
        QStringList geoeffnet;
        auto editor = editorFuer(f, &geoeffnet);
        editor->edtTO->setText(u"kunde@example.de"_s);
        editor->edtSubject->setText(u"Ihr Vertrag"_s);
        editor->kontaktSetzen(u"1234"_s);
        editor->textEinfuegen(u"Guten Tag Frau Roth,\nanbei die Unterlagen."_s);
        const QString anlage = f.ordner + u"Vertrag.pdf"_s;
        QFile datei(anlage);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write("%PDF-1.4\n");
        // Closing flushes the content to disk before the file is attached.
        datei.close();
        editor->lvFiles->anlageHinzufuegen(anlage);
        editor->chkReturnReciept->setChecked(true);
        // Index 1 is the second entry and arrives as 2, both in the X-Priority header and in the
        // EmailPriority column.
        editor->cboPriority->setCurrentIndex(1);
        editor->resize(1000, 700);
        const QString bild = kalvero::test::freshDir(u"bild"_s) + u"/mailfrmmessageeditor.png"_s;
        QVERIFY(editor->grab().save(bild));
        qInfo("editor screenshot: %s", qPrintable(bild));

        editor->btnSenden->click();
        QCOMPARE(m_meldungen.texts(), QStringList());
        QCOMPARE(editor->letztesErgebnis(), Versandergebnis::Gesendet);
        QVERIFY(!editor->isVisible());
        const QList<QByteArray> eingang = server.nachrichten();
        QCOMPARE(eingang.size(), 1);
        QVERIFY(eingang.first().contains("X-Priority: 2 (High)"));
        QVERIFY(eingang.first().contains("Disposition-Notification-To: ina@example.de"));
        QVERIFY(eingang.first().contains("filename=Vertrag.pdf"));
        QCOMPARE(f.emailzeilen(true), 1);
        QCOMPARE(f.db->scalar(u"SELECT EmailPriority FROM Email"_s).toInt(), 2);
        QVERIFY(f.db->scalar(u"SELECT EmailBest FROM Email"_s).toBool());
    }

    // A connect that fails keeps the window open with everything typed.
    void verbindungsfehlerBehaeltFenster()
    {
        // Nothing is started on this free port, so the connect fails before any mail data flows.
        Versandfixture f(false, kalvero::test::freierPort(), {}, versandPasswort);
        auto editor = editorFuer(f);
        editor->edtTO->setText(u"kunde@example.de"_s);
        editor->edtSubject->setText(u"Ihr Vertrag"_s);
        editor->kontaktSetzen(u"1234"_s);
        editor->btnSenden->click();
        QCOMPARE(m_meldungen.texts(),
            QStringList { u"Verbindungsaufbau zum SMTP-Server gescheitert, Mail NICHT gesendet, bitte "
                          "Emaileinstellungen prüfen"_s });
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->edtSubject->text(), u"Ihr Vertrag"_s);
        QVERIFY(editor->btnSenden->isEnabled());
        // Both values of the flag are counted, so no row of either kind may be left by the failed
        // attempt.
        QCOMPARE(f.emailzeilen(true) + f.emailzeilen(false), 0);
    }

    void eigeneBerichteOhneEndung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void eigeneBerichteOhneEndung()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        TEigeneBerichte fenster(db);
        fenster.show();
        QCOMPARE(fenster.windowTitle(), u"Eigene Berichte"_s);
        auto &tabelle = fenster.tabelle();
        tabelle.append();
        // The ending is cut on storing: Kunden.fr3 becomes Kunden. The check reads the database
        // rather than the window's dataset.
        tabelle.setValue(u"Berichtsname"_s, u"Kunden.fr3"_s);
        tabelle.setValue(u"Formular"_s, u"KontaktListe"_s);
        tabelle.post();
        QCOMPARE(db->scalar(u"SELECT Berichtsname FROM EigeneBerichte"_s).toString(), u"Kunden"_s);
        // KontakteEinzel comes first because e precedes l when case is ignored; by character code
        // the capital L would win.
        QCOMPARE(berichtsformulare(),
            (QStringList { u"KontakteEinzel"_s, u"KontaktListe"_s, u"Serienbrieftexte"_s }));
    }

    // Three picks give three lines; "Inhalt löschen" empties the field, closing stores it.
    void verteilerliste_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void verteilerliste()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        for (const auto &[name, adresse] : { std::pair { u"Adam"_s, u"a@x.de"_s },
                 { u"Bauer"_s, u"b@x.de"_s }, { u"Cramer"_s, u"c@x.de"_s } })
            db->exec(u"INSERT INTO EmailAdressen (Nachname, Vorname, Email) VALUES (:n, 'V', :e)"_s,
                { { u"n"_s, name }, { u"e"_s, adresse } });
        TVerteilerlisten fenster(db);
        fenster.show();
        QCOMPARE(fenster.Emailadressen().count(), 3);
        fenster.tabelle().append();
        fenster.Verteilerlistenname().setText(u"Kunden"_s);
        // setText does not emit textEdited, which Qt keeps for typing, so both signals are emitted
        // by hand to run the window's handlers.
        emit fenster.Verteilerlistenname().textEdited(u"Kunden"_s);
        emit fenster.Verteilerlistenname().editingFinished();
        // The index refers to the address list. Each pick adds the address, a semicolon and a line
        // break, so the order of picks is the order of lines.
        for (int i = 0; i < 3; ++i)
            fenster.adresseGewaehlt(i);
        QCOMPARE(fenster.Verteilerliste().toPlainText(), u"a@x.de;\nb@x.de;\nc@x.de;\n"_s);
        fenster.accept();
        // Every address ends with a semicolon, the last included, so three addresses give three.
        QCOMPARE(
            db->scalar(u"SELECT Verteilerliste FROM Verteilerlisten WHERE Verteilerlistenname = 'Kunden'"_s)
                .toString()
                .count(u';'),
            3);
    }

    void emailtexteAnfuegen()
    {
        auto db = neueHauptdatenbank(false);
        TEmailtexte fenster(db);
        fenster.show();
        QCOMPARE(fenster.windowTitle(), u"Emailtexte"_s);
        QVERIFY(fenster.textfeld());
        // Widgets are found by object name, so renaming one breaks this test.
        QVERIFY(fenster.findChild<QLabel *>(u"lblHinweis"_s)->text().startsWith(u"Diese Standardtexte"_s));
        // Creates the row that the theme and text below go into; accept stores it.
        fenster.findChild<QPushButton *>(u"btnAnfuegen"_s)->click();
        fenster.tabelle().setValue(u"Thema"_s, u"Termin"_s);
        fenster.textfeld()->setHtml(u"<b>Bis bald</b>"_s);
        fenster.accept();
        QVERIFY(db->scalar(u"SELECT Text FROM Emailtexte WHERE Thema = 'Termin'"_s)
                    .toString()
                    .contains(u"Bis bald"_s));
    }

    // The reports' mail verb hands its PDF to the editor when one takes it, and only then.
    void berichtsmailGehtInDenEditor()
    {
        QList<Berichtsmail> erhalten;
        // Returning true means the editor took the mail. The handler is registered globally and
        // holds a reference to the local list.
        setzeBerichtsmailEditor([&](const Berichtsmail &nachricht) {
            erhalten.append(nachricht);
            return true;
        });
        SendMailUebergabe().senden({ u"Bestandsliste"_s, u"Anbei"_s, u"Bestandsliste.pdf"_s,
            u"/tmp/Bestandsliste.pdf"_s, u"k@x.de"_s });
        // Removed before the comparisons: a failing QCOMPARE returns at once and would leave a
        // handler that refers to a destroyed list.
        setzeBerichtsmailEditor({});
        QCOMPARE(erhalten.size(), 1);
        QCOMPARE(erhalten.first().anhang, u"/tmp/Bestandsliste.pdf"_s);
        QCOMPARE(erhalten.first().empfaenger, u"k@x.de"_s);
    }

    void formularsammlung()
    {
        const QString ordner = kalvero::test::freshDir(u"formulare"_s) + u"/Formulare/"_s;
        QStringList geoeffnet;
        // The callback takes the place of the desktop, so the click records the folder instead of
        // opening it.
        TFormularSammlung fenster(ordner, [&](const QString &pfad) { geoeffnet << pfad; });
        fenster.show();
        QCOMPARE(fenster.Label1().text(), ordner);
        fenster.btnExplorerClick();
        QCOMPARE(geoeffnet, QStringList { ordner });
    }
};

// Creates the QApplication that widgets need, then runs the slots. The moc include follows because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestMailfenster)
#include "tst_mailfenster.moc"
