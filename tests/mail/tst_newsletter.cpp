/*
 * Sends newsletters from the real window to a local SMTP peer and checks what arrives there, what
 * is kept in the copies folder, what is logged per contact and what the user is told.
 * Newsletterfixture builds the window over a database and reroutes its dispatch, while Testserver
 * supplies the peer. A dispatch test creates contacts, then the newsletter, queues the answer to
 * the closing question and only then clicks send. Messages land in one sink that the slots share
 * and that is emptied before each run. File names and dates can be compared literally because the
 * clock stands at versandZeit.
 */
#include "../core/programmfixturen.h"
#include "core/datamodule/dm2.h"
#include "mail/newsletter.h"
#include "mail/newsletterversand.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "versandfixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace mailtest;

namespace {

// A newsletter window over the fixture's database whose dispatch goes to the test server and
// records each message's envelope.
struct Newsletterfixture
{
    // The order matters: the option is stored first, then the data module gets its connection, and
    // the window comes last because its environment takes a query from that module.
    Newsletterfixture(bool postgres, int port, const QString &zertifikat)
        : f(postgres, port, zertifikat, versandPasswort)
    {
        // With this flag at FALSE the window refuses to create a newsletter, which the case
        // ohneMailPerOstrel checks.
        f.db->exec(u"UPDATE sysdat SET MailPerOstrel = TRUE"_s);
        m_dm = std::make_unique<TDM2>();
        // DM2 is reached from outside the fixture, so it has to point to this module before
        // DM2->queryEmailExport is read below.
        DM2 = m_dm.get();
        m_dm->setzeHauptverbindung(f.db);
        TNewsletter::Umgebung umgebung;
        umgebung.db = f.db;
        umgebung.adressen = DM2->queryEmailExport;
        umgebung.programmpfad = f.ordner;
        umgebung.kopienordner = f.ordner + u"mailings/"_s;
        // The lambdas hold this. The fixture therefore has to keep its address, which it does:
        // unique_ptr members rule out copying, and the declared destructor leaves no implicit
        // move.
        umgebung.oeffnen = [this](const QString &pfad) { geoeffnet << pfad; };
        // Two settings of the dispatch are replaced, the work folder and the send function; the
        // rest stays as the window set it.
        umgebung.versandAnpassen = [this](newsletter::Umgebung &versand) {
            versand.arbeitsordner = f.umgebung.arbeitsordner;
            versand.senden
                = [this](const kalvero::mail::ServerAccount &konto, const QString &von, const QStringList &an,
                      const QByteArray &daten, const kalvero::mail::SendProgress &fortschritt) {
                      // Recorded before the send, so a batch that the server turns down appears in
                      // the list as well.
                      umschlaege << an;
                      kalvero::mail::sendSmtpData(konto, von, an, daten, fortschritt);
                  };
        };
        fenster = std::make_unique<TNewsletter>(std::move(umgebung));
        // The name prompt gives the same answer each time, so a second click on "new" runs into
        // the taken name; the case doppelt relies on that.
        fenster->nameErfragen = [](const QString &, const QString &, const QString &) {
            return std::optional<QString>(u"Dezember-Brief"_s);
        };
    }

