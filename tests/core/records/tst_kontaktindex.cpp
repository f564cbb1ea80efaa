/*
 * Checks the phone index and the birthday register kept beside the contacts, from the plain
 * helpers for numbers, names and dates up to the rows in Telefonnummern and Geburtsdaten. A
 * contact is handed over as a function from column name to value, so no stored contact is needed
 * except for the rebuild of the register, which reads one from stamm. Database tests run once per
 * engine on a new main database and read the outcome back by SQL. Today's date is passed in as an
 * argument, so expected values do not hang on the day of the run.
 */
#include "../hauptdatenbank.h"
#include "../programmfixturen.h"
#include "core/records/geburtstag.h"
#include "core/records/kontaktindex.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

// A contact's values as the register reads them, by column name in any letter case.
Kontaktwert werte(const QVariantMap &kontakt)
{
    // The map is captured by copy, so the function stays valid when it was built from a temporary
    // map, as in the calls with a brace list. A column that the map lacks gives an invalid
    // QVariant, which is how the tests express an unset field.
    return [kontakt](const QString &spalte) {
        for (auto it = kontakt.cbegin(); it != kontakt.cend(); ++it)
            if (it.key().compare(spalte, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
}

// The number has to be given in its index form, digits only: the row for "0211 / 1234" is found as
// 02111234, and a separator left in would match nothing.
QString teilnehmerVon(Connection &db, const QString &nummer)
{
    return db
        .scalar(u"SELECT Teilnehmer FROM Telefonnummern WHERE Telefonnummer = :n"_s, { { u"n"_s, nummer } })
        .toString();
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the ending _data. The
// tests share no members, so each one builds the database or the contact it needs.
class TestKontaktindex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void indexnummer_data()
    {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<QString>("nummer");
        // Blanks, the slash and the hyphen go, and 0211, 12, 34 and 5 join to 021112345.
        QTest::newRow("blanks, slash and hyphen") << u"0211 / 12 34-5"_s << u"021112345"_s;
        // The plus counts only as the sign for 00; the bracketed zero is a digit like the others
        // and stays, so 00, 49, 0, 211 and 1234 make up the result.
        QTest::newRow("leading plus becomes 00") << u"+49 (0)211 1234"_s << u"004902111234"_s;
        // The cut keeps the front of the number, so two numbers that differ only after the 25th
        // digit have the same index form.
        QTest::newRow("30 digits keep the first 25") << QString(30, u'7') << QString(25, u'7');
        QTest::newRow("letters are dropped") << u"0800-FLOWERS 1"_s << u"08001"_s;
        // Text without a digit gives an empty string, and telefonnummern() below relies on such an
        // entry leaving no row.
        QTest::newRow("no digit at all") << u"privat"_s << QString();
    }
    void indexnummer()
    {
        QFETCH(QString, eingabe);
        // The leading :: reaches the free function under test; without it the name would mean this
        // slot.
        QTEST(::indexnummer(eingabe), "nummer");
    }

    void teilnehmer_data()
    {
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("teilnehmer");
        QTest::newRow("surname and first name") << u"Meier"_s << u"Hans"_s << u"Meier, Hans"_s;
        // The surname is trimmed and the comma comes only with a first name, so "Meier " gives
        // "Meier" and not "Meier , ".
        QTest::newRow("no first name, no trailing comma") << u"Meier "_s << QString() << u"Meier"_s;
    }
    void teilnehmer()
    {
        QFETCH(QString, nachname);
        QFETCH(QString, vorname);
        QTEST(::teilnehmer(nachname, vorname), "teilnehmer");
    }

    void geburtstagImJahr_data()
    {
        QTest::addColumn<QDate>("geburt");
        QTest::addColumn<int>("jahr");
        QTest::addColumn<QDate>("geburtstag");
        QTest::newRow("29 Feb in a leap year") << QDate(2000, 2, 29) << 2024 << QDate(2024, 2, 29);
        // A common year has no 29 February, so the birthday moves on to 1 March and not back to 28
        // February.
        QTest::newRow("29 Feb in a common year") << QDate(2000, 2, 29) << 2025 << QDate(2025, 3, 1);
        // Born in a common year and asked for a leap year: the extra day must not shift the date.
        QTest::newRow("28 Feb") << QDate(2001, 2, 28) << 2024 << QDate(2024, 2, 28);
        QTest::newRow("1 Mar") << QDate(2001, 3, 1) << 2025 << QDate(2025, 3, 1);
    }
    void geburtstagImJahr()
    {
        QFETCH(QDate, geburt);
        QFETCH(int, jahr);
        QTEST(::geburtstagImJahr(geburt, jahr), "geburtstag");
    }

    // Who gets a row: the contact and the partner while alive, the children always; the next
    // birthday is today's while it is today and next year's from the day after.
    void geburtstagszeilen_data()
    {
        QTest::addColumn<QVariantMap>("kontakt");
        QTest::addColumn<QStringList>("vornamen");
        QTest::addColumn<QList<QDate>>("naechste");
        QTest::addColumn<QList<int>>("alter");
        // Kind2 is missing between Kind1 and Kind3: an empty place gives no row and does not end
        // the search for further children. The children carry no surname of their own, yet their
        // rows are expected under the contact's.
        const QVariantMap familie { { u"Nachname"_s, u"Meier"_s }, { u"Vorname"_s, u"Hans"_s },
            { u"Geburtsdatum"_s, mitternacht(1960, 6, 15) }, { u"verstorben"_s, true },
            { u"NachnameLebenspartner"_s, u"Meier"_s }, { u"VornameLebenspartner"_s, u"Eva"_s },
            { u"GebDatLebenspartner"_s, mitternacht(1962, 6, 14) }, { u"Kind1"_s, u"Max"_s },
            { u"GebDatKind1"_s, mitternacht(1990, 1, 1) }, { u"Kind3"_s, u"Lea"_s },
            { u"GebDatKind3"_s, mitternacht(1992, 12, 31) } };
        // Seen from 15 June 2025, Eva's birthday was yesterday, so her next is 14 June 2026 and
        // she turns 2026 - 1962 = 64. Lea's 31 December is still ahead in 2025, which gives 33.
        // The age is thus the one reached on the next birthday, not today's.
        QTest::newRow("deceased contact, living partner, two children")
            << familie << QStringList { u"Eva"_s, u"Max"_s, u"Lea"_s }
            << QList<QDate> { QDate(2026, 6, 14), QDate(2026, 1, 1), QDate(2025, 12, 31) }
            << QList<int> { 64, 36, 33 };
        QVariantMap lebend = familie;
        // Inserting a map replaces the values of keys already there and leaves the others, so only
        // the two flags change. Hans is born on 15 June and now gets a row with today's date and
        // 2025 - 1960 = 65.
        lebend.insert({ { u"verstorben"_s, false }, { u"verstorbenLebenspartner"_s, true } });
        QTest::newRow("birthday today, deceased partner")
            << lebend << QStringList { u"Hans"_s, u"Max"_s, u"Lea"_s }
            << QList<QDate> { QDate(2025, 6, 15), QDate(2026, 1, 1), QDate(2025, 12, 31) }
            << QList<int> { 65, 36, 33 };
    }
    void geburtstagszeilen()
    {
        QFETCH(QVariantMap, kontakt);
        QFETCH(QStringList, vornamen);
        QFETCH(QList<QDate>, naechste);
        QFETCH(QList<int>, alter);
        // The rows are compared as lists, so their order is checked too: contact, partner, then
        // the children by number.
        const QList<Geburtstagszeile> zeilen = ::geburtstagszeilen(werte(kontakt), QDate(2025, 6, 15));
        QStringList gefundeneVornamen;
        QList<QDate> gefundeneTage;
        QList<int> gefundenesAlter;
        for (const Geburtstagszeile &zeile : zeilen) {
            QCOMPARE(zeile.nachname, u"Meier"_s);
            gefundeneVornamen << zeile.vorname;
            gefundeneTage << zeile.gebDatLfd;
            gefundenesAlter << zeile.alter;
        }
        QCOMPARE(gefundeneVornamen, vornamen);
        QCOMPARE(gefundeneTage, naechste);
        QCOMPARE(gefundenesAlter, alter);
    }

    // Numbers that differ only in their separators share one row, the later save wins, and
    // an APID is written only when given.
    void telefonnummern_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void telefonnummern()
    {
        // Supplies the flag postgres that the lines below use to pick the engine.
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // The fields are number, customer number, first name, surname and APID. "Fax" has no digit
        // and drops out, the other two both become 02111234, so one number is reported and the
        // last entry, Eva, holds it.
        QCOMPARE(telefonnummernRegistrieren(*db,
                     { { u"0211 / 1234"_s, u"1"_s, u"Hans"_s, u"Meier"_s, {} },
                         { u"Fax"_s, u"1"_s, u"Hans"_s, u"Meier"_s, {} },
                         { u"0211-1234"_s, u"1"_s, u"Eva"_s, u"Meier"_s, {} } }),
            1);
        QCOMPARE(teilnehmerVon(*db, u"02111234"_s), u"Meier, Eva"_s);
        // A later call for another customer takes the row over as a whole: the name and the
        // customer number both change, and no second row appears.
        telefonnummernRegistrieren(*db, { { u"0211 12 34"_s, u"2"_s, {}, u"Schulz"_s, {} } });
        QCOMPARE(teilnehmerVon(*db, u"02111234"_s), u"Schulz"_s);
        QCOMPARE(db->scalar(u"SELECT Kundennummer FROM Telefonnummern"_s).toString(), u"2"_s);
        // An APID that was not given leaves the column NULL, not an empty string.
        QVERIFY(db->scalar(u"SELECT APID FROM Telefonnummern"_s).isNull());

        const QString apid = u"{0E0C5B4A-1F6A-4C2B-9B9B-1B2C3D4E5F60}"_s;
        // The 30 nines are cut to 25 on writing, so the lookup below has to ask for 25.
        telefonnummernRegistrieren(*db, { { QString(30, u'9'), u"3"_s, u"Ida"_s, u"Kern"_s, apid } });
        QCOMPARE(db->scalar(u"SELECT APID FROM Telefonnummern WHERE Kundennummer = '3'"_s).toString(), apid);
        QCOMPARE(teilnehmerVon(*db, QString(25, u'9')), u"Kern, Ida"_s);
    }

    // Saves kept in the buffer of a run and written together leave the same phone-index and
    // birthday rows as the same saves written one by one: a number that moves to a later contact,
    // a contact saved twice, and more rows than one statement takes.
    void pufferWieEinzeln_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void pufferWieEinzeln()
    {
        KALVERO_ENGINE_ROW();
        const QDate heute(2026, 12, 18);
        QList<QVariantMap> speicherungen;
        // Day and month are built with remainders that stay within 1 to 28 and 1 to 12, so each
        // date exists: i = 30 gives 3 July 1980. The numbers of the 30 contacts are all different;
        // the fax numbers begin with an extra 9 and so stay apart from the private ones. Partner
        // and child have a date but no name, and the date alone is enough for a row.
        for (int i = 1; i <= 30; ++i)
            speicherungen.append({ { u"Referenz"_s, i }, { u"Nachname"_s, u"Kunde %1"_s.arg(i) },
                { u"Vorname"_s, u"Eva"_s }, { u"Geburtsdatum"_s, mitternacht(1950 + i, 1 + i % 12, 1 + i % 28) },
                { u"GebDatLebenspartner"_s, mitternacht(1960, 3, i % 28 + 1) },
                { u"GebDatKind1"_s, mitternacht(2000, 1, i % 28 + 1) }, { u"TelefonPrivat"_s, u"0221 %1"_s.arg(i) },
                { u"TelefonMobil"_s, u"0170 %1"_s.arg(i) }, { u"Telefax"_s, u"0221 9%1"_s.arg(i) },
                { u"TelefonMobilLebenspartner"_s, u"0171 %1"_s.arg(i) }, { u"Kundennummer"_s, u"K-%1"_s.arg(i) } });
        // Contact 31 takes contact 2's private number; contact 5 is saved again, without its partner.
        speicherungen.append({ { u"Referenz"_s, 31 }, { u"Nachname"_s, u"Neu"_s }, { u"TelefonPrivat"_s, u"0221 2"_s },
            { u"Geburtsdatum"_s, mitternacht(1970, 7, 7) } });
        // The list counts from 0, so at(4) is contact 5. It is copied before it is changed, which
        // leaves its first save in the list; the second save must then take away the partner's row
        // that the first one produced.
        QVariantMap wieder = speicherungen.at(4);
        wieder.remove(u"GebDatLebenspartner"_s);
        wieder.insert(u"Nachname"_s, u"Umbenannt"_s);
        speicherungen.append(wieder);

        // Turns both tables into lines of text in a fixed order, so that two databases can be
        // compared. GEBGUID is not among the columns, so a row may carry a different id in each
        // database. Alter is quoted because it is an SQL keyword.
        const auto stand = [](Connection &db) {
            QStringList zeilen;
            for (const QString &sql :
                { u"SELECT Telefonnummer, Kundennummer, Teilnehmer FROM Telefonnummern ORDER BY Telefonnummer"_s,
                    u"SELECT Referenz, Nachname, Vorname, Geburtsdatum, GebDatlfd, %1, Kundennummer, Telefon,"
                    " MobilTelefon, GebKal, TerminArt FROM Geburtsdaten ORDER BY Referenz, Vorname, Geburtsdatum"_s
                        .arg(db.quoteIdentifier(u"Alter"_s)) }) {
                QSqlQuery q = db.exec(sql);
                while (q.next()) {
                    QStringList werte;
                    for (int i = 0; i < q.record().count(); ++i)
                        werte << q.value(i).toString();
                    zeilen << werte.join(u'|');
                }
            }
            return zeilen;
        };
        // Both databases are open at the same time in this test, so each gets its own name.
        auto einzeln = neueHauptdatenbank(postgres, u"puffer_einzeln"_s);
        for (const QVariantMap &kontakt : std::as_const(speicherungen)) {
            telefonnummernRegistrieren(*einzeln, kontakttelefone(werte(kontakt)));
            geburtstageSchreiben(*einzeln, werte(kontakt), heute);
        }
        auto gepuffert = neueHauptdatenbank(postgres, u"puffer_gepuffert"_s);
        Kontaktindexpuffer puffer;
        for (const QVariantMap &kontakt : std::as_const(speicherungen)) {
            // The buffer is fed in the order of the saves, because for a shared number or a
            // contact saved twice the later entry has to win.
            puffer.telefoneMerken(kontakttelefone(werte(kontakt)));
            puffer.geburtstageMerken(*gepuffert, werte(kontakt), heute, nullptr);
        }
        // Nothing may reach the tables before schreiben(); code that reads them in the middle of a
        // run does not see the buffered saves.
        QCOMPARE(stand(*gepuffert).size(), 0);
        puffer.schreiben(*gepuffert);
        const QStringList erwartet = stand(*einzeln);
        // Contact 31 takes over an existing number and adds none, so 30 * 4 = 120 stay. It adds
        // one birthday while contact 5 loses its partner's, so 30 * 3 = 90 stay as well. Checking
        // the count first keeps two equally empty results from passing as equal.
        QCOMPARE(erwartet.size(), 120 + 90); // four numbers and three birthdays each, less the partner's
        QCOMPARE(stand(*gepuffert), erwartet);
        // Written once: a second write adds nothing.
        puffer.schreiben(*gepuffert);
        QCOMPARE(stand(*gepuffert), erwartet);
    }

    // The register rebuilt from a stored contact row, and removed with the delete flag.
    void registerAusStamm_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void registerAusStamm()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // The row goes in by plain SQL, so the register has to fetch everything from stamm by the
        // key. The phone literal is split over two string parts and reads '0211 1'.
        db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, Geburtsdatum, verstorben, Kundennummer, GebKal,"
            " TelefonPrivat, GebDatKind2, Kind2) VALUES (7, 'Meier', 'Hans', :geb, FALSE, 'K-7', TRUE, '0211 "
            "1',"
            " :kind, 'Max')"_s,
            { { u"geb"_s, mitternacht(1960, 6, 14) }, { u"kind"_s, mitternacht(2000, 2, 29) } });
        // The call is made twice because a rebuild must replace the contact's rows: the checks
        // below expect exactly two, Hans and Max.
        geburtstageRegistrieren(*db, u"7"_s, false, QDate(2025, 6, 15));
        geburtstageRegistrieren(*db, u"7"_s, false, QDate(2025, 6, 15));
        QSqlQuery zeilen = db->exec(
            u"SELECT Vorname, GebDatlfd, %1, Kundennummer, Telefon, TerminArt, GEBGUID"
            " FROM Geburtsdaten WHERE Referenz = 7 ORDER BY Vorname"_s.arg(db->quoteIdentifier(u"Alter"_s)));
        QVERIFY(zeilen.next());
        QCOMPARE(zeilen.value(0).toString(), u"Hans"_s);
        // 14 June was yesterday on the given day, so the next birthday lies in 2026. fromDb brings
        // the raw value of either engine into the same form before the comparison.
        QCOMPARE(kalvero::db::fromDb(zeilen.value(1), kalvero::db::ColumnType::DateTime),
            QVariant(mitternacht(2026, 6, 14)));
        QCOMPARE(zeilen.value(2).toInt(), 66);
        QCOMPARE(zeilen.value(3).toString(), u"K-7"_s);
        QCOMPARE(zeilen.value(4).toString(), u"0211 1"_s);
        QCOMPARE(zeilen.value(5).toInt(), terminartGeburtstag);
        // A GUID in braces has 38 characters: 32 digits, 4 hyphens and 2 braces.
        QCOMPARE(zeilen.value(6).toString().size(), 38);
        QVERIFY(zeilen.next());
        QCOMPARE(zeilen.value(0).toString(), u"Max"_s);
        // Max was born on 29 February; 2026 is a common year, so the register has 1 March.
        QCOMPARE(kalvero::db::fromDb(zeilen.value(1), kalvero::db::ColumnType::DateTime),
            QVariant(mitternacht(2026, 3, 1)));
        QVERIFY(!zeilen.next());

        geburtstageRegistrieren(*db, u"7"_s, true, QDate(2025, 6, 15));
        // Contact 7 is the only one in this database, so the count needs no condition.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM Geburtsdaten"_s).toInt(), 0);
    }

    // The register of a save and the connect's upkeep put a birthday on the same day, for
    // 28 February, 29 February and 1 March in leap and common years.
    void registerUndVerbindenEinig_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDate>("heute");
        // The days are spread so that the next end of February falls in leap and common years:
        // from January 2024 it is in 2024, from January 2025 in 2025, from March 2023 in 2024 and
        // from April 2027 in 2028.
        for (const bool postgres : { false, true })
            for (const QDate &heute :
                { QDate(2024, 1, 10), QDate(2025, 1, 10), QDate(2023, 3, 5), QDate(2027, 4, 1) })
                QTest::addRow(
                    "%s %s", postgres ? "postgres" : "sqlite", qPrintable(heute.toString(Qt::ISODate)))
                    << postgres << heute;
    }
    void registerUndVerbindenEinig()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDate, heute);
        auto db = neueHauptdatenbank(postgres);
        const QList<QDateTime> geburtstage { mitternacht(1980, 2, 28), mitternacht(1980, 2, 29),
            mitternacht(1980, 3, 1), mitternacht(1983, 2, 28), mitternacht(1983, 3, 1) };
        for (int i = 0; i < geburtstage.size(); ++i)
            geburtstageSchreiben(*db,
                werte({ { u"Referenz"_s, i + 1 }, { u"Nachname"_s, u"K%1"_s.arg(i) },
                    { u"Geburtsdatum"_s, geburtstage.at(i) } }),
                heute);
        // Reads the table anew on each call, so the same function gives the state before and after
        // the upkeep.
        const auto stand = [&] {
            QStringList zeilen;
            QSqlQuery q
                = db->exec(u"SELECT Referenz, GebDatlfd, %1 FROM Geburtsdaten ORDER BY Referenz"_s.arg(
                    db->quoteIdentifier(u"Alter"_s)));
            while (q.next())
                zeilen << u"%1 %2 %3"_s.arg(q.value(0).toInt())
                              .arg(kalvero::db::fromDb(q.value(1), kalvero::db::ColumnType::DateTime)
                                       .toDate()
                                       .toString(Qt::ISODate))
                              .arg(q.value(2).toInt());
            return zeilen;
        };
        const QStringList beimSpeichern = stand();
        QCOMPARE(beimSpeichern.size(), geburtstage.size());
        // Run for the same day as the saves, the upkeep has nothing to move; a changed line means
        // that the two reckon a birthday or an age differently.
        naechsteGeburtstage(*db, heute);
        QCOMPARE(stand(), beimSpeichern);
    }

    // The birthday rows show the staff member as the staff row has them now, and a staff member
    // without colour as white, whatever the contact row still carries.
    void geburtstageMitBetreuer_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QVariant>("personalnummer");
        QTest::addColumn<QVariant>("kontaktfarbe");
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<qint64>("farbe");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: staff row with colour", engine)
                << postgres << QVariant(7) << QVariant(0) << u"Kaya"_s << qint64(255);
            // Colour 0 in the staff row counts as no colour. The row becomes white, 16777215, and
            // the contact's own 255 is not used in its place.
            QTest::addRow("%s: staff row without colour", engine)
                << postgres << QVariant(8) << QVariant(255) << u"Brandt"_s << qint64(16777215);
            // Number 9 has no staff row, so the name comes from the contact, while its colour 0
            // still turns into white.
            QTest::addRow("%s: no staff row, no colour", engine)
                << postgres << QVariant(9) << QVariant(0) << u"alt"_s << qint64(16777215);
            QTest::addRow("%s: no staff member, colour unset", engine)
                << postgres << QVariant() << QVariant() << u"alt"_s << qint64(16777215);
        }
    }
    void geburtstageMitBetreuer()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QVariant, personalnummer);
        QFETCH(QVariant, kontaktfarbe);
        auto db = neueHauptdatenbank(postgres);
        // The staff rows have to be there before the contact is written, since their name and
        // colour go into the birthday row at that moment.
        db->exec(u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) VALUES"
                 " (7, 'Kaya', 'Ina', 255), (8, 'Brandt', 'Ole', 0)"_s);
        geburtstageSchreiben(*db,
            werte({ { u"Referenz"_s, 1 }, { u"Nachname"_s, u"Roth"_s },
                { u"Geburtsdatum"_s, mitternacht(1980, 5, 1) }, { u"Personalnummer"_s, personalnummer },
                { u"PNachname"_s, u"alt"_s }, { u"PFarbe"_s, kontaktfarbe } }),
            QDate(2026, 3, 10));
        QSqlQuery zeile = db->exec(u"SELECT PNachname, PFarbe FROM Geburtsdaten WHERE Referenz = 1"_s);
        QVERIFY(zeile.next());
        QTEST(zeile.value(0).toString(), "nachname");
        // QTEST needs the same type as the column of the data table, hence toLongLong for qint64.
        QTEST(zeile.value(1).toLongLong(), "farbe");
    }

    // The connect writes only the rows whose next birthday or age moved since they were saved,
    // so that a connect on an ordinary day writes nothing; a second run on the same day none.
    void naechsteGeburtstageNurGeaendert_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDate>("heute");
        QTest::addColumn<int>("geschrieben");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: the day of saving: none", engine) << postgres << QDate(2026, 3, 10) << 0;
            // By 13 March the 11th has passed for the first contact and for the row without birth
            // date; 1 July and 31 December are still ahead.
            QTest::addRow("%s: a birthday passed: its row and the row without birth date", engine)
                << postgres << QDate(2026, 3, 13) << 2;
            // On 5 January 2027 all four stored dates lie in 2026 and have passed, so all four
            // rows move.
            QTest::addRow("%s: a new year: every row", engine) << postgres << QDate(2027, 1, 5) << 4;
        }
    }
    void naechsteGeburtstageNurGeaendert()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDate, heute);
        QFETCH(int, geschrieben);
        auto db = neueHauptdatenbank(postgres);
        const QList<QDateTime> geburtstage { mitternacht(1980, 3, 11), mitternacht(1975, 7, 1),
            mitternacht(1990, 12, 31) };
        for (int i = 0; i < geburtstage.size(); ++i)
            geburtstageSchreiben(*db,
                werte({ { u"Referenz"_s, i + 1 }, { u"Nachname"_s, u"K%1"_s.arg(i) },
                    { u"Geburtsdatum"_s, geburtstage.at(i) } }),
                QDate(2026, 3, 10));
        // A row without a birth date keeps its next birthday until that has passed.
        db->exec(
            u"INSERT INTO Geburtsdaten (GEBGUID, Referenz, Nachname, GebDatLfd) VALUES (:id, 9, 'Ohne', :lfd)"_s,
            { { u"id"_s, u"{00000000-0000-4000-8000-000000000009}"_s },
                { u"lfd"_s, mitternacht(2026, 3, 11) } });
        // The counter is set up after the rows above are in, so it sees only what the upkeep
        // writes.
        schreibzaehlerAnlegen(*db, { u"Geburtsdaten"_s });
        naechsteGeburtstage(*db, heute);
        QCOMPARE(geschriebeneZeilen(*db), geschrieben);
        naechsteGeburtstage(*db, heute);
        // The counter runs on over both calls, so an unchanged total means that the second one
        // wrote nothing.
        QCOMPARE(geschriebeneZeilen(*db), geschrieben);
    }
};

// Runs on a core application without a display. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestKontaktindex)
#include "tst_kontaktindex.moc"
