/*
 * Opens the inbox reader and the mail client on test databases and checks what they display, store
 * and pass on. Helpers build raw messages and insert them as inbox rows; the reader fixture opens
 * a reader on such a row by its ID and records through callbacks the links, files, list reloads
 * and editors that result. Messages to the user land in a sink set anew for each test. Rows have
 * to be in place before the window that shows them is created.
 */
#include "../core/programmfixturen.h"
#include "core/common/dateiverschluesselung.h"
#include "eingangsfixture.h"
#include "localhttpserver.h"
#include "mail/emailclient.h"
#include "mail/emailleser.h"
#include "mail/mailfrmmessageeditor.h"
#include "platform/db/dataset.h"
#include "versandfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace mailtest;

namespace {

// 12 May 2021, 08:30:05 here, as the messages below name it.
const QDateTime maiZeit = QDateTime(QDate(2021, 5, 12), QTime(8, 30, 5));

// The Date header of that moment with this machine's offset.
QByteArray maiDatum()
{
    // Seconds become minutes, for this zone on that day. The sign is written apart and the digits
    // use the absolute value, since a negative remainder would bring a second minus: -210 minutes
    // give 210 / 60 = 3 and 210 % 60 = 30, hence -0330.
    const int versatz = maiZeit.offsetFromUtc() / 60;
    return QLocale::c().toString(maiZeit, u"ddd, dd MMM yyyy HH:mm:ss "_s).toLatin1() + (versatz < 0 ? '-' : '+')
        + u"%1%2"_s.arg(std::abs(versatz) / 60, 2, 10, QChar(u'0')).arg(std::abs(versatz) % 60, 2, 10, QChar(u'0')).toLatin1();
}

// Builds three parts: HTML that refers to a picture and a style sheet under bildadresse, a PDF
// whose file name climbs two folders up, and a text file. The subject's colon and question mark
// matter to the filing test. The closing --b-- ends the message, so a further part goes before it.
QByteArray htmlMitAnlagen(const QString &bildadresse)
{
    return nachricht("From: Max Ernst <max@example.de>\nTo: eva@example.de\nSubject: Re: Ihr Angebot?\n"
                     "Date: " + maiDatum() + "\nMessage-ID: <angebot@example.de>\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/mixed; boundary=\"b\"",
        "--b\nContent-Type: text/html; charset=utf-8\n\n<html><body><p>Hallo</p><img src=\""
            + bildadresse.toUtf8() + "/bild.png\"><link rel=\"stylesheet\" href=\"" + bildadresse.toUtf8()
            + "/stil.css\"><a href=\"https://example.de/x\">Link</a></body></html>\n"
              "--b\nContent-Type: application/pdf; name=\"../../Vertrag.pdf\"\n"
              "Content-Disposition: attachment; filename=\"../../Vertrag.pdf\"\nContent-Transfer-Encoding: base64\n\n"
              "JVBERi0xLjQK\n"
              "--b\nContent-Type: text/plain; name=\"Liste.txt\"\nContent-Disposition: attachment; "
              "filename=\"Liste.txt\"\n\nEins\n--b--");
}

// Returns the new row's ID by reading the highest one, which holds as long as nothing else inserts
// in between. betreff and datum fill the list columns and need not agree with the headers inside
// the message.
qlonglong eingangAnlegen(kalvero::db::Connection &db, const QByteArray &nachricht, const QString &betreff,
    const QDateTime &datum, const QString &von = u"max@example.de"_s, const QString &archiviert = {})
{
    db.exec(u"INSERT INTO EmailEingang (Posteingang, EmailFrom, EmailBetreff, EmailEmpfangenUhrzeit, MSG, archiviert) "
            "VALUES (TRUE, :von, :betreff, :datum, :msg, :archiviert)"_s,
        { { u"von"_s, von }, { u"betreff"_s, betreff }, { u"datum"_s, datum }, { u"msg"_s, msgText(nachricht) },
            { u"archiviert"_s, archiviert.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(archiviert) } });
    return db.scalar(u"SELECT MAX(ID) FROM EmailEingang"_s).toLongLong();
}

// The callbacks capture this, so a fixture must not be moved after construction. Members are
// destroyed in reverse order, so the editors go while the database in f still exists. Readers
// belong to the caller and are declared after the fixture for the same reason.
struct Leserfixture
{
    explicit Leserfixture(bool postgres)
        : f(postgres, 25, {}, versandPasswort)
    {
        umgebung.db = f.db;
        umgebung.programmpfad = f.ordner;
        umgebung.archivpfad = f.umgebung.archivpfad;
        umgebung.arbeitsordner = f.umgebung.arbeitsordner;
        umgebung.benutzerschreibzeichen = u"IB"_s;
        umgebung.adresseOeffnen = [this](const QUrl &adresse) { geoeffnet << adresse.toString(); };
        umgebung.dateiOeffnen = [this](const QString &pfad) { geoeffnet << pfad; };
        umgebung.eingangGeaendert = [this] { ++neuGeladen; };
        // Ownership stays here and the caller gets a plain pointer. Growing the vector moves the
        // unique_ptrs but not the editors, so a pointer handed out earlier remains valid.
        umgebung.neuerEditor = [this] {
            Tmailfrmmessageeditor::Umgebung e;
            e.db = f.db;
            e.programmpfad = f.ordner;
            e.archivpfad = f.umgebung.archivpfad;
            e.ablagedbpfad = f.umgebung.ablagedbpfad;
            editoren.push_back(std::make_unique<Tmailfrmmessageeditor>(std::move(e)));
            editoren.back()->show();
            return editoren.back().get();
        };
    }