    // Contacts 2001.. with one address each; the index triggers give their EmailAdressen rows.
    void adressen(int anzahl, const QMap<int, QString> &besondere = {})
    {
        for (int i = 1; i <= anzahl; ++i)
            f.db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Email, KeinNewsletter) "
                       "VALUES (:r, :n, 'Eva', :e, FALSE)"_s,
                { { u"r"_s, 2000.0 + i }, { u"n"_s, u"Kunde %1"_s.arg(i, 3, 10, QLatin1Char('0')) },
                    { u"e"_s, besondere.value(i, u"kunde%1@example.de"_s.arg(i)) } });
        // A contact that refuses newsletters gets none.
        f.db->exec(u"INSERT INTO stamm (Referenz, Nachname, Email, KeinNewsletter) "
                   "VALUES (3000, 'Ohne', 'ohne@example.de', TRUE)"_s);
    }

    // A new newsletter with subject and text, the window showing it.
    void anlegen(const QString &betreff = u"Jahresrückblick 2026"_s)
    {
        // Contacts have to be inserted before this call, since its last step rereads the address
        // query.
        fenster->show();
        fenster->neuerNewsletterClick();
        auto &newsletter = fenster->tableNewsletter();
        QCOMPARE(newsletter.field(u"Bezeichnung"_s).asString(), u"Dezember-Brief"_s);
        // The click has asked for the name and left the table on the new record; subject and text
        // follow in an edit of their own.
        newsletter.edit();
        newsletter.setValue(u"Betreff"_s, betreff);
        // Going through QTextDocument stores a complete HTML document, the form a rich text editor
        // produces, instead of the bare fragment.
        QTextDocument text;
        text.setHtml(u"<p>Liebe Kundinnen und Kunden,</p><p>schöne Grüße aus Köln</p>"_s);
        newsletter.setValue(u"Newstext"_s, text.toHtml());
        newsletter.post();
        // The contacts were written with plain SQL behind the query's back, so it has to run again
        // to see them.
        fenster->queryEmailExport().requery();
    }

    // The names come in text order, in which number 10 would stand before number 2. A folder that
    // does not exist gives an empty list.
    QStringList kopien() const
    {
        return QDir(f.ordner + u"mailings/"_s).entryList(QDir::Files, QDir::Name);
    }

    // The condition is appended to the SQL as it stands, so it has to be a complete expression;
    // the default 1 = 1 leaves the count unrestricted. Art = 2 marks newsletters here, while the
    // serial letter test counts Art = 1.
    int mailings(const QString &bedingung = u"1 = 1"_s) const
    {
        return f.db->scalar(u"SELECT COUNT(*) FROM Mailings WHERE Art = 2 AND "_s + bedingung).toInt();
    }

    // SQLite has no date type of its own, so the raw value goes through fromDb to compare alike on
    // both engines. An empty column yields an invalid QDateTime, which the tests use as "not
    // dispatched".
    QDateTime versanddatum() const
    {
        return kalvero::db::fromDb(
            f.db->scalar(u"SELECT Versanddatum FROM Newsletter"_s), kalvero::db::ColumnType::DateTime)
            .toDateTime();
    }

    // The window goes first because it holds a query of the data module and lambdas into this
    // fixture. The members follow in reverse order of declaration, so the data module is gone
    // before the database in f.
    ~Newsletterfixture()
    {
        fenster.reset();
        DM2 = nullptr;
    }

    // Declared first so that it is built first and destroyed last; the members below depend on its
    // database.
    Versandfixture f;
    std::unique_ptr<TDM2> m_dm;
    std::unique_ptr<TNewsletter> fenster;
    // One entry per message: the copy address in front, the blind recipients behind it.
    QList<QStringList> umschlaege;
    // Paths the window wanted to open; the hook only notes them and starts no program.
    QStringList geoeffnet;
};

// An SMTP peer with StartTls and a certificate made for this run. Whoever uses it has to look at
// server.fehler() first, since a text there means the peer is not usable.
struct Testserver
{
    Testserver()
        : ordner(kalvero::test::freshDir(u"peer"_s))
        , zertifikat(kalvero::test::testzertifikat(ordner))
        , server(kalvero::test::SmtpPeer::Art::StartTls, ordner, zertifikat, versandBenutzer, versandPasswort)
    { }
    // The order of these members is binding: the certificate is created in the folder, and the
    // server needs both.
    QString ordner;
    kalvero::test::Testzertifikat zertifikat;
    kalvero::test::SmtpPeer server;
};

// The closing question after a complete dispatch. It is compared word for word, so a change of the
// wording in the program has to be repeated here.
const QString verschickt
    = u"Der Newsletter wurde verschickt. Wollen Sie jetzt den Versand des Newsletters in die Mailingliste "
      "eintragen lassen?"_s;

} // namespace

