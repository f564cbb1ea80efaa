/*
 * Checks the functions behind the letter editor without opening a window: sample rows, copying of
 * blocks, reading of RTF and handling of fonts. The database tests create a new database, open its
 * tables with tabelle and einstellungen, pass the datasets to the function under test and read the
 * result back by SQL. Functions that change a letter leave its row in edit state, so the test
 * calls post before it reads. The RTF and font tests parse the resulting HTML with dokument and
 * look up single words with formatBei.
 */
#include "../core/hauptdatenbank.h"
#include "briefmotoren.h"
#include "correspondence/briefe/briefregeln.h"
#include "correspondence/briefe/rtfleser.h"
#include "platform/db/dataset.h"
#include "platform/ini/inifile.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::QueryDataset;
using kalvero::db::TableDataset;

namespace {

// The adviser's name and address in the settings row.
std::unique_ptr<TableDataset> einstellungen(const std::shared_ptr<kalvero::db::Connection> &db)
{
    auto sysdat = std::make_unique<TableDataset>(db);
    sysdat->setTableName(u"sysdat"_s);
    sysdat->open();
    // Works whether or not the new database already has a settings row: either way one row carries
    // the values below.
    if (sysdat->isEmpty())
        sysdat->append();
    else
        sysdat->edit();
    sysdat->setValue(u"FBVorname"_s, u"Jörg"_s);
    sysdat->setValue(u"FBNachname"_s, u"Öztürk"_s);
    sysdat->setValue(u"FBStrasse"_s, u"Hauptstraße 5"_s);
    sysdat->setValue(u"FBPLZ"_s, u"50667"_s);
    sysdat->setValue(u"FBOrt"_s, u"Köln"_s);
    // The letterhead texts differ on purpose from what the name and address fields above would
    // give. A test can so tell which source a block was filled from: "Öztürk Finanzberatung" from
    // here, "Jörg Öztürk" from the name fields.
    sysdat->setValue(u"kopflinksoben"_s, u"Öztürk Finanzberatung"_s);
    sysdat->setValue(u"Kopfrechts"_s, u"Tel. 0221 123"_s);
    sysdat->setValue(u"Absenderzeile"_s, u"Öztürk · Hauptstraße 5 · 50667 Köln"_s);
    sysdat->setValue(u"fusslinks"_s, u"Sparkasse KölnBonn"_s);
    // Set to NULL for firmendaten, which checks that an empty setting empties the letter's block.
    sysdat->field(u"fussmitte"_s).clear();
    sysdat->setValue(u"fussrechts"_s, u"USt-IdNr. DE123"_s);
    // The row stays current after post, so callers can hand the dataset on or edit it again.
    sysdat->post();
    return sysdat;
}

// Opens a table at its first row. The tests keep at most one row in the tables whose current row
// they use, so no search is needed. Each call reads the table anew and so sees what earlier
// datasets have stored.
std::unique_ptr<TableDataset> tabelle(const std::shared_ptr<kalvero::db::Connection> &db, const QString &name)
{
    auto t = std::make_unique<TableDataset>(db);
    t->setTableName(name);
    t->open();
    return t;
}

// The text of a stored block as a reader sees it, and the formats of its characters.
QTextDocument *dokument(const QString &html, QObject *eltern)
{
    // The parent owns the document, so callers don't delete it; with the test object as parent it
    // lives until the end of the run.
    auto *d = new QTextDocument(eltern);
    d->setHtml(html);
    return d;
}

// find leaves the word selected with the cursor at its end, and charFormat describes the character
// before the cursor. The result is therefore the format of the word's last letter, at its first
// occurrence in the document.
QTextCharFormat formatBei(QTextDocument &d, const QString &wort)
{
    QTextCursor c = d.find(wort);
    if (c.isNull())
        qFatal("%s not found", qPrintable(wort));
    return c.charFormat();
}

} // namespace