    std::unique_ptr<Temailreader> leser(qlonglong id, const QString &tabelle = u"EmailEingang"_s)
    {
        return std::make_unique<Temailreader>(umgebung, tabelle, QString::number(id));
    }

    Versandfixture f;
    Leserumgebung umgebung;
    QStringList geoeffnet;
    int neuGeladen = 0;
    std::vector<std::unique_ptr<Tmailfrmmessageeditor>> editoren;
};

} // namespace

class TestEmailfenster : public QObject
{
    Q_OBJECT

private:
    // Tests compare the whole list of texts, so a message left from an earlier data row would fail
    // them; init therefore empties it.
    RecordingMessageSink m_meldungen;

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

    // The view reaches no server: images and style sheets of other addresses load nothing,
    // and a clicked link goes to the desktop.
    void keineFernInhalte()
    {
        // Both files exist on this server, so a load would succeed and be recorded. An empty
        // request list thus means nothing was asked for.
        kalvero::test::LocalHttpServer server;
        server.route("/bild.png", { 200, "PNG", "image/png" });
        server.route("/stil.css", { 200, "p { color: red }", "text/css" });
        Leserfixture l(false);
        const qlonglong id = eingangAnlegen(*l.f.db, htmlMitAnlagen(server.baseUrl()), u"Angebot"_s, maiZeit);
        auto leser = l.leser(id);
        leser->show();
        // Painting and the event loop come before the check, since a load started by the layout or
        // still queued would otherwise go unnoticed.
        leser->grab();
        QCoreApplication::processEvents();
        QCOMPARE(server.requests(), QStringList());
        QVERIFY(leser->browser->toPlainText().contains(u"Hallo"_s));
        QVERIFY(leser->browser->toPlainText().contains(u"Email-ID:"_s));
        // Stands in for a mouse click. The address must reach adresseOeffnen while the browser's
        // source stays empty, which shows that the browser did not navigate itself.
        emit leser->browser->anchorClicked(QUrl(u"https://example.de/x"_s));
        QCOMPARE(l.geoeffnet, QStringList { u"https://example.de/x"_s });
        QCOMPARE(leser->browser->source(), QUrl());
        const QString bild = kalvero::test::freshDir(u"bild-leser"_s) + u"/emailreader.png"_s;
        QVERIFY(leser->grab().save(bild));
        qInfo("reader screenshot: %s", qPrintable(bild));
    }

    // The header table holds the rows in order with the message's values.
    void kopftabelle()
    {
        const kalvero::mail::ParsedMail mail = kalvero::mail::parseMail(
            nachricht("From: Max <max@example.de>\nOrganization: Ernst GmbH\nTo: a@example.de\nCc: b@example.de\n"
                      "Reply-To: c@example.de\nX-Priority: 5\nSubject: <Test>\nDate: " + maiDatum(),
                "x"));
        QTextDocument dokument;
        // The slot of the same name hides the free function, hence the leading colons. The
        // document reduces the table to readable text; the subject in angle brackets survives this
        // only if it was escaped, as it would otherwise be read as a tag.
        dokument.setHtml(::kopftabelle(u"17"_s, mail));
        const QString text = dokument.toPlainText();
        qsizetype ab = 0;
        for (const QString &teil : { u"Email-ID:"_s, u"17"_s, u"Datum:"_s, u"12.05.2021 08:30:05"_s, u"Von:"_s,
                 u"Max | max@example.de | Ernst GmbH"_s, u"An:"_s, u"a@example.de"_s, u"CC:"_s, u"b@example.de;"_s,
                 u"Antworten an:"_s, u"c@example.de;"_s, u"Anlagen:"_s, u"Priorität:"_s, u"niedrigste"_s,
                 u"Betreff:"_s, u"<Test>"_s }) {
            // Each search starts behind the previous hit, so a value that is present but too early
            // fails. Were 17 placed before its label, indexOf would return -1 here and the failure
            // would name 17.
            const qsizetype stelle = text.indexOf(teil, ab);
            QVERIFY2(stelle >= 0, qPrintable(teil + u" in "_s + text));
            ab = stelle + teil.size();
        }
    }