// Qt Test calls init() and cleanup() around each data row, so no row sees the messages of the one
// before it.
class TestNewsletter : public QObject
{
    Q_OBJECT

private:
    RecordingMessageSink m_meldungen;
    // Held as a member so that the time stays fixed in all slots; the stamp 20261217_093005 in the
    // copy names comes from it.
    const FesteUhr uhr { versandZeit };

private slots:
    void init()
    {
        m_meldungen.clear();
        setzeMeldungen(&m_meldungen);
    }
    void cleanup()
    {
        // cleanup() also runs after a failed comparison, so the sink is never left installed
        // beyond the test that used it.
        setzeMeldungen(nullptr);
    }

    void nachrichtenUndNamen_data()
    {
        QTest::addColumn<int>("adressen");
        QTest::addColumn<int>("nachrichten");
        // The counts lie on both sides of the limit of 45 and show rounding up: 45 addresses fit
        // one message, 46 need two, 90 still two, 91 three, and none need no message.
        for (const auto &[n, m] : QList<std::pair<int, int>> {
                 { 0, 0 }, { 1, 1 }, { 44, 1 }, { 45, 1 }, { 46, 2 }, { 90, 2 }, { 91, 3 } })
            QTest::addRow("%d addresses", n) << n << m;
    }
    void nachrichtenUndNamen()
    {
        QFETCH(int, adressen);
        QFETCH(int, nachrichten);
        QCOMPARE(newsletter::nachrichtenFuer(adressen), nachrichten);
        // The stamp is year to day, an underscore, then hour to second. The message number follows
        // without padding, 3 as well as 12.
        QCOMPARE(newsletter::kopiename(versandZeit, 3, true), u"20261217_093005_3_gesendet.eml"_s);
        QCOMPARE(newsletter::kopiename(versandZeit, 12, false), u"20261217_093005_12_nicht_gesendet.eml"_s);
        // With a null first folder the second one becomes the base; otherwise the first one wins.
        // Either way "mailings/" is appended.
        QCOMPARE(newsletter::kopienordner({}, u"/opt/kalvero/"_s), u"/opt/kalvero/mailings/"_s);
        QCOMPARE(newsletter::kopienordner(u"/srv/ablage/"_s, u"/opt/kalvero/"_s), u"/srv/ablage/mailings/"_s);
    }

