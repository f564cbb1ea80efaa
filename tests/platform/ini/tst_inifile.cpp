/*
 * Checks how IniFile reads, converts and writes settings, mostly against the exact bytes on disk.
 * init() gives each test a fresh folder and a path where no file exists yet; a test either writes
 * raw bytes there first or lets IniFile create the file. Values written are read back through a
 * second object, so they must have passed through the file. The later tests cover what a write
 * must not do: lose foreign lines, keys of another writer, the file's mode or, when it fails, the
 * old content.
 */
#include "platform/ini/inifile.h"
#include "testenv.h"
#include "tests/platform/app/testfiles.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <thread>

using kalvero::IniError;
using kalvero::IniFile;

namespace {

// Gives the bytes undecoded, so that line ends and encoding can be compared too. A file that
// cannot be opened gives an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed on return, so an IniFile made afterwards sees all
// bytes.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

    QString m_dir;
    // The file itself is not made by init(), so a test that does not call writeAll() starts
    // without one.
    QString m_path;

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void init()
    {
        m_dir = kalvero::test::freshDir(QStringLiteral("ini"));
        m_path = m_dir + QStringLiteral("/Aktualisierung.INI");
    }

    // These values would change if they were stored bare: a reader drops blanks around a value,
    // and quotes put there to protect the blanks must not be confused with quotes that belong to
    // the value.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("umlauts and euro") << QStringLiteral("Müller & Söhne, Straße 5 €");
        QTest::newRow("surrounding blanks") << QStringLiteral("  eingerückt  ");
        QTest::newRow("value in quotes") << QStringLiteral("\"zitiert\"");
        QTest::newRow("single quote pair") << QStringLiteral("'a'");
        QTest::newRow("equals and semicolon") << QStringLiteral("a=b; c");
        // The empty value passes only if the key is really stored. Otherwise the read would give
        // the default "x".
        QTest::newRow("empty") << QString();
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        IniFile(m_path).writeString(QStringLiteral("Größe"), QStringLiteral("Schlüssel"), value);
        const IniFile reread(m_path);
        // Section and key are asked for in another case than they were written in, umlauts
        // included, so folding ASCII letters alone would not find them.
        QCOMPARE(reread.readString(QStringLiteral("GRÖßE"), QStringLiteral("schlÜssel"), QStringLiteral("x")),
            value);
        QVERIFY(reread.valueExists(QStringLiteral("größe"), QStringLiteral("SCHLÜSSEL")));
    }

    void missingFileGivesDefaultsAndIsNotCreated()
    {
        const IniFile ini(m_path);
        QCOMPARE(ini.readString(QStringLiteral("PS"), QStringLiteral("Server"), QStringLiteral("d")),
            QStringLiteral("d"));
        QCOMPARE(ini.readBool(QStringLiteral("Aktualisierung"), QStringLiteral("Drucker1"), true), true);
        QVERIFY(!ini.sectionExists(QStringLiteral("PS")));
        QVERIFY(ini.readSections().isEmpty());
        // Reading must not leave an empty file behind.
        QVERIFY(!QFile::exists(m_path));
    }

    // The expected bytes fix the rules for a write. A changed line stays in its place and keeps
    // the spelling of its key, here Drucker1 although DRUCKER1 was passed, but loses the blanks
    // around the equals sign. A new key goes after the last valid key of its section, so before
    // the broken line. A new section goes to the end after a blank line. New lines take the CRLF
    // the file already uses.
    void writeKeepsOtherLines()
    {
        writeAll(m_path,
            "; Kommentar oben\r\n"
            "[Aktualisierung]\r\n"
            "Uhrzeit=12:00\r\n"
            "; Kommentar im Abschnitt\r\n"
            "Drucker1 = 1\r\n"
            "kaputte Zeile\r\n"
            "\r\n"
            "[PS]\r\n"
            "Server=proxy\r\n");
        IniFile ini(m_path);
        ini.writeBool(QStringLiteral("aktualisierung"), QStringLiteral("DRUCKER1"), false);
        ini.writeBool(QStringLiteral("Aktualisierung"), QStringLiteral("CheckEmails"), true);
        ini.writeString(QStringLiteral("start"), QStringLiteral("LU"), QStringLiteral("anna"));
        QCOMPARE(readAll(m_path),
            QByteArray("; Kommentar oben\r\n"
                       "[Aktualisierung]\r\n"
                       "Uhrzeit=12:00\r\n"
                       "; Kommentar im Abschnitt\r\n"
                       "Drucker1=0\r\n"
                       "CheckEmails=1\r\n"
                       "kaputte Zeile\r\n"
                       "\r\n"
                       "[PS]\r\n"
                       "Server=proxy\r\n"
                       "\r\n"
                       "[start]\r\n"
                       "LU=anna\r\n"));
    }

    // One file with the kinds of line a hand-edited INI may contain. Reading skips what it cannot
    // use and goes on with the next line, without an error.
    void brokenLinesAreSkipped()
    {
        writeAll(m_path,
            "vorher=1\n"
            "[A]\n"
            "ohne Gleichheitszeichen\n"
            "=ohne Schlüssel\n"
            "Gut = ja \n"
            "[kaputt\n"
            "Zweiter=2\n"
            "Gut=doppelt\n"
            "[B]\n");
        const IniFile ini(m_path);
        QCOMPARE(ini.readSections(), (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
        // A broken section line starts no section: the keys after it still belong to [A],
        // and the first of two equal keys counts.
        QCOMPARE(ini.readSection(QStringLiteral("a")),
            (QStringList { QStringLiteral("Gut"), QStringLiteral("Zweiter") }));
        // The blanks around key and value are dropped, and "doppelt" from the later line with the
        // same key is ignored.
        QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("gut")), QStringLiteral("ja"));
        // A key above the first section line belongs to no section, so [A] must not pick it up.
        QVERIFY(!ini.valueExists(QStringLiteral("A"), QStringLiteral("vorher")));
        QVERIFY(ini.sectionExists(QStringLiteral("B")));
        // A section without keys exists all the same: sectionExists() is true while its key list
        // is empty.
        QVERIFY(ini.readSection(QStringLiteral("B")).isEmpty());
    }

    // Names are compared without regard to case but otherwise exactly. A misspelt section is not
    // taken for the similar correct one.
    void similarSectionNamesStayApart()
    {
        writeAll(m_path, "[Aktualiserung]\nISDN=1\n");
        const IniFile ini(m_path);
        QVERIFY(!ini.valueExists(QStringLiteral("Aktualisierung"), QStringLiteral("ISDN")));
        QCOMPARE(ini.readInteger(QStringLiteral("Aktualiserung"), QStringLiteral("ISDN"), 0), 1);
    }

    // The single bytes above 0x7F are not valid UTF-8 here, so the file has to be read as
    // Windows-1252. The euro sign at 0x80 and the quotes at 0x84 and 0x93 tell it from Latin-1,
    // which has control characters there.
    void windows1252File()
    {
        writeAll(m_path, "[Adresse]\r\nName=M\xfcller\r\nBetrag=\x80 5\r\nGru\xdf=\x84Hallo\x93\r\n");
        IniFile ini(m_path);
        QCOMPARE(ini.readString(QStringLiteral("Adresse"), QStringLiteral("Name")), QStringLiteral("Müller"));
        QCOMPARE(ini.readString(QStringLiteral("Adresse"), QStringLiteral("Betrag")), QStringLiteral("€ 5"));
        QCOMPARE(
            ini.readString(QStringLiteral("adresse"), QStringLiteral("GRUß")), QStringLiteral("„Hallo“"));
        // A write stores the whole file as UTF-8 and keeps every old value readable.
        ini.writeString(QStringLiteral("Adresse"), QStringLiteral("Ort"), QStringLiteral("Köln"));
        // The untouched lines are converted as well. A UTF-8 line added to the old bytes would
        // leave a file in two encodings.
        QCOMPARE(readAll(m_path),
            QStringLiteral("[Adresse]\r\nName=Müller\r\nBetrag=€ 5\r\nGruß=„Hallo“\r\nOrt=Köln\r\n")
                .toUtf8());
    }

    // Each row gives the reader to call, the raw text in the file and the expected result. Where
    // the text does not fit the type, the default is expected, never a part of the value.
    void typedReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("expected");
        // These defaults are repeated as literals in typedReads(), so a change here has to be made
        // there too.
        const QVariant intDefault = -7;
        const QDate dateDefault(2016, 1, 1);
        const QDateTime dateTimeDefault(dateDefault, QTime(0, 0));
        QTest::newRow("flag 1") << "bool"
                                << "1" << QVariant(true);
        // The default for flags is true, so this row is the one that shows a stored value winning
        // over it.
        QTest::newRow("flag 0") << "bool"
                                << "0" << QVariant(false);
        QTest::newRow("flag 2 is true") << "bool"
                                        << "2" << QVariant(true);
        QTest::newRow("flag word true") << "bool"
                                        << "True" << QVariant(true);
        QTest::newRow("flag abc gives default") << "bool"
                                                << "abc" << QVariant(true);
        QTest::newRow("flag empty gives default") << "bool"
                                                  << "" << QVariant(true);
        QTest::newRow("integer") << "int"
                                 << "-42" << QVariant(-42);
        // A leading $ marks a hexadecimal number: $1F is 1 * 16 + 15 = 31.
        QTest::newRow("integer hex") << "int"
                                     << "$1F" << QVariant(31);
        QTest::newRow("integer colour") << "int"
                                        << "-16777208" << QVariant(-16777208);
        // The leading 12 must not be taken as the number.
        QTest::newRow("integer with text gives default") << "int"
                                                         << "12abc" << intDefault;
        // The value is larger than 2147483647, the largest 32-bit integer, and must not wrap
        // around.
        QTest::newRow("integer too large gives default") << "int"
                                                         << "99999999999" << intDefault;
        // Comma and point are both accepted as the decimal sign, as the next row shows.
        QTest::newRow("float comma") << "float"
                                     << "1234,5" << QVariant(1234.5);
        QTest::newRow("float point") << "float"
                                     << "0.25" << QVariant(0.25);
        QTest::newRow("float exponent") << "float"
                                        << "1,5E-5" << QVariant(1.5e-5);
        // With a point for the thousands and a comma for the decimals the text is refused as a
        // whole, so the default -1.0 is expected and not 1.234 or 1234.5.
        QTest::newRow("float with thousands gives default") << "float"
                                                            << "1.234,5" << QVariant(-1.0);
        QTest::newRow("date german") << "date"
                                     << "05.03.2024" << QVariant(QDate(2024, 3, 5));
        QTest::newRow("date short day and month") << "date"
                                                  << "5.3.2024" << QVariant(QDate(2024, 3, 5));
        QTest::newRow("date iso") << "date"
                                  << "2024-03-05" << QVariant(QDate(2024, 3, 5));
        // readDate() accepts a text with a time and leaves the time out.
        QTest::newRow("date of a date-time") << "date"
                                             << "05.03.2024 14:07:33" << QVariant(QDate(2024, 3, 5));
        // Has the right form but names no day of the calendar. It must not roll over to 2 March.
        QTest::newRow("date 31 February gives default") << "date"
                                                        << "31.02.2024" << QVariant(dateDefault);
        QTest::newRow("date text gives default") << "date"
                                                 << "gestern" << QVariant(dateDefault);
        QTest::newRow("date-time german")
            << "datetime"
            << "31.12.2024 23:59:59" << QVariant(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
        QTest::newRow("date-time without seconds")
            << "datetime"
            << "31.12.2024 23:59" << QVariant(QDateTime(QDate(2024, 12, 31), QTime(23, 59)));
        // The reverse of the row "date of a date-time": a date without a time is read as midnight
        // of that day.
        QTest::newRow("date-time of midnight without time")
            << "datetime"
            << "01.06.2020" << QVariant(QDateTime(QDate(2020, 6, 1), QTime(0, 0)));
        QTest::newRow("date-time hour 25 gives default") << "datetime"
                                                         << "01.06.2020 25:00" << QVariant(dateTimeDefault);
    }
    void typedReads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);
        // Written as raw text and not through IniFile, since some of these forms are not ones its
        // write methods would produce.
        writeAll(m_path, ("[S]\nk=" + stored + "\n").toUtf8());
        const IniFile ini(m_path);
        const QString s = QStringLiteral("S"), k = QStringLiteral("k");
        // The defaults passed in the branches must equal those in typedReads_data(), or the rows
        // that expect a default fail.
        if (kind == u"bool")
            QCOMPARE(ini.readBool(s, k, true), expected.toBool());
        else if (kind == u"int")
            QCOMPARE(ini.readInteger(s, k, -7), expected.toInt());
        else if (kind == u"float")
            QCOMPARE(ini.readFloat(s, k, -1.0), expected.toDouble());
        else if (kind == u"date")
            QCOMPARE(ini.readDate(s, k, QDate(2016, 1, 1)), expected.toDate());
        else
            QCOMPARE(
                ini.readDateTime(s, k, QDateTime(QDate(2016, 1, 1), QTime(0, 0))), expected.toDateTime());
    }

    // Pins down the stored form of each type: 1 for true, a decimal comma, day.month.year and a
    // time with seconds. Reading accepts more forms than writing produces.
    void typedWrites()
    {
        IniFile ini(m_path);
        const QString s = QStringLiteral("S");
        const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 33));
        ini.writeBool(s, QStringLiteral("flag"), true);
        ini.writeInteger(s, QStringLiteral("int"), -16777208);
        ini.writeFloat(s, QStringLiteral("float"), 1234.5);
        ini.writeDate(s, QStringLiteral("date"), moment.date());
        ini.writeDateTime(s, QStringLiteral("moment"), moment);
        // A file that did not exist gets plain line feeds and starts with its section line,
        // without the blank line put before a section that is added to existing content.
        QCOMPARE(readAll(m_path),
            QByteArray("[S]\nflag=1\nint=-16777208\nfloat=1234,5\ndate=05.03.2024\n"
                       "moment=05.03.2024 14:07:33\n"));
        QCOMPARE(ini.readFloat(s, QStringLiteral("float"), 0), 1234.5);
        QCOMPARE(ini.readDateTime(s, QStringLiteral("moment"), {}), moment);
    }

    // Each row would give a file that reads back differently from what was passed in, so
    // writeString() has to refuse it and not store it changed.
    void unstorableTextIsRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Stored as it is, this would end the line after "eins" and add a second key zwei with the
        // value 2.
        QTest::newRow("line break in value") << "S"
                                             << "k"
                                             << "eins\nzwei=2";
        QTest::newRow("carriage return in value") << "S"
                                                  << "k"
                                                  << "eins\rzwei";
        // Reading splits at the first equals sign, so the key would come back as "a" with the
        // value "b=v".
        QTest::newRow("equals sign in key") << "S"
                                            << "a=b"
                                            << "v";
        QTest::newRow("key that reads as a section") << "S"
                                                     << "[T]"
                                                     << "v";
        // The line would be "=v", which reading skips, as brokenLinesAreSkipped() shows. The value
        // would be lost without notice.
        QTest::newRow("empty key") << "S"
                                   << ""
                                   << "v";
        QTest::newRow("bracket in section") << "S]x"
                                            << "k"
                                            << "v";
        QTest::newRow("blank around section") << " S"
                                              << "k"
                                              << "v";
    }
    void unstorableTextIsRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeAll(m_path, "[S]\nk=alt\n");
        IniFile ini(m_path);
        QVERIFY_THROWS_EXCEPTION(IniError, ini.writeString(section, key, value));
        // The check has to come before the file is touched: the old content must still be there
        // byte for byte.
        QCOMPARE(readAll(m_path), QByteArray("[S]\nk=alt\n"));
    }

    void failedWriteKeepsTheFile()
    {
        // 200 lines of more than 35 bytes make over 7000 bytes, far above the limit of 1024 set
        // below, so writing the file anew must fail partway.
        QByteArray original = "[Gross]\n";
        for (int i = 0; i < 200; ++i)
            original += "Schluessel" + QByteArray::number(i) + "=ein etwas laengerer Wert\n";
        writeAll(m_path, original);
        IniFile ini(m_path);
        try {
            // Ends with the try block, before the handler runs, so the checks that follow work
            // without the limit.
            const kalvero::test::FileSizeLimit diskFull(1024);
            ini.writeString(QStringLiteral("Gross"), QStringLiteral("Neu"), QStringLiteral("x"));
            QFAIL("the write did not fail");
        } catch (const IniError &e) {
            QVERIFY(e.message().contains(m_path));
        }
        QCOMPARE(readAll(m_path), original);
        // No temporary file may be left behind. Hidden files are listed too, since such a file
        // could have a name starting with a dot.
        QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("Aktualisierung.INI") });
        // The object itself must not show the value either, or it would disagree with the file
        // after the failed write.
        QVERIFY(!ini.valueExists(QStringLiteral("Gross"), QStringLiteral("Neu")));
    }

    void unwritableFolderThrows()
    {
        // The folder fehlt does not exist. The write must report this and not create the folder.
        IniFile ini(m_dir + QStringLiteral("/fehlt/x.ini"));
        QVERIFY_THROWS_EXCEPTION(
            IniError, ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    }

    void modeIsKept()
    {
        writeAll(m_path, "[S]\nk=1\n");
        // Read and write for the owner plus read for the group make 0640. A write that replaces
        // the file with a new one would otherwise leave it with the default mode.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        IniFile(m_path).writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
        QCOMPARE(kalvero::test::posixMode(m_path), 0640u);
    }

    // OwnerOnly applies to a file the write creates and to one that already exists with wider
    // rights. The second part starts from 0604 and must end at 0600, so here the old mode is not
    // kept, unlike in modeIsKept().
    void ownerOnlyFilesGetMode0600()
    {
        IniFile fresh(m_path, IniFile::Access::OwnerOnly);
        fresh.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
        QCOMPARE(kalvero::test::posixMode(m_path), 0600u);

        const QString widePath = m_dir + QStringLiteral("/wide.ini");
        writeAll(widePath, "[S]\n");
        QFile::setPermissions(widePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        IniFile(widePath, IniFile::Access::OwnerOnly)
            .writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
        QCOMPARE(kalvero::test::posixMode(widePath), 0600u);
    }

    void objectsOnOneFileSeeEachOther()
    {
        IniFile a(m_path);
        IniFile b(m_path);
        // Read once while there is no file yet, so that b would still answer "leer" afterwards if
        // it kept its first view of the file.
        QCOMPARE(b.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("leer")),
            QStringLiteral("leer"));
        a.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("von a"));
        QCOMPARE(b.readString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("von a"));
        b.writeString(QStringLiteral("S"), QStringLiteral("k2"), QStringLiteral("von b"));
        // a last wrote before b added k2. It has to take in the current file before writing, or k2
        // would be overwritten by its older state.
        a.writeString(QStringLiteral("S"), QStringLiteral("k3"), QStringLiteral("wieder a"));
        QCOMPARE(a.readSection(QStringLiteral("S")),
            (QStringList { QStringLiteral("k"), QStringLiteral("k2"), QStringLiteral("k3") }));
        QCOMPARE(b.readString(QStringLiteral("S"), QStringLiteral("k3")), QStringLiteral("wieder a"));
    }

    // Each thread has its own IniFile on the same path, and its prefix keeps its keys apart from
    // the other's. A write reads the file, changes it and stores it again, so without a lock
    // across these steps one thread would store a state that lacks the other's newest key. All 2 *
    // 40 = 80 keys must be there at the end.
    void concurrentWritersLoseNothing()
    {
        constexpr int perWriter = 40;
        const auto writer = [this](const QString &prefix) {
            IniFile ini(m_path);
            for (int i = 0; i < perWriter; ++i)
                ini.writeInteger(QStringLiteral("S"), prefix + QString::number(i), i);
        };
        std::thread first(writer, QStringLiteral("a"));
        std::thread second(writer, QStringLiteral("b"));
        // Both threads must have ended before the count, and before init() of the next test
        // changes m_path, which they read.
        first.join();
        second.join();
        QCOMPARE(IniFile(m_path).readSection(QStringLiteral("S")).size(), 2 * perWriter);
    }

    // x and X are the same key, and [A] and [a] the same section. Deleting the key must remove
    // both of its lines, as otherwise the second would come to light as the new value. Erasing the
    // section must remove both of its blocks for the same reason.
    void eraseSectionAndDeleteKey()
    {
        writeAll(m_path, "[A]\nx=1\ny=2\nX=3\n[B]\nz=1\n[a]\nw=4\n");
        IniFile ini(m_path);
        ini.deleteKey(QStringLiteral("a"), QStringLiteral("X"));
        // The key w from the second block [a] is not listed: of two sections with the same name
        // the first one counts for reading.
        QCOMPARE(ini.readSection(QStringLiteral("A")), QStringList { QStringLiteral("y") });
        ini.eraseSection(QStringLiteral("A"));
        QCOMPARE(ini.readSections(), QStringList { QStringLiteral("B") });
        QCOMPARE(readAll(m_path), QByteArray("[B]\nz=1\n"));
    }

    // The function that makes the value runs only when the key is missing. The second call uses
    // another object and another spelling of the names and must still find the stored value, so
    // the counter stays at 1.
    void ensureStringMakesTheValueOnce()
    {
        IniFile ini(m_path);
        int made = 0;
        const auto make = [&made] {
            ++made;
            return QStringLiteral("neu");
        };
        QCOMPARE(ini.ensureString(QStringLiteral("S"), QStringLiteral("k"), make), QStringLiteral("neu"));
        QCOMPARE(IniFile(m_path).ensureString(QStringLiteral("s"), QStringLiteral("K"), make),
            QStringLiteral("neu"));
        QCOMPARE(made, 1);
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