class TestBriefregeln : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void musterzeilen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("vorhanden");
        QTest::addColumn<int>("erwartetGlobal");
        // Four cases for both engines give eight rows. The expected number counts all rows of
        // LetterGlobal afterwards, including one inserted beforehand.
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            QTest::newRow(e + "empty tables") << postgres << QString() << 1;
            QTest::newRow(e + "a longer name counts as present")
                << postgres << u"Mustereinstellung alt"_s << 1;
            QTest::newRow(e + "letter case ignored") << postgres << u"MUSTEREINSTELLUNG"_s << 1;
            // The row already there plus the added sample make 2.
            QTest::newRow(e + "another name does not count") << postgres << u"Meine Einstellung"_s << 2;
        }
    }
    // The sample rows are added once; a row whose name begins with theirs counts as present.
    void musterzeilen()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, vorhanden);
        const auto db = neueHauptdatenbank(postgres);
        if (!vorhanden.isEmpty())
            db->exec(u"INSERT INTO LetterGlobal (Einstellung) VALUES (:n)"_s, { { u"n"_s, vorhanden } });
        const auto sysdat = einstellungen(db);
        // The second round opens the tables again, like a later start of the editor, and must add
        // nothing. With "Meine Einstellung" the count goes from 1 to 2 in the first round and has
        // to stay 2.
        for (int mal = 0; mal < 2; ++mal) {
            const auto global = tabelle(db, u"LetterGlobal"_s);
            const auto vorlagen = tabelle(db, u"LetterVorlagen"_s);
            mustereinstellungAnlegen(*global, *sysdat);
            mustervorlageAnlegen(*vorlagen);
        }
        QTEST(db->scalar(u"SELECT COUNT(*) FROM LetterGlobal"_s).toInt(), "erwartetGlobal");
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM LetterVorlagen"_s).toInt(), 1);
        if (vorhanden.isEmpty()) {
            // Only the case with empty tables leaves the sample as the single row, so only there
            // is its content compared.
            const auto global = tabelle(db, u"LetterGlobal"_s);
            QCOMPARE(global->value(u"Einstellung"_s).toString(), mustereinstellung);
            // Built from the name and address fields with hyphens, not copied from the
            // Absenderzeile of the settings, which has middle dots.
            QCOMPARE(
                global->value(u"Absenderzeile"_s).toString(), u"Jörg Öztürk - Hauptstraße 5 - 50667 Köln"_s);
            QCOMPARE(global->value(u"Firmenname"_s).toString(), u"Jörg Öztürk"_s);
            QCOMPARE(global->value(u"Referenztext5"_s).toString(), u"Datum"_s);
            const QString fuss = global->value(u"Fusslinks"_s).toString();
            // startsWith leaves open what follows "Finanzamt"; the length, blanks included, guards
            // the rest of the layout.
            QCOMPARE(fuss.size(), 40);
            QVERIFY(fuss.startsWith(u"Steuernummer:                Finanzamt"_s));
            const auto vorlagen = tabelle(db, u"LetterVorlagen"_s);
            QCOMPARE(vorlagen->value(u"Vorlage"_s).toString(), musterTerminbestaetigung);
            QCOMPARE(vorlagen->value(u"Gruss"_s).toString(), u"Mit freundlichen Grüssen"_s);
        }
    }

    void geloeschteMustereinstellung_data()
    {
        beideMotoren();
    }
    // Deleting the sample defaults brings them back, with the adviser's current data.
    void geloeschteMustereinstellung()
    {
        QFETCH(bool, postgres);
        const auto db = neueHauptdatenbank(postgres);
        const auto sysdat = einstellungen(db);
        {
            const auto global = tabelle(db, u"LetterGlobal"_s);
            // True means that a row was added. It is then the current row, so remove deletes
            // exactly that one.
            QVERIFY(mustereinstellungAnlegen(*global, *sysdat));
            global->remove();
        }
        // The surname changes between the two calls, so the Kopf checked below can only come from
        // the settings as they are now.
        sysdat->edit();
        sysdat->setValue(u"FBNachname"_s, u"Ähnlich"_s);
        sysdat->post();
        const auto global = tabelle(db, u"LetterGlobal"_s);
        QVERIFY(mustereinstellungAnlegen(*global, *sysdat));
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM LetterGlobal"_s).toInt(), 1);
        QCOMPARE(db->scalar(u"SELECT Kopf FROM LetterGlobal"_s).toString(), u"Jörg Ähnlich"_s);
    }

    void vorlageUeberschreibt_data()
    {
        beideMotoren();
    }
    // A text template replaces the letter's blocks, empty template blocks included; the
    // letterhead blocks that are not the template's stay.
    void vorlageUeberschreibt()
    {
        QFETCH(bool, postgres);
        const auto db = neueHauptdatenbank(postgres);
        // Every block checked below starts with a value; otherwise an emptied block would look
        // like one that was never touched.
        db->exec(u"INSERT INTO Letter (Referenz, Betreff, Haupttext, Gruss, Referenz1, Reserve5, Kopf)"
                 " VALUES (7, 'alter Betreff', 'alter Text', 'Gruß', 'AZ 1', 'Eva', 'Kopfdaten')"_s);
        // The template has both kinds of empty block: Haupttext is an empty string, while Gruss,
        // Referenz1 and Reserve5 are NULL. Both must clear the letter's text.
        db->exec(u"INSERT INTO LetterVorlagen (Vorlage, Betreff, Haupttext) VALUES ('Kurz', 'Neu', '')"_s);
        const auto brief = tabelle(db, u"Letter"_s);
        const auto vorlagen = tabelle(db, u"LetterVorlagen"_s);
        // Source first, then target. Only the listed fields are copied, which is why Kopf and
        // Referenz survive.
        felderKopieren(*vorlagen, *brief, textvorlagenfelder());
        brief->post();
        const auto wert = [&](const QString &spalte) {
            return db->scalar(u"SELECT %1 FROM Letter"_s.arg(spalte)).toString();
        };
        QCOMPARE(wert(u"Betreff"_s), u"Neu"_s);
        for (const QString &leer : { u"Haupttext"_s, u"Gruss"_s, u"Referenz1"_s, u"Reserve5"_s })
            QVERIFY2(wert(leer).isEmpty(), qPrintable(leer));
        QCOMPARE(wert(u"Kopf"_s), u"Kopfdaten"_s);
        QCOMPARE(wert(u"Referenz"_s).toDouble(), 7.0);
    }

    void andereAdresse_data()
    {
        beideMotoren();
    }
    // Another contact's address goes into the letter; the letter stays with its contact.
    void andereAdresse()
    {
        QFETCH(bool, postgres);
        const auto db = neueHauptdatenbank(postgres);
        // The value 'alt' in each target column shows whether it was really replaced.
        db->exec(
            u"INSERT INTO Letter (Referenz, AdresseBild, Anrede, Reserve3) VALUES (7, 'alt', 'alt', 'alt')"_s);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, AdresseBild, Briefanrede1, Telefax) VALUES"
                 " (9, 'Weiß', 'Frau\nAnna Weiß\nGartenweg 2\n80331 München', 'Sehr geehrte Frau Weiß,',"
                 " '089 555')"_s);
        const auto brief = tabelle(db, u"Letter"_s);
        const auto kontakt = tabelle(db, u"stamm"_s);
        // The contact is the source. Its Briefanrede1 goes to Anrede and its Telefax to Reserve3,
        // while its own Referenz 9 must not reach the letter.
        andereAdresseUebernehmen(*kontakt, *brief);
        brief->post();
        QCOMPARE(db->scalar(u"SELECT Referenz FROM Letter"_s).toDouble(), 7.0);
        QCOMPARE(db->scalar(u"SELECT Anrede FROM Letter"_s).toString(), u"Sehr geehrte Frau Weiß,"_s);
        QCOMPARE(db->scalar(u"SELECT Reserve3 FROM Letter"_s).toString(), u"089 555"_s);
        // Looks for one line only, so the block may be stored with or without markup.
        QVERIFY(db->scalar(u"SELECT AdresseBild FROM Letter"_s).toString().contains(u"80331 München"_s));
    }

    void firmendaten_data()
    {
        beideMotoren();
    }
    // The letterhead from the settings row, an empty setting emptying its block.
    void firmendaten()
    {
        QFETCH(bool, postgres);
        const auto db = neueHauptdatenbank(postgres);
        const auto sysdat = einstellungen(db);
        // Fussmitte starts filled, so the check at the end proves that the NULL setting was
        // carried over and not skipped.
        db->exec(u"INSERT INTO Letter (Referenz, Fussmitte) VALUES (7, 'alt')"_s);
        const auto brief = tabelle(db, u"Letter"_s);
        // Some names differ between the two tables: kopflinksoben fills Firmenname and Kopfrechts
        // fills Kopf.
        firmendatenUebernehmen(*sysdat, *brief);
        brief->post();
        QCOMPARE(db->scalar(u"SELECT Firmenname FROM Letter"_s).toString(), u"Öztürk Finanzberatung"_s);
        QCOMPARE(db->scalar(u"SELECT Kopf FROM Letter"_s).toString(), u"Tel. 0221 123"_s);
        QCOMPARE(db->scalar(u"SELECT Fussrechts FROM Letter"_s).toString(), u"USt-IdNr. DE123"_s);
        QVERIFY(db->scalar(u"SELECT Fussmitte FROM Letter"_s).toString().isEmpty());
    }

    // "fett" names a word that must be bold, and an empty one skips that check. "fehler" tells
    // whether the reader has to leave a note; the text is expected in either case.
    void rtfLesen_data()
    {
        QTest::addColumn<QString>("rtf");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fett");
        QTest::addColumn<bool>("fehler");
        // A header with font and colour tables, whose contents must not show up in the text. It
        // opens one group, which each well-formed case closes with its last brace. The blank at
        // the end only ends \fs20 and is not text.
        const QString kopf = u"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}"
                             "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 "_s;
        QTest::newRow("bold") << kopf + u"Guten {\\b Tag}\\par}"_s << u"Guten Tag"_s << u"Tag"_s << false;
        // Of the two blanks after \b0 the first ends the control word and the second is text,
        // giving "Hallo Welt".
        QTest::newRow("bold switched off")
            << kopf + u"\\b Hallo\\b0  Welt\\par}"_s << u"Hallo Welt"_s << u"Hallo"_s << false;
        // In code page 1252 the bytes fc, df and 80 are ü, ß and €.
        QTest::newRow("umlaut as code page escape")
            << kopf + u"Gr\\'fc\\'dfe \\'80\\par}"_s << u"Grüße €"_s << QString() << false;
        QTest::newRow("umlaut as unicode with stand-in")
            << kopf + u"Gr\\u252?\\u223?e\\par}"_s << u"Grüße"_s << QString() << false;
        // The innermost group sets only italic; c is bold because a group inherits the format of
        // the one around it.
        QTest::newRow("nested groups")
            << kopf + u"{a{\\b b{\\i c}}d}\\par}"_s << u"abcd"_s << u"c"_s << false;
        // The closing \par ends the second paragraph and must not add an empty third one.
        QTest::newRow("paragraphs") << kopf + u"eins\\par zwei\\par}"_s << u"eins\nzwei"_s << QString()
                                    << false;
        // The mark \* lets a reader skip a destination it doesn't know, contents included.
        QTest::newRow("hidden destination")
            << kopf + u"{\\*\\generator Riched20;}sichtbar\\par}"_s << u"sichtbar"_s << QString() << false;
        // Two groups are still open here, the bold one and that of the header.
        QTest::newRow("missing closing brace") << kopf + u"{\\b fett"_s << u"fett"_s << u"fett"_s << true;
        // The first brace closes the header's group, leaving two too many.
        QTest::newRow("surplus closing brace") << kopf + u"text}}}"_s << u"text"_s << QString() << true;
        // \' needs two hex digits, but the input ends right after it.
        QTest::newRow("broken escape at the end") << kopf + u"Ende\\'"_s << u"Ende"_s << QString() << true;
    }
    // The RTF of older letters is read as formatted text; faulty RTF gives its text and a note.
    void rtfLesen()
    {
        QFETCH(QString, rtf);
        QFETCH(QString, fett);
        QFETCH(bool, fehler);
        // Faulty input has to be recognised as RTF too, or it would never reach the reader.
        QVERIFY(istRtf(rtf));
        const RtfText gelesen = rtfAlsHtml(rtf);
        QTextDocument *d = dokument(gelesen.html, this);
        QTEST(d->toPlainText(), "text");
        QCOMPARE(!gelesen.fehler.isEmpty(), fehler);
        if (!fett.isEmpty())
            QCOMPARE(formatBei(*d, fett).fontWeight(), int(QFont::Bold));
    }

    void rtfGroessenUndAusrichtung()
    {
        // \fs counts half points, so 28 means 14 points. \pard resets the paragraph, so the
        // centring holds for the first one only, which is the block checked.
        const RtfText gelesen
            = rtfAlsHtml(u"{\\rtf1\\ansi\\pard\\qc\\fs28 Mitte\\par\\pard\\i\\ul schr\\'e4g\\par}"_s);
        QTextDocument *d = dokument(gelesen.html, this);
        QCOMPARE(formatBei(*d, u"Mitte"_s).fontPointSize(), 14.0);
        QCOMPARE(d->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        const QTextCharFormat schraeg = formatBei(*d, u"schräg"_s);
        QVERIFY(schraeg.fontItalic());
        QVERIFY(schraeg.fontUnderline());
        QVERIFY(gelesen.fehler.isEmpty());
    }

    void schriftBehaeltFormatierung()
    {
        QTextDocument quelle;
        QTextCursor c(&quelle);
        QTextCharFormat fett;
        fett.setFontWeight(QFont::Bold);
        c.insertText(u"Wichtig"_s, fett);
        c.insertText(u" normal"_s, QTextCharFormat());
        // With true the new family is applied and the bold of single words stays, although the
        // font passed in is not bold.
        const QString neu = mitSchrift(quelle.toHtml(), QFont(u"Courier New"_s, 14), true);
        QTextDocument *d = dokument(neu, this);
        QCOMPARE(formatBei(*d, u"Wichtig"_s).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatBei(*d, u"Wichtig"_s).fontFamilies().toStringList().value(0), u"Courier New"_s);
        QCOMPARE(formatBei(*d, u"normal"_s).fontFamilies().toStringList().value(0), u"Courier New"_s);
        QCOMPARE(d->toPlainText(), u"Wichtig normal"_s);

        // The "F" buttons set size and style too.
        QFont gross(u"Times New Roman"_s, 16);
        gross.setItalic(true);
        // Plain text is accepted as well, and its line break must survive the conversion.
        QTextDocument *f = dokument(mitSchrift(u"Herrn\nMax Mustermann"_s, gross, false), this);
        QCOMPARE(f->toPlainText(), u"Herrn\nMax Mustermann"_s);
        QCOMPARE(formatBei(*f, u"Max"_s).fontPointSize(), 16.0);
        QVERIFY(formatBei(*f, u"Max"_s).fontItalic());
        // An empty block stays empty instead of turning into markup without text, so checks for
        // empty blocks still work.
        QVERIFY(mitSchrift(QString(), gross, false).isEmpty());
    }

    void rtfBloeckeWerdenRichText_data()
    {
        beideMotoren();
    }
    // An old letter's RTF blocks are saved back as the program's rich text; others stay.
    void rtfBloeckeWerdenRichText()
    {
        QFETCH(bool, postgres);
        const auto db = neueHauptdatenbank(postgres);
        db->exec(u"INSERT INTO Letter (Referenz, Haupttext, Betreff) VALUES (7, :rtf, 'schlicht')"_s,
            { { u"rtf"_s, u"{\\rtf1\\ansi {\\b Gr\\'fc\\'dfe}\\par}"_s } });
        const auto brief = tabelle(db, u"Letter"_s);
        // Returns the number of blocks converted. Haupttext is the only one holding RTF, hence 1;
        // the plain Betreff is passed over and keeps its exact text.
        QCOMPARE(rtfBloeckeUmwandeln(*brief, brieftextfelder()), 1);
        brief->post();
        const QString html = db->scalar(u"SELECT Haupttext FROM Letter"_s).toString();
        QVERIFY(Qt::mightBeRichText(html));
        QTextDocument *d = dokument(html, this);
        QCOMPARE(d->toPlainText(), u"Grüße"_s);
        QCOMPARE(formatBei(*d, u"Grüße"_s).fontWeight(), int(QFont::Bold));
        QCOMPARE(db->scalar(u"SELECT Betreff FROM Letter"_s).toString(), u"schlicht"_s);
    }

    void schriftIni()
    {
        const QString pfad = kalvero::test::freshDir(u"schriftini"_s) + u"/Schrift.INI"_s;
        {
            // The inner block destroys the writing object before the file is opened again, so the
            // values below come from the file and not from memory.
            kalvero::IniFile ini(pfad);
            schriftMerken(ini, u"AdresseBild"_s, QFont(u"Arial"_s, 11));
        }
        kalvero::IniFile ini(pfad);
        QCOMPARE(ini.readString(u"AdresseBild"_s, u"Name"_s), u"Arial"_s);
        QCOMPARE(ini.readInteger(u"AdresseBild"_s, u"Size"_s, 0), 11);
    }
};

// Supplies the application object that fonts and text documents rely on.
QTEST_MAIN(TestBriefregeln)
#include "tst_briefregeln.moc"