    // The addresses go out in blind-copy batches of 45 with the copy address; every message is
    // kept under the dispatch's stamp and its number; the mailing is logged per address.
    void stapel_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("adressen");
        // The blind recipients expected per message; the length of the list is also the expected
        // number of messages.
        QTest::addColumn<QList<int>>("blindkopien");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: none", e) << postgres << 0 << QList<int> {};
            QTest::addRow("%s: 44", e) << postgres << 44 << QList<int> { 44 };
            QTest::addRow("%s: 90", e) << postgres << 90 << QList<int> { 45, 45 };
            // 91 = 45 + 45 + 1, so the last message carries a single address.
            QTest::addRow("%s: 91", e) << postgres << 91 << QList<int> { 45, 45, 1 };
        }
    }
    void stapel()
    {
        // The macro supplies the variable postgres used below, which is why there is no QFETCH for
        // it.
        KALVERO_ENGINE_ROW();
        QFETCH(int, adressen);
        QFETCH(QList<int>, blindkopien);
        Testserver t;
        if (!t.server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(t.server.fehler());
        Newsletterfixture n(postgres, t.server.port(), t.zertifikat.zertifikat);
        n.adressen(adressen);
        n.anlegen();
        // The window's counters are refreshed by hand here; for 91 addresses they have to show 91
        // and 3.
        n.fenster->neuBerechnen();
        QCOMPARE(n.fenster->anzahlAdressen().text(), QString::number(adressen));
        QCOMPARE(n.fenster->anzahlMails().text(), QString::number(blindkopien.size()));

        // The question appears inside versendenClick(), so the answer has to be queued before the
        // click.
        m_meldungen.answerNext(true);
        n.fenster->versendenClick();
        // Comparing the whole list also proves that no error message came in between, even when
        // there was nobody to write to.
        QCOMPARE(m_meldungen.texts(),
            (QStringList { verschickt, u"Das Mailing wurde für diese Adressen eingetragen"_s }));
        QList<int> gezaehlt;
        QStringList alle;
        for (const QStringList &umschlag : n.umschlaege) {
            QCOMPARE(umschlag.first(), versandBenutzer); // the copy address, the sender's by default
            // The copy address is not a blind recipient: an envelope of 46 entries counts as 45.
            gezaehlt << int(umschlag.size() - 1);
            alle += umschlag.mid(1);
        }
        QCOMPARE(gezaehlt, blindkopien);
        // The batch sizes already match, so the list keeps its length here only if no contact was
        // addressed twice.
        alle.removeDuplicates();
        QCOMPARE(alle.size(), adressen);
        QVERIFY(!alle.contains(u"ohne@example.de"_s));

        QStringList namen;
        for (int i = 1; i <= blindkopien.size(); ++i)
            namen << u"20261217_093005_%1_gesendet.eml"_s.arg(i);
        // Sorted as text to match the order in which kopien() lists the folder.
        namen.sort();
        QCOMPARE(n.kopien(), namen);
        const QList<QByteArray> eingang = t.server.nachrichten();
        QCOMPARE(eingang.size(), blindkopien.size());
        for (int i = 0; i < eingang.size(); ++i) {
            QFile kopie(n.f.ordner + u"mailings/20261217_093005_%1_gesendet.eml"_s.arg(i + 1));
            QVERIFY(kopie.open(QIODevice::ReadOnly));
            // Trimmed on both sides, since line breaks at the very end may differ between file and
            // transfer.
            QCOMPARE(kopie.readAll().trimmed(), eingang.at(i).trimmed());
            // Blind recipients must not show up in the message itself. The generated addresses
            // contain "kunde" in lower case; the search is case-sensitive, so "Kundinnen und
            // Kunden" in the text does not match.
            QVERIFY(!eingang.at(i).contains("kunde"));
            QVERIFY(eingang.at(i).contains("Cc: ina@example.de"));
            // Quoted-printable over Latin-1: ö is F6, ü is FC and ß is DF. A message sent as UTF-8
            // would have two bytes per umlaut and fail here.
            QVERIFY(eingang.at(i).contains("sch=F6ne Gr=FC=DFe aus K=F6ln"));
        }
        QCOMPARE(n.fenster->anzahlVersendet().text(), QString::number(blindkopien.size()));
        // The date is set even in the row without addresses.
        QCOMPARE(n.versanddatum(), versandZeit);
        QCOMPARE(n.mailings(), adressen);
        // The narrower count has to equal the one above, so no logged row carries another name or
        // the reference 3000 of the contact who refuses newsletters.
        QCOMPARE(
            n.mailings(u"Bezeichnung = 'Dezember-Brief' AND Referenz BETWEEN 2001 AND 2999"_s), adressen);
        // The dispatch leaves no message file behind in its work folder.
        QVERIFY(!QFile::exists(n.f.umgebung.arbeitsordner + u"gesendet.eml"_s));
        // Screenshots are saved only when the variable names a folder, and only for the empty and
        // the largest SQLite row; address count and page number keep the file names apart.
        const QString bilder = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (!bilder.isEmpty() && !postgres && (adressen == 0 || adressen == 91)) {
            n.fenster->vorlagenEinblenden().setChecked(adressen > 0);
            for (int seite = 0; seite < n.fenster->seiten().count(); ++seite) {
                n.fenster->seiten().setCurrentIndex(seite);
                n.fenster->grab().save(bilder + u"/newsletter_%1_%2.png"_s.arg(adressen).arg(seite));
            }
        }
    }

    // A batch the server refuses is kept as "_nicht_gesendet", reported, and the dispatch goes on;
    // the closing question does not call the newsletter sent, and only reached addresses are logged.
    void fehlgeschlagenerStapel_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void fehlgeschlagenerStapel()
    {
        KALVERO_ENGINE_ROW();
        Testserver t;
        if (!t.server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(t.server.fehler());
        Newsletterfixture n(postgres, t.server.port(), t.zertifikat.zertifikat);
        // In the list's order, contact 50 is in the second batch.
        n.adressen(91, { { 50, u"abgelehnt50@example.de"_s } });
        n.anlegen();
        m_meldungen.answerNext(true);
        n.fenster->versendenClick();
        // The refused message keeps its number, so the third one is still number 3 and there is no
        // gap in the folder.
        QCOMPARE(n.kopien(),
            (QStringList { u"20261217_093005_1_gesendet.eml"_s, u"20261217_093005_2_nicht_gesendet.eml"_s,
                u"20261217_093005_3_gesendet.eml"_s }));
        QCOMPARE(t.server.nachrichten().size(), 2);
        const QStringList texte = m_meldungen.texts();
        // One message for the interruption, one closing question, one confirmation of the log.
        QCOMPARE(texte.size(), 3);
        QCOMPARE(texte.at(0),
            u"2. mail konnte nicht gesendet werden, nach Bestätigung wird der Versand fortgesetzt"_s);
        QVERIFY2(!texte.at(1).contains(u"wurde verschickt"_s), qPrintable(texte.at(1)));
        QVERIFY2(
            texte.at(1).contains(u"NICHT vollständig verschickt: 1 von 3 Mails"_s), qPrintable(texte.at(1)));
        QVERIFY(texte.at(1).contains(u"_nicht_gesendet.eml"_s));
        QCOMPARE(texte.at(2), u"Das Mailing wurde für diese Adressen eingetragen"_s);
        // 45 from the first batch plus 1 from the third. The second batch is missing as a whole,
        // including the 44 addresses in it that had nothing wrong.
        QCOMPARE(n.mailings(), 46);
        QCOMPARE(n.mailings(u"Referenz = 2050"_s), 0);
        QCOMPARE(n.mailings(u"Referenz = 2091"_s), 1);
        // A partial dispatch sets the date too.
        QCOMPARE(n.versanddatum(), versandZeit);
    }

    // Without a server nothing is sent, copied or stamped.
    void ohneVerbindung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ohneVerbindung()
    {
        KALVERO_ENGINE_ROW();
        // The port has no listener and there is no certificate, so the connection fails at once.
        Newsletterfixture n(postgres, kalvero::test::freierPort(), {});
        n.adressen(3);
        n.anlegen();
        n.fenster->versendenClick();
        QCOMPARE(m_meldungen.texts(), QStringList { u"keine Verbindung zum Mailserver möglich"_s });
        QVERIFY(n.kopien().isEmpty());
        QVERIFY(!n.versanddatum().isValid());
        QCOMPARE(n.mailings(), 0);
    }

    // The checks before anything goes out, each with its German message.
    void pruefungen_data()
    {
        QTest::addColumn<bool>("postgres");
        // A key on which the slot branches; it selects what is spoiled before the click.
        QTest::addColumn<QString>("fall");
        QTest::addColumn<QString>("meldung");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: mail not through the program", e)
                << postgres << u"ohneMailPerOstrel"_s
                << u"Der Newsletterversand ist nur möglich, wenn Sie in den lokalen Programmoptionen den "
                   "Emailversand mit Kalvero gewählt haben"_s;
            QTest::addRow("%s: name taken", e)
                << postgres << u"doppelt"_s
                << u"Dieser Vorlagenname existiert bereits, bitte Vorgang mit anderem Namen wiederholen."_s;
            QTest::addRow("%s: no subject", e)
                << postgres << u"ohneBetreff"_s << u"Bitte tragen Sie vor Versand einen Betreff ein"_s;
            QTest::addRow("%s: malformed address", e)
                << postgres << u"kaputt"_s << u"Fehlerhafte Emailadresse"_s;
            QTest::addRow("%s: no copy address", e)
                << postgres << u"ohneCC"_s << u"Sie müssen eine CC-Email-Adresse eintragen"_s;
        }
    }
    void pruefungen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, fall);
        QFETCH(QString, meldung);
        Newsletterfixture n(postgres, kalvero::test::freierPort(), {});
        // Only the case kaputt gives contact 2 an address without a top-level domain; the other
        // cases repeat the usual one.
        n.adressen(3, { { 2, fall == u"kaputt"_s ? u"kaputt@example"_s : u"kunde2@example.de"_s } });
        // This refusal comes at creation, so anlegen(), which expects a new record, cannot be
        // used. The window already exists, so the changed option has to count at the moment of the
        // click.
        if (fall == u"ohneMailPerOstrel"_s) {
            n.f.db->exec(u"UPDATE sysdat SET MailPerOstrel = FALSE"_s);
            n.fenster->show();
            n.fenster->neuerNewsletterClick();
            QCOMPARE(m_meldungen.texts(), QStringList { meldung });
            QCOMPARE(n.f.db->scalar(u"SELECT COUNT(*) FROM Newsletter"_s).toInt(), 0);
            return;
        }
        n.anlegen(fall == u"ohneBetreff"_s ? QString() : u"Betreff"_s);
        // anlegen() has used up the name and the prompt returns it again; the count of 1 shows
        // that no second record was written.
        if (fall == u"doppelt"_s) {
            n.fenster->neuerNewsletterClick();
            QCOMPARE(m_meldungen.texts(), QStringList { meldung });
            QCOMPARE(n.f.db->scalar(u"SELECT COUNT(*) FROM Newsletter"_s).toInt(), 1);
            return;
        }
        // A new newsletter is given the sender's address as copy address, so the case has to empty
        // the field first.
        if (fall == u"ohneCC"_s) {
            n.fenster->tableNewsletter().edit();
            n.fenster->tableNewsletter().setValue(u"CCEmail"_s, QString());
            n.fenster->tableNewsletter().post();
        }
        // Nobody listens on the port. Getting the message of the check instead of the one about
        // the missing connection proves that the checks come first.
        n.fenster->versendenClick();
        QCOMPARE(m_meldungen.texts(), QStringList { meldung });
        // The address query is left on the offending record, so the user sees which address is
        // meant.
        if (fall == u"kaputt"_s)
            QCOMPARE(n.fenster->queryEmailExport().field(u"Email"_s).asString(), u"kaputt@example"_s);
        QVERIFY(n.kopien().isEmpty());
        QVERIFY(!n.versanddatum().isValid());
    }

    // The template panel takes a serial letter's subject and text, and inserts its greeting with
    // its formatting where the cursor stands.
    void textAusSerienbriefvorlage_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void textAusSerienbriefvorlage()
    {
        KALVERO_ENGINE_ROW();
        Newsletterfixture n(postgres, kalvero::test::freierPort(), {});
        n.f.db->exec(
            u"INSERT INTO SchnellBrief (Beschreibung, Betreff, Text, Gruss) VALUES ('Frühling', "
            "'<p>Neues im Frühling</p>', '<p>die Förderung steigt.</p>', '<p><b>Herzliche Grüße</b></p>')"_s);
        n.anlegen();
        n.fenster->vorlagenEinblenden().setChecked(true);
        QVERIFY(!n.fenster->vorlagenpanel().isHidden());
        // Opening and closing the list stands for the user's click; the entries are counted only
        // after that, because the template was inserted when the window already existed.
        n.fenster->vorlagenwahl().showPopup();
        n.fenster->vorlagenwahl().hidePopup();
        QCOMPARE(n.fenster->vorlagenwahl().count(), 1);
        n.fenster->vorlagenwahl().setCurrentText(u"Frühling"_s);
        n.fenster->vorlageUebernehmen();
        auto &newsletter = n.fenster->tableNewsletter();
        // The template stores its subject as HTML, but the newsletter's subject is plain text, so
        // the paragraph tags have to be gone.
        QCOMPARE(newsletter.field(u"Betreff"_s).asString(), u"Neues im Frühling"_s);
        QCOMPARE(n.fenster->newstext().toPlainText(), u"die Förderung steigt."_s);
        // textCursor() returns a copy; moving it has no effect on the editor until it is set back.
        QTextCursor ende = n.fenster->newstext().textCursor();
        ende.movePosition(QTextCursor::End);
        n.fenster->newstext().setTextCursor(ende);
        n.fenster->grussAnfuegen();
        QVERIFY(n.fenster->newstext().toPlainText().endsWith(u"Herzliche Grüße"_s));
        // Qt writes bold as font-weight:700 in its HTML, so this shows that the greeting was
        // inserted with its format and not as plain text.
        QVERIFY(n.fenster->newstext().toHtml().contains(u"font-weight:700"_s));
        // The greeting so far exists only in the editor and the open record; after post() it has
        // to be in the database.
        newsletter.post();
        QVERIFY(
            n.f.db->scalar(u"SELECT Newstext FROM Newsletter"_s).toString().contains(u"Herzliche Grüße"_s));
        n.fenster->vorlagenEinblenden().setChecked(false);
        QVERIFY(n.fenster->vorlagenpanel().isHidden());
    }

    // A new newsletter takes the sending account; its attachments are kept as paths and shown
    // while their files exist.
    void neuerNewsletterUndAnlagen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void neuerNewsletterUndAnlagen()
    {
        KALVERO_ENGINE_ROW();
        Newsletterfixture n(postgres, kalvero::test::freierPort(), {});
        n.anlegen();
        auto &newsletter = n.fenster->tableNewsletter();
        QCOMPARE(newsletter.field(u"Absendername"_s).asString(), u"Ina Brandt"_s);
        QCOMPARE(newsletter.field(u"Absenderemail"_s).asString(), versandBenutzer);
        QCOMPARE(newsletter.field(u"CCEmail"_s).asString(), versandBenutzer);
        QCOMPARE(newsletter.field(u"Prioritaet"_s).asInt(), 2);
        QCOMPARE(newsletter.field(u"Datum"_s).asDateTime(), versandZeit);
        const QString a = n.f.ordner + u"Preisliste.pdf"_s;
        const QString b = n.f.ordner + u"Flyer.docx"_s;
        // The files have to exist on disk, otherwise the list would leave them out; their content
        // does not matter.
        for (const QString &pfad : { a, b }) {
            QFile datei(pfad);
            QVERIFY(datei.open(QIODevice::WriteOnly));
            datei.write("x");
        }
        n.fenster->anlageHinzufuegen(a);
        n.fenster->anlageHinzufuegen(b);
        // Each path ends with a line break, the last one included. The value is read from the
        // database without a post() here, so adding an attachment saves it straight away.
        QCOMPARE(n.f.db->scalar(u"SELECT Anlagen FROM Newsletter"_s).toString(), a + u'\n' + b + u'\n');
        // Removing the file and rereading the record has to shorten the displayed list to the one
        // that is left.
        QFile::remove(a);
        newsletter.requery();
        QCOMPARE(n.fenster->anlagen().pfade(), QStringList { b });
        QCOMPARE(kalvero::mail::attachmentContentType(u"Flyer.docx"_s), u"application/docx"_s);

        // A contact's mailing opens the dispatch page on its newsletter.
        newsletter.append();
        newsletter.setValue(u"Bezeichnung"_s, u"Sommer"_s);
        newsletter.post();
        // The table now stands on "Sommer" and the first page is in front, so both comparisons
        // below depend on newsletterZeigen() changing them.
        n.fenster->seiten().setCurrentIndex(0);
        n.fenster->newsletterZeigen(u"Dezember-Brief"_s);
        QCOMPARE(n.fenster->seiten().currentIndex(), 1);
        QCOMPARE(newsletter.field(u"Bezeichnung"_s).asString(), u"Dezember-Brief"_s);
    }
};

// The class is declared in this source file, so its moc output has to be included at the end.
QTEST_MAIN(TestNewsletter)
#include "tst_newsletter.moc"