    // A sender address that one contact has assigns the mail at the first opening; one that
    // two contacts share leaves it unassigned with the note.
    void kontaktzuordnung_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("kontakte");
        QTest::addColumn<QString>("kundennummer");
        QTest::addColumn<QString>("beschriftung");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s none", engine) << postgres << 0 << QString() << u"noch nicht zugeordnet"_s;
            QTest::addRow("%s one", engine) << postgres << 1 << u"1234"_s << u"1234 Roth"_s;
            QTest::addRow("%s two", engine) << postgres << 2 << QString() << u"noch nicht zugeordnet"_s;
        }
    }
    void kontaktzuordnung()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, kontakte);
        QFETCH(QString, kundennummer);
        QFETCH(QString, beschriftung);
        Leserfixture l(postgres);
        l.f.db->exec(u"INSERT INTO stamm (Referenz, Nachname) VALUES (5678, 'Weber')"_s);
        // The first address row belongs to 1234, the second to 5678, so two rows mean two
        // contacts. The stored address has capitals that the mail's sender lacks, so the match has
        // to ignore case.
        for (int i = 0; i < kontakte; ++i)
            l.f.db->exec(u"INSERT INTO EmailAdressen (Email, Referenz, Nachname) VALUES ('Max@Example.de', :ref, 'x')"_s,
                { { u"ref"_s, i == 0 ? 1234 : 5678 } });
        const qlonglong id = eingangAnlegen(*l.f.db, htmlMitAnlagen(u"http://127.0.0.1:9"_s), u"x"_s, maiZeit);
        auto leser = l.leser(id);
        QCOMPARE(leser->wert(u"Kundennummer"_s).toString(), kundennummer);
        QCOMPARE(QTextDocumentFragment::fromHtml(leser->lblKontakt->text()).toPlainText(), beschriftung);
        QCOMPARE(leser->lblHinweis->text().contains(u"mehrfach vorhanden"_s), kontakte == 2);
    }

    // Filing writes the encrypted copy named by the message's date and subject into the
    // contact's folder, keeps the row with the copy's name and takes it off the inbox list.
    void ablegen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ablegen()
    {
        KALVERO_ENGINE_ROW();
        Leserfixture l(postgres);
        const QByteArray inhalt = htmlMitAnlagen(u"http://127.0.0.1:9"_s);
        const qlonglong id = eingangAnlegen(*l.f.db, inhalt, u"x"_s, maiZeit);
        // Without a contact the reader has no folder to file into and answers with a message. The
        // number is then set by SQL, and a new reader is opened to pick it up.
        auto ohneKontakt = l.leser(id);
        ohneKontakt->ablegen();
        QCOMPARE(m_meldungen.texts(), QStringList { u"Bitte wählen Sie die Kundenakte aus"_s });
        l.f.db->exec(u"UPDATE EmailEingang SET Kundennummer = '1234'"_s);
        auto leser = l.leser(id);
        leser->ablegen();
        // Comes from the message's headers, not from the row's subject x: 12 May 2021, 08:30:05
        // gives 20210512-083005, and Re: Ihr Angebot? loses its colon and question mark.
        const QString name = u"20210512-083005_Re Ihr Angebot.enc"_s;
        QCOMPARE(l.f.kopien(), QStringList { name });
        QCOMPARE(l.f.db->scalar(u"SELECT archiviert FROM EmailEingang WHERE ID = :id"_s, { { u"id"_s, id } }).toString(), name);
        // The row gives up its message text once the copy exists; archiviert is then the way to
        // the content.
        QVERIFY(l.f.db->scalar(u"SELECT MSG FROM EmailEingang WHERE ID = :id"_s, { { u"id"_s, id } }).isNull());
        // Decrypting and comparing bytes shows that the message came through database and archive
        // unaltered. The folder joins surname, first name and number.
        TDateiverschluesselung(l.f.ordner).DecryptFile(
            l.f.umgebung.archivpfad + u"Roth_Eva_1234/"_s + name, l.f.ordner + u"klar.eml"_s);
        QFile klar(l.f.ordner + u"klar.eml"_s);
        QVERIFY(klar.open(QIODevice::ReadOnly));
        QCOMPARE(klar.readAll(), inhalt);
        QVERIFY(l.neuGeladen > 0);
        QVERIFY(!leser->isVisible());

        kalvero::db::QueryDataset liste(l.f.db);
        eingangAbfrage(liste, {}, false);
        QVERIFY(liste.isEmpty());
        // Shown again from the copy; "löschen" keeps a filed row.
        auto wieder = l.leser(id);
        QVERIFY(wieder->browser->toPlainText().contains(u"Hallo"_s));
        wieder->loeschen();
        QCOMPARE(l.f.db->scalar(u"SELECT COUNT(*) FROM EmailEingang"_s).toInt(), 1);
        auto neu = l.leser(eingangAnlegen(*l.f.db, inhalt, u"y"_s, maiZeit));
        neu->loeschen();
        QCOMPARE(l.f.db->scalar(u"SELECT COUNT(*) FROM EmailEingang"_s).toInt(), 1);
    }

    // Answering addresses the reply-to address, else the sender; forwarding carries the
    // attachments; both stamp the row as processed.
    void antwortenWeiterleiten_data()
    {
        QTest::addColumn<QByteArray>("kopf");
        QTest::addColumn<QString>("an");
        QTest::newRow("sender") << QByteArray("From: max@example.de") << u"max@example.de"_s;
        // Of two reply-to addresses the first alone is expected, and the sender is ignored.
        QTest::newRow("reply-to")
            << QByteArray("From: max@example.de\nReply-To: buero@example.de, b@example.de") << u"buero@example.de"_s;
    }
    void antwortenWeiterleiten()
    {
        QFETCH(QByteArray, kopf);
        QFETCH(QString, an);
        Leserfixture l(false);
        const QByteArray inhalt = nachricht(kopf + "\nSubject: Frage\nMIME-Version: 1.0\n"
                                                   "Content-Type: multipart/mixed; boundary=\"b\"",
            "--b\nContent-Type: text/plain\n\nText\n--b\nContent-Type: application/pdf\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"\n\nA\n--b\nContent-Type: application/pdf\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"\n\nB\n--b--");
        auto leser = l.leser(eingangAnlegen(*l.f.db, inhalt, u"Frage"_s, maiZeit));
        leser->antworten();
        QCOMPARE(l.editoren.size(), size_t(1));
        QCOMPARE(l.editoren.at(0)->edtTO->text(), an);
        QCOMPARE(l.editoren.at(0)->edtSubject->text(), u"AW: Frage"_s);
        QVERIFY(l.editoren.at(0)->RichEditMail->toPlainText().startsWith(u"\n\n----- Ursprüngliche Nachricht -----"_s));
        QVERIFY(!leser->wert(u"Emailbearbeitet"_s).isNull());
        QCOMPARE(leser->wert(u"Emailbearbeitetvon"_s).toString(), u"IB"_s);

        // The same reader opens a second editor, at index 1. Its recipient is still to be chosen,
        // so the field must be empty.
        leser->weiterleiten();
        QCOMPARE(l.editoren.size(), size_t(2));
        QCOMPARE(l.editoren.at(1)->edtTO->text(), QString());
        QCOMPARE(l.editoren.at(1)->edtSubject->text(), u"WG: Frage"_s);
        // Two attachments of one name both travel, each with its own content.
        QCOMPARE(l.editoren.at(1)->lvFiles->topLevelItemCount(), 2);
        QCOMPARE(leser->lvAnlagen->topLevelItem(1)->text(0), u"a (2).pdf"_s);
        // Under one name the second file would overwrite the first, so both are read back. trimmed
        // ignores line ends around the payload.
        for (const auto &[name, text] : { std::pair { u"a.pdf"_s, QByteArray("A") }, { u"a (2).pdf"_s, "B" } }) {
            QFile datei(l.umgebung.arbeitsordner + name);
            QVERIFY(datei.open(QIODevice::ReadOnly));
            QCOMPARE(datei.readAll().trimmed(), text);
        }
    }

    // Attachments are saved under plain names; an entry beyond the list is refused.
    void anlagen()
    {
        Leserfixture l(false);
        auto leser = l.leser(eingangAnlegen(*l.f.db, htmlMitAnlagen(u"http://127.0.0.1:9"_s), u"x"_s, maiZeit));
        QCOMPARE(leser->lvAnlagen->topLevelItemCount(), 2);
        // The message says ../../Vertrag.pdf; if the folders stayed in the name, saving would
        // leave the working folder.
        QCOMPARE(leser->lvAnlagen->topLevelItem(0)->text(0), u"Vertrag.pdf"_s);
        leser->anlageOeffnen(0);
        QCOMPARE(l.geoeffnet, QStringList { l.umgebung.arbeitsordner + u"Vertrag.pdf"_s });
        QFile datei(l.umgebung.arbeitsordner + u"Vertrag.pdf"_s);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        QCOMPARE(datei.readAll(), QByteArray("%PDF-1.4\n"));
        // Two attachments have the positions 0 and 1, so 2 is the first beyond the end.
        leser->anlageOeffnen(2);
        QCOMPARE(m_meldungen.texts(), QStringList { u"Keine Anlage gewählt."_s });
    }

    // The lists: short searches are refused and change nothing, a search finds archived mails,
    // the sent list shows the newest 200.
    void listen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void listen()
    {
        KALVERO_ENGINE_ROW();
        Eingangsfixture f(postgres);
        Clientumgebung umgebung;
        umgebung.db = f.db;
        TEmailClient leer(umgebung);
        leer.show();
        QCOMPARE(leer.eingang().recordCount(), 0);
        const QString ordner = kalvero::test::freshDir(u"bild-client"_s);
        QVERIFY(leer.grab().save(ordner + u"/emailclient-leer.png"_s));
        // One filed mail and two unfiled ones on following days: the inbox shows two, newest
        // first, so its current record is Termin.
        eingangAnlegen(*f.db, "x", u"Rechnung 12"_s, maiZeit, u"a@example.de"_s, u"kopie.enc"_s);
        eingangAnlegen(*f.db, "x", u"Anfrage"_s, maiZeit.addDays(1));
        eingangAnlegen(*f.db, "x", u"Termin"_s, maiZeit.addDays(2));
        // Brief 0 to Brief 204, a second apart, are five more than the sent list shows, so its
        // limit of 200 takes effect and Brief 204 comes first.
        for (int i = 0; i < 205; ++i)
            f.db->exec(u"INSERT INTO Email (EmailBetreff, gesendetUhrzeit) VALUES (:b, :d)"_s,
                { { u"b"_s, u"Brief %1"_s.arg(i) }, { u"d"_s, maiZeit.addSecs(i) } });
        TEmailClient client(umgebung);
        client.show();
        QVERIFY(client.grab().save(ordner + u"/emailclient.png"_s));
        qInfo("client screenshots: %s", qPrintable(ordner));
        QCOMPARE(client.eingang().recordCount(), 2);
        QCOMPARE(client.eingang().value(u"EmailBetreff"_s).toString(), u"Termin"_s);
        // Ten rows are loaded while the sent page is hidden; opening it below raises that to 200.
        QCOMPARE(client.gesendet().recordCount(), 10);

        client.edtSucheEingang->setText(u"ab"_s);
        client.eingangSuchen();
        QCOMPARE(m_meldungen.texts(), QStringList { u"Bitte tragen Sie mindestens 3 Zeichen für die Suche ein"_s });
        QCOMPARE(client.eingang().recordCount(), 2);
        // The lower-case word must find Rechnung 12 on both engines, though the mail is filed and
        // was missing from the list.
        client.edtSucheEingang->setText(u"rechnung"_s);
        client.eingangSuchen();
        QCOMPARE(client.eingang().recordCount(), 1);
        QCOMPARE(client.eingang().value(u"EmailBetreff"_s).toString(), u"Rechnung 12"_s);

        client.seiten->setCurrentIndex(1);
        QCOMPARE(client.gesendet().recordCount(), 200);
        QCOMPARE(client.gesendet().value(u"EmailBetreff"_s).toString(), u"Brief 204"_s);
        client.edtSucheGesendet->setText(u"Brief 20"_s);
        client.gesendetSuchen();
        QCOMPARE(client.gesendet().recordCount(), 6); // 20, 200..204
    }
};

QTEST_MAIN(TestEmailfenster)
#include "tst_emailfenster.moc"
