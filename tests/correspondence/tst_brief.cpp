/*
 * Operates the letter editor with simulated keys and clicks and checks what ends up in the
 * database. A test builds a Brieffixture, which fills a new database with two contacts, a letter
 * and a template and loads the letter into the editor. It then works the controls, found by object
 * name through kind and waehlen, and reads the stored columns back with spalte. Most tests click
 * btnSchliessen before reading, since closing the editor saves its blocks. Tests with a _data
 * function take the engine from their rows; the others pass false and run once.
 */
#include "../core/programmfixturen.h"
#include "briefmotoren.h"
#include "core/common/messagesink.h"
#include "correspondence/briefe/brief.h"
#include "correspondence/briefe/briefglobal.h"
#include "correspondence/briefe/briefregeln.h"
#include "correspondence/briefe/briefvorlagen.h"
#include "correspondence/briefe/volltexteditor.h"
#include "platform/db/dataset.h"
#include "platform/ini/inifile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A missing control, or one of another type than W, ends the whole run in qFatal, so callers use
// the result without a null check.
template <typename W> W *kind(QWidget &fenster, const QString &name)
{
    W *w = fenster.findChild<W *>(name);
    if (!w)
        qFatal("control %s missing", qPrintable(name));
    return w;
}

// Picks an entry of a lookup as the user does: focus, then the arrow keys.
void waehlen(QComboBox &auswahl, const QString &text)
{
    auswahl.setFocus();
    // The window is not shown, so the focus arrives as the event a shown window would send.
    QFocusEvent fokus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&auswahl, &fokus);
    // MatchStartsWith accepts a prefix and ignores letter case, so callers can name just the start
    // of an entry. The first match counts.
    const int ziel = auswahl.findText(text, Qt::MatchStartsWith);
    if (ziel < 0)
        qFatal("%s not in the lookup", qPrintable(text));
    // Entries passed on the way become current too, as they would for a user. From -1, no
    // selection, the first key is Down. The loop needs each key press to bring the index closer to
    // the target.
    while (auswahl.currentIndex() != ziel)
        QTest::keyClick(&auswahl, auswahl.currentIndex() < ziel ? Qt::Key_Down : Qt::Key_Up);
}

// The letter editor on a letter of contact 7 in a new main database, with messages recorded.
struct Brieffixture
{
    explicit Brieffixture(bool postgres, const QString &haupttext = u"Text"_s)
        : modul(postgres)
        , sink(meldungen)
    {
        // Two contacts, so that a test can take over the address of contact 9 while the letter
        // belongs to contact 7.
        modul.db().exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, Ort, AdresseBild, Briefanrede1, Telefax)"
            " VALUES (7, 'Müller', 'Hans', 'Köln', 'Herrn Hans Müller', 'Sehr geehrter Herr Müller,',"
            " '0221 1'), (9, 'Älter', 'Eva', 'Bonn', 'Frau Eva Älter', 'Liebe Eva,', '0228 2')"_s);
        // The body is bound as a parameter, so RTF with its backslashes and quotes arrives
        // unchanged.
        modul.db().exec(u"INSERT INTO Letter (Referenz, AdresseBild, Betreff, Haupttext)"
                        " VALUES (7, 'Herrn Hans Müller', 'Betreff', :text)"_s,
            { { u"text"_s, haupttext } });
        // Haupttext is left out and stays NULL: this is the template with the empty body.
        modul.db().exec(u"INSERT INTO LetterVorlagen (Vorlage, Betreff) VALUES ('Leer', 'Nur Betreff')"_s);
        // The database is new and holds one letter, so the highest ID is the one the insert above
        // received.
        id = modul.db().scalar(u"SELECT MAX(ID) FROM Letter"_s).toString();
        // A fresh directory keeps the remembered fonts of one test out of the next.
        editor.schriftIni = kalvero::test::freshDir(u"briefschrift"_s) + u"/Schrift.INI"_s;
        if (!editor.laden(id))
            qFatal("letter not loaded");
    }

    // Reads the database and not the controls, so it shows only what has been saved. The column
    // name goes into the SQL text because names can't be bound; NULL comes back as an empty
    // string.
    QString spalte(const QString &name) const
    {
        return modul.db()
            .scalar(u"SELECT %1 FROM Letter WHERE ID = :id"_s.arg(name), { { u"id"_s, id } })
            .toString();
    }

    // The order of these members matters. The editor is built last, on the connection in modul,
    // and destroyed first; likewise sink is gone before meldungen, the recorder it was given.
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink;
    QString id;
    TBrief editor { modul.dm.ADOConnection1 };
};

} // namespace

class TestBrief : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void textvorlageUndSchliessen_data()
    {
        beideMotoren();
    }
    // The sample rows are there at the first opening; a template chosen in the lookup overwrites
    // subject and body (an empty template body empties the letter's); what is typed is saved
    // on closing.
    void textvorlageUndSchliessen()
    {
        QFETCH(bool, postgres);
        Brieffixture f(postgres);
        // The fixture inserts neither sample row, so finding both shows that loading the letter
        // added them.
        auto *vorlagen = kind<QComboBox>(f.editor, u"cmbTextvorlage"_s);
        QVERIFY(vorlagen->findText(musterTerminbestaetigung) >= 0);
        QVERIFY(kind<QComboBox>(f.editor, u"cmbVoreinstellung"_s)->findText(mustereinstellung) >= 0);
        waehlen(*vorlagen, u"Leer"_s);
        // Read before closing: choosing a template already writes to the letter's row.
        QCOMPARE(f.spalte(u"Betreff"_s), u"Nur Betreff"_s);
        QVERIFY(f.spalte(u"Haupttext"_s).isEmpty());

        auto *gruss = kind<QTextEdit>(f.editor, u"edtGruss"_s);
        gruss->setFocus();
        QTest::keyClicks(gruss, u"Beste Gruesse"_s);
        QTest::mouseClick(kind<QToolButton>(f.editor, u"btnSchliessen"_s), Qt::LeftButton);
        // The block is stored as rich text, so it is parsed before its words are compared.
        QTextDocument gespeichert;
        gespeichert.setHtml(f.spalte(u"Gruss"_s));
        QCOMPARE(gespeichert.toPlainText(), u"Beste Gruesse"_s);
        QVERIFY(f.meldungen.entries().isEmpty());
    }

    void andereAdresse_data()
    {
        beideMotoren();
    }
    // Another contact's address is copied; the letter stays with contact 7.
    void andereAdresse()
    {
        QFETCH(bool, postgres);
        Brieffixture f(postgres);
        waehlen(*kind<QComboBox>(f.editor, u"cmbAdresse"_s), u"Älter, Eva, Bonn"_s);
        QCOMPARE(kind<QTextEdit>(f.editor, u"edtAdresseBild"_s)->toPlainText(), u"Frau Eva Älter"_s);
        QTest::mouseClick(kind<QToolButton>(f.editor, u"btnSchliessen"_s), Qt::LeftButton);
        // Briefanrede1 and Telefax of contact 9 have gone into Anrede and Reserve3.
        QCOMPARE(f.spalte(u"Anrede"_s), u"Liebe Eva,"_s);
        QCOMPARE(f.spalte(u"Reserve3"_s), u"0228 2"_s);
        QCOMPARE(f.spalte(u"Referenz"_s).toDouble(), 7.0);
    }

    // An old letter's RTF body is shown formatted and saved back as rich text.
    void rtfBrief()
    {
        // The escapes \'fc and \'df are ü and ß in the Windows code page, inside a bold group.
        Brieffixture f(false, u"{\\rtf1\\ansi {\\b Gr\\'fc\\'dfe}\\par}"_s);
        auto *text = kind<QTextEdit>(f.editor, u"edtHaupttext"_s);
        QCOMPARE(text->toPlainText(), u"Grüße"_s);
        QTextCursor c(text->document());
        // charFormat describes the character before the cursor, so the cursor has to step over the
        // first letter.
        c.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
        QTest::mouseClick(kind<QToolButton>(f.editor, u"btnSchliessen"_s), Qt::LeftButton);
        QVERIFY(Qt::mightBeRichText(f.spalte(u"Haupttext"_s)));
        QVERIFY(!istRtf(f.spalte(u"Haupttext"_s)));
    }

    // "F" beside the address block: the block takes the font, Schrift.INI remembers it.
    void schriftknopf()
    {
        Brieffixture f(false);
        // Replaces the font choice by a fixed answer, so no dialog waits for input.
        f.editor.schriftwahl
            = [](const QFont &, QWidget *) { return std::optional<QFont>(QFont(u"Courier New"_s, 13)); };
        QTest::mouseClick(kind<QToolButton>(f.editor, u"btnSchriftAdresseBild"_s), Qt::LeftButton);
        QTest::mouseClick(kind<QToolButton>(f.editor, u"btnSchliessen"_s), Qt::LeftButton);
        QTextDocument adresse;
        adresse.setHtml(f.spalte(u"AdresseBild"_s));
        QTextCursor c(&adresse);
        c.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(c.charFormat().fontPointSize(), 13.0);
        QCOMPARE(adresse.toPlainText(), u"Herrn Hans Müller"_s);
        kalvero::IniFile ini(f.editor.schriftIni);
        QCOMPARE(ini.readString(u"AdresseBild"_s, u"Name"_s), u"Courier New"_s);
        QCOMPARE(ini.readInteger(u"AdresseBild"_s, u"Size"_s, 0), 13);
    }

    // A double click opens the full editor; text made bold there is saved bold.
    void volltexteditor()
    {
        Brieffixture f(false);
        bool geoeffnet = false;
        // Queued before the double click, because the modal editor blocks inside that call. The
        // timer fires in the dialog's own event loop, and accept ends that loop so that the test
        // continues.
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<TVolltexteditor *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            geoeffnet = true;
            editor->text().selectAll();
            QTest::mouseClick(kind<QToolButton>(*editor, u"btnFett"_s), Qt::LeftButton);
            editor->accept();
        });
        // A text edit receives mouse events on its viewport, so the click is sent there.
        QTest::mouseDClick(kind<QTextEdit>(f.editor, u"edtBetreff"_s)->viewport(), Qt::LeftButton);
        // Stays false if no full editor appeared, which tells a missing dialog from missing bold
        // text.
        QVERIFY(geoeffnet);
        QTest::mouseClick(kind<QToolButton>(f.editor, u"btnSchliessen"_s), Qt::LeftButton);
        QTextDocument betreff;
        betreff.setHtml(f.spalte(u"Betreff"_s));
        QCOMPARE(betreff.toPlainText(), u"Betreff"_s);
        QTextCursor c(&betreff);
        c.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
    }

    void fensterDerVoreinstellungen_data()
    {
        beideMotoren();
    }
    // "NEU" and closing saves a template with the typed name and empty blocks; the sample defaults
    // deleted in their window come back at the letter's next opening.
    void fensterDerVoreinstellungen()
    {
        QFETCH(bool, postgres);
        Brieffixture f(postgres);
        {
            // The window works on the dataset of the open letter editor. The block ends its life
            // before the table is counted.
            TBriefvorlagen vorlagen(f.editor.textvorlagen());
            QTest::mouseClick(kind<QPushButton>(vorlagen, u"btnNeu"_s), Qt::LeftButton);
            QTest::keyClicks(kind<QLineEdit>(vorlagen, u"edtVorlage"_s), u"Absage"_s);
            QTest::mouseClick(kind<QToolButton>(vorlagen, u"btnSchliessen"_s), Qt::LeftButton);
        }
        QCOMPARE(f.modul.db()
                     .scalar(u"SELECT COUNT(*) FROM LetterVorlagen WHERE Vorlage = 'Absage'"
                             " AND Haupttext IS NULL AND Betreff IS NULL"_s)
                     .toInt(),
            1);
        {
            TBriefglobal voreinstellungen(f.editor.voreinstellungen());
            // The delete button acts on the current row, so the dataset is first moved to the
            // sample defaults.
            QVERIFY(f.editor.voreinstellungen().locate(u"Einstellung"_s, mustereinstellung));
            // The answer has to be in place before the click, which asks the question at once.
            f.meldungen.answerNext(true);
            QTest::mouseClick(kind<QToolButton>(voreinstellungen, u"btnLoeschen"_s), Qt::LeftButton);
            QVERIFY(f.meldungen.contains(u"Datensatz löschen?"_s));
            QTest::mouseClick(kind<QToolButton>(voreinstellungen, u"btnSchliessen"_s), Qt::LeftButton);
        }
        QCOMPARE(f.modul.db().scalar(u"SELECT COUNT(*) FROM LetterGlobal"_s).toInt(), 0);
        // A second editor on the same connection stands for the next opening; its laden adds the
        // defaults again.
        TBrief wieder(f.modul.dm.ADOConnection1);
        QVERIFY(wieder.laden(f.id));
        QCOMPARE(
            f.modul.db().scalar(u"SELECT Einstellung FROM LetterGlobal"_s).toString(), mustereinstellung);
    }

    // A row without a letter behind it opens nothing and says why.
    void geloeschterBrief()
    {
        Brieffixture f(false);
        // The dataset has fetched its row before the DELETE, so it still offers a letter that the
        // table no longer holds.
        kalvero::db::QueryDataset briefe(f.modul.dm.ADOConnection1);
        briefe.setSql(u"SELECT * FROM Letter"_s);
        briefe.open();
        f.modul.db().exec(u"DELETE FROM Letter"_s);
        briefOeffnen(briefe, nullptr);
        QCOMPARE(f.meldungen.entries().size(), 1);
        QVERIFY(f.meldungen.entries().first().text.startsWith(u"Der Brief wurde nicht gefunden."_s));
    }
};

// Supplies the application object that the widgets need. The moc include below belongs to it, as
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBrief)
#include "tst_brief.moc"
