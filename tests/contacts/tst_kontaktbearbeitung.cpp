/*
 * Checks the rules behind editing a contact, from address block and salutation to follow-ups,
 * lookup choices, key figures and contracts. The database tests build a Regelumgebung, which sets
 * up a new main database and the global DM2, shows contact 7 and takes the module down again when
 * the test function ends; they work through the datasets and mostly read the result back by SQL.
 * The other tests call the rule functions with plain values. A slot ending in _data supplies the
 * rows, and the slot of the same name without that ending runs once per row.
 */
#include "../core/hauptdatenbank.h"
#include "contacts/adressebild.h"
#include "contacts/kontaktbearbeitung.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/records/terminregeln.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

namespace {

// A main database of the engine with the data module on it and one contact (key 7) shown.
class Regelumgebung
{
public:
    // The order matters: DM2 must point to the module before zeigen() runs, because that goes
    // through the global, and the contact must be in the table before it is shown. pw() is global
    // too and is set back to default values, so nothing an earlier test set carries over.
    explicit Regelumgebung(bool postgres)
    {
        db = neueHauptdatenbank(postgres);
        pw() = Programmwerte {};
        m_dm = std::make_unique<TDM2>();
        DM2 = m_dm.get();
        m_dm->setzeHauptverbindung(db);
        db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer) VALUES (7, 'Meier', 'Jan', 'K7')"_s);
        zeigen(7);
    }

    // DM2 is cleared before the module it points to is deleted, so that it does not dangle.
    // Resetting the clock undoes a setFixed() of the test, which would otherwise hold for the
    // tests that follow.
    ~Regelumgebung()
    {
        DM2 = nullptr;
        m_dm.reset();
        kalvero::Clock::reset();
    }

    // Points stamm and its four detail tables at one contact by giving each a statement with the
    // key as parameter.
    void zeigen(double referenz)
    {
        auto *stamm = DM2->tablestamm;
        stamm->close();
        stamm->setSql(u"SELECT * FROM stamm WHERE Referenz = :Referenz"_s);
        stamm->setParam(u"Referenz"_s, referenz);
        stamm->open();
        for (auto *liste :
            { DM2->tablewiedervorlagen, DM2->tablegespr, DM2->tableleistungen, DM2->tableabschl }) {
            liste->close();
            // Everything from the first " WHERE" on is cut before the new condition is added, so a
            // second call replaces the old condition instead of adding another: "SELECT * FROM x
            // WHERE a = 1" becomes "SELECT * FROM x WHERE Referenz = :Referenz".
            liste->setSql(liste->sql().section(u" WHERE"_s, 0, 0) + u" WHERE Referenz = :Referenz"_s);
            liste->setParam(u"Referenz"_s, referenz);
            liste->open();
        }
    }

    kalvero::db::Dataset &stamm() const
    {
        return *DM2->tablestamm;
    }

    void setzen(const QVariantMap &werte)
    {
        stamm().edit();
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            stamm().setValue(it.key(), it.value());
        stamm().post();
    }

    std::shared_ptr<kalvero::db::Connection> db;
    RecordingMessageSink meldungen;

private:
    // Takes meldungen at construction, so it must stay declared after it; on destruction the order
    // is reversed and this member goes before meldungen.
    ScopedMessageSink m_aktiv { meldungen };
    std::unique_ptr<TDM2> m_dm;
};

QDateTime mitternachtAm(int jahr, int monat, int t)
{
    return QDateTime(QDate(jahr, monat, t), QTime(0, 0));
}

} // namespace

// Several slots, such as adressebilden, vertragDuplizieren and wiedervorlageEintragen, have the
// name of the free function they test. Inside the class the slot hides the function, hence the
// leading :: in those calls.
class TestKontaktbearbeitung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // ---- Address block, on both engines through the contact row ----------------------------

    void adressebilden_data()
    {
        // The engine column is added by hand, since KALVERO_ENGINE_ROWS would add rows without the
        // other two columns. Its name must stay "postgres", because KALVERO_ENGINE_ROW fetches it.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QVariantMap>("felder");
        QTest::addColumn<QString>("block");
        const QVariantMap deutsch { { u"Anrede"_s, u"Frau"_s }, { u"Titel"_s, u"D"_s },
            { u"Vorname"_s, u"A"_s }, { u"Nachname"_s, u"Özdemir"_s },
            { u"StrasseHausNr"_s, u"Hauptstr. 1"_s }, { u"PLZ"_s, u"40210"_s }, { u"Ort"_s, u"Düsseldorf"_s },
            { u"Laenderkuerzel"_s, u"DE"_s } };
        QVariantMap oesterreich = deutsch;
        // insert() with a map overwrites keys that are present, so this row keeps Anrede, Nachname
        // and StrasseHausNr from the German one. The one-letter Namenzeile2 "c" does get its line,
        // unlike a one-letter title or first name.
        oesterreich.insert({ { u"Titel"_s, u"Dr."_s }, { u"Vorname"_s, u"Anna"_s }, { u"Ort"_s, u"Wien"_s },
            { u"PLZ"_s, u"1010"_s }, { u"Laenderkuerzel"_s, u"AT"_s }, { u"Land"_s, u"Österreich"_s },
            { u"Namenzeile2"_s, u"c"_s } });
        QVariantMap ohneStrasse = deutsch;
        ohneStrasse.insert(u"StrasseHausNr"_s, QString());
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            // Titel "D" and Vorname "A" are dropped as single characters, so the name line is just
            // "Özdemir". Without a country line the block ends with the break after the place.
            QTest::addRow("%s: one-character title and first name are left out", e)
                << postgres << deutsch << u"Frau\r\nÖzdemir\r\nHauptstr. 1\r\n40210 Düsseldorf\r\n"_s;
            QTest::addRow("%s: AT upper-cases place and country, no final break", e)
                << postgres << oesterreich
                << u"Frau\r\nDr. Anna Özdemir\r\nc\r\nHauptstr. 1\r\n1010 WIEN\r\nÖSTERREICH"_s;
            QTest::addRow("%s: empty street keeps its line", e)
                << postgres << ohneStrasse << u"Frau\r\nÖzdemir\r\n\r\n40210 Düsseldorf\r\n"_s;
        }
    }

    void adressebilden()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QVariantMap, felder);
        QFETCH(QString, block);
        Regelumgebung d(postgres);
        // The function works on the row while it is being edited; the block is read from the table
        // only after post().
        d.stamm().edit();
        for (auto it = felder.cbegin(); it != felder.cend(); ++it)
            d.stamm().setValue(it.key(), it.value());
        ::adressebilden(d.stamm());
        d.stamm().post();
        QCOMPARE(d.db->scalar(u"SELECT Adressebild FROM stamm WHERE Referenz = 7"_s).toString(), block);
    }

    // ---- Letter salutation -------------------------------------------------------------------

    void salutation_data()
    {
        QTest::addColumn<QString>("anrede");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("anredePartner");
        QTest::addColumn<QString>("titelPartner");
        QTest::addColumn<QString>("bisher");
        QTest::addColumn<QString>("einfach");
        QTest::addColumn<QString>("mitPartner");
        // The lady goes to the front only when the contact is not Frau herself. The second
        // salutation continues the sentence after a comma and a line break, hence its small
        // "sehr".
        QTest::newRow("Herrn with title, partner Frau: the lady first")
            << u"Herrn"_s << u"Dr."_s << u"Frau"_s << QString() << QString()
            << u"Sehr geehrter Herr Dr. Meier, "_s
            << u"Sehr geehrte Frau Schulz, \r\nsehr geehrter Herr Dr. Meier, "_s;
        QTest::newRow("Frau and partner Frau: the contact first")
            << u"Frau"_s << QString() << u"Frau"_s << u"Prof."_s << QString()
            << u"Sehr geehrte Frau Meier, "_s
            << u"Sehr geehrte Frau Meier, \r\nsehr geehrte Frau Prof. Schulz, "_s;
        QTest::newRow("Frau and partner Herrn")
            << u"Frau"_s << u"D"_s << u"Herrn"_s << QString() << QString() << u"Sehr geehrte Frau Meier, "_s
            << u"Sehr geehrte Frau Meier, \r\nsehr geehrter Herr Schulz, "_s;
        // With an empty partner salutation just the surname is appended: "Liebe " becomes "Liebe
        // Dr. Meier, " and with the partner "Liebe Dr. Meier, Schulz, ".
        QTest::newRow("Familie appends to the present text")
            << u"Familie"_s << u"Dr."_s << QString() << QString() << u"Liebe "_s << u"Liebe Dr. Meier, "_s
            << u"Liebe Dr. Meier, Schulz, "_s;
        QTest::newRow("Firma replaces everything")
            << u"Firma"_s << u"Dr."_s << u"Herrn"_s << QString() << u"alt"_s
            << u"Sehr geehrte Damen und Herren,"_s
            << u"Sehr geehrte Damen und Herren,\r\nsehr geehrter Herr Schulz, "_s;
        QTest::newRow("Herrn and partner Herrn")
            << u"Herrn"_s << QString() << u"Herrn"_s << u"Dr."_s << QString()
            << u"Sehr geehrter Herr Meier, "_s
            << u"Sehr geehrter Herr Meier, \r\nsehr geehrter Herr Dr. Schulz, "_s;
        QTest::newRow("Familie and partner Frau: no salutation for the contact")
            << u"Familie"_s << QString() << u"Frau"_s << QString() << QString() << u"Meier, "_s
            << u"Sehr geehrte Frau Schulz, \r\nMeier, "_s;
    }

    void salutation()
    {
        QFETCH(QString, anrede);
        QFETCH(QString, titel);
        QFETCH(QString, anredePartner);
        QFETCH(QString, titelPartner);
        QFETCH(QString, bisher);
        QFETCH(QString, einfach);
        QFETCH(QString, mitPartner);
        Anredefelder f { anrede, titel, u"Meier"_s, anredePartner, titelPartner, u"Schulz"_s, bisher };
        QCOMPARE(briefanrede(f), einfach);
        QCOMPARE(briefanredeMitPartner(f), mitPartner);
        // Clicking again, or the other button after one, never makes the text grow.
        for (int klick = 0; klick < 3; ++klick) {
            // Each result goes back in as the present text, so briefanrede() has to cope with its
            // own output: from "Liebe Dr. Meier, " it must give the same again, not "Liebe Dr.
            // Meier, Dr. Meier, ".
            f.bisher = briefanrede(f);
            QCOMPARE(f.bisher, einfach);
        }
        for (int klick = 0; klick < 3; ++klick) {
            f.bisher = briefanredeMitPartner(f);
            QCOMPARE(f.bisher, mitPartner);
        }
        // Back from the partner form to the single one: the partner's part has to disappear again,
        // such as the "Schulz, " behind "Liebe Dr. Meier, ".
        f.bisher = briefanrede(f);
        QCOMPARE(f.bisher, einfach);
    }

    // ---- Follow-ups from dates -----------------------------------------------------------------

    void wiedervorlageTermine_data()
    {
        QTest::addColumn<int>("anlass");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("quelle");
        QTest::addColumn<QDate>("heute");
        QTest::addColumn<QDate>("beginn"); // null: no follow-up
        QTest::addColumn<QString>("notiz");
        using A = Wiedervorlageanlass;
        const QDate heute(2026, 12, 17);
        // 25 years after 29.02.2000 there is no such day, so the wedding day becomes 28.02.2025,
        // and the follow-up starts 10 days earlier, on 18.02. The rows for 50 and 60 years use the
        // same 10 days. This start lies long before heute and is still proposed.
        QTest::newRow("silver wedding from 29 February falls back to 28 February")
            << int(A::Silberhochzeit) << 0 << QDate(2000, 2, 29) << heute << QDate(2025, 2, 18)
            << u"Meier Jan WV w/Silberne Hochzeit 28.02.2025"_s;
        QTest::newRow("golden wedding")
            << int(A::Goldhochzeit) << 0 << QDate(1980, 6, 14) << heute << QDate(2030, 6, 4)
            << u"Meier Jan WV w/Goldene Hochzeit 14.06.2030"_s;
        QTest::newRow("diamond wedding")
            << int(A::Diamanthochzeit) << 0 << QDate(1970, 1, 31) << heute << QDate(2030, 1, 21)
            << u"Meier Jan WV w/Diamantene Hochzeit 31.01.2030"_s;
        // 5840 days are 16 times 365. The follow-up starts at birth plus 5560 days, 280 days
        // before that limit. At an age of 5839 days the start is already 279 days past and still
        // given; at 5840 there is none.
        const QDate geburt(2011, 1, 1);
        QTest::newRow("child at 5839 days gets one")
            << int(A::Kind) << 2 << geburt << geburt.addDays(5839) << geburt.addDays(5560)
            << u"Lena WV w/Wohnungsbauprämie, wird bald 16 Jahre"_s;
        QTest::newRow("child at 5840 days gets none")
            << int(A::Kind) << 2 << geburt << geburt.addDays(5840) << QDate() << QString();
        QTest::newRow("child of 10") << int(A::Kind) << 2 << QDate(2016, 12, 17) << heute
                                     << QDate(2016, 12, 17).addDays(5560)
                                     << u"Lena WV w/Wohnungsbauprämie, wird bald 16 Jahre"_s;
        // Counted in days, not months: 28 days back from 01.03.2027 is 01.02., two more give
        // 30.01.
        QTest::newRow("legitimation minus 30 days")
            << int(A::LegiAblauf) << 0 << QDate(2027, 3, 1) << heute << QDate(2027, 1, 30)
            << u"Meier Jan WV w/Ablauf Legitimationspapier"_s;
        QTest::newRow("partner legitimation names the partner")
            << int(A::LegiAblaufPartner) << 0 << QDate(2027, 3, 1) << heute << QDate(2027, 1, 30)
            << u"Schulz Eva WV w/Ablauf Legitimationspapier Partner"_s;
        QTest::newRow("WPHG minus 30 days")
            << int(A::WphgAblauf) << 0 << QDate(2027, 1, 10) << heute << QDate(2026, 12, 11)
            << u"Meier Jan WV w/Ablauf WPHG/Kapitalanlagecheck"_s;
        QTest::newRow("NV certificate minus 60 days")
            << int(A::NvAblauf) << 0 << QDate(2027, 3, 1) << heute << QDate(2026, 12, 31)
            << u"Meier Jan WV w/Ablauf NV-Bescheinigung"_s;
    }

    void wiedervorlageTermine()
    {
        QFETCH(int, anlass);
        QFETCH(int, kind);
        QFETCH(QDate, quelle);
        QFETCH(QDate, heute);
        QFETCH(QDate, beginn);
        QFETCH(QString, notiz);
        const auto art = Wiedervorlageanlass(anlass);
        // Besides the names only the date column of the occasion is filled, its name taken from
        // wiedervorlageDatumsfeld(). A column absent from the map reads as an invalid QVariant.
        const QVariantMap felder { { u"Nachname"_s, u"Meier"_s }, { u"Vorname"_s, u"Jan"_s },
            { u"Kind2"_s, u"Lena"_s }, { u"NachnameLebenspartner"_s, u"Schulz"_s },
            { u"VornameLebenspartner"_s, u"Eva"_s },
            { wiedervorlageDatumsfeld(art, kind), QDateTime(quelle, QTime(0, 0)) } };
        const auto vorschlag = wiedervorlageAusDatum(
            art, kind, [&](const QString &spalte) { return felder.value(spalte); }, heute);
        QCOMPARE(vorschlag.has_value(), beginn.isValid());
        // Without a proposal this is reached only where the row expects none, as the comparison
        // above has passed; the empty optional must not be read then.
        if (!vorschlag)
            return;
        QCOMPARE(vorschlag->beginn, beginn);
        QCOMPARE(vorschlag->notiz, notiz);
    }

    void wiedervorlageEintragen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Two clicks make two identical follow-ups; an empty date makes none and says so.
    void wiedervorlageEintragen()
    {
        KALVERO_ENGINE_ROW();
        Regelumgebung d(postgres);
        // 25 years after 20.05.2001 is 20.05.2026; ten days earlier is the 10.05. that both rows
        // must show, with Beginn at 08:00.
        d.setzen({ { u"Hochzeitsdatum"_s, mitternachtAm(2001, 5, 20) } });
        for (int klick = 0; klick < 2; ++klick)
            QVERIFY(::wiedervorlageEintragen(d.stamm(), *DM2->tablewiedervorlagen,
                Wiedervorlageanlass::Silberhochzeit, 0, QDate(2026, 1, 1)));
        QSqlQuery q
            = d.db->exec(u"SELECT BeginnDatum, TerminNotiz, TerminArt, Referenz, Beginn FROM TermineNeu"_s);
        int zeilen = 0;
        while (q.next()) {
            ++zeilen;
            QCOMPARE(q.value(0).toDate(), QDate(2026, 5, 10));
            QCOMPARE(q.value(1).toString(), u"Meier Jan WV w/Silberne Hochzeit 20.05.2026"_s);
            QCOMPARE(q.value(2).toInt(), terminartWiedervorlage);
            QCOMPARE(q.value(3).toDouble(), 7.0);
            QCOMPARE(q.value(4).toDateTime(), QDateTime(QDate(2026, 5, 10), QTime(8, 0)));
        }
        QCOMPARE(zeilen, 2);

        // The contact has no date for NvAblauf. The exception must leave nothing behind: the count
        // stays 2 and the dataset is in Browse, not in a half-filled insert.
        QVERIFY_THROWS_EXCEPTION(kalvero::db::ValidationError,
            ::wiedervorlageEintragen(
                d.stamm(), *DM2->tablewiedervorlagen, Wiedervorlageanlass::NvAblauf, 0, QDate(2026, 1, 1)));
        QCOMPARE(d.db->scalar(u"SELECT COUNT(*) FROM TermineNeu"_s).toInt(), 2);
        QCOMPARE(DM2->tablewiedervorlagen->state(), DatasetState::Browse);
    }

    // ---- Search characteristics ----------------------------------------------------------------

    void suchmerkmale_data()
    {
        QTest::addColumn<QString>("bisher");
        QTest::addColumn<QString>("gewaehlt");
        QTest::addColumn<int>("breite");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("abgelehnt");
        QTest::newRow("empty field takes the choice alone")
            << QString() << u"Golf"_s << 100 << u"Golf"_s << false;
        QTest::newRow("blank field takes the choice alone")
            << u"  "_s << u"Golf"_s << 100 << u"Golf"_s << false;
        QTest::newRow("appended with a comma")
            << u"Golf"_s << u"Segeln"_s << 100 << u"Golf, Segeln"_s << false;
        // 4 characters, 2 for ", " and 4 again make 10, the full width. In the next row 5 + 2 + 4
        // = 11 exceeds it, so the text stays "12345" and an error is reported instead of cutting
        // the choice short.
        QTest::newRow("exactly the column fits") << u"1234"_s << u"abcd"_s << 10 << u"1234, abcd"_s << false;
        QTest::newRow("one more is refused") << u"12345"_s << u"abcd"_s << 10 << u"12345"_s << true;
        QTest::newRow("nothing chosen") << u"Golf"_s << QString() << 100 << u"Golf"_s << false;
    }

    void suchmerkmale()
    {
        QFETCH(QString, bisher);
        QFETCH(QString, gewaehlt);
        QFETCH(int, breite);
        QFETCH(QString, text);
        QFETCH(bool, abgelehnt);
        const Suchmerkmalergebnis ergebnis = suchmerkmalAnfuegen(bisher, gewaehlt, breite);
        QCOMPARE(ergebnis.text, text);
        QCOMPARE(!ergebnis.fehler.isEmpty(), abgelehnt);
        QVERIFY(!ergebnis.text.startsWith(u", "_s));
    }

    // ---- Lookup boxes ----------------------------------------------------------------------------

    void auswahlFolgefelder_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A branch choice writes GSchluessel; the same branch again (no change) does not.
    void auswahlFolgefelder()
    {
        KALVERO_ENGINE_ROW();
        Regelumgebung d(postgres);
        d.db->exec(u"INSERT INTO Filialen (Filiale, StellenNummer) VALUES ('Nord', 12), ('Süd', 34)"_s);
        d.db->exec(u"INSERT INTO Kundenklassen (KundenklasseText, KundenklasseFarbe) VALUES ('A', 255)"_s);
        auto &liste = *DM2->tablefilialen;
        d.stamm().edit();
        // The new value is in the row before the call, and the previous one is passed along: from
        // empty to "Süd" is a change, so StellenNummer 34 is looked up.
        d.stamm().setValue(u"Geschaeftsstelle"_s, u"Süd"_s);
        auswahlUebernehmen(d.stamm(), u"Geschaeftsstelle"_s, QString(), liste, u"Filiale"_s);
        QCOMPARE(d.stamm().value(u"GSchluessel"_s).toInt(), 34);
        // 99 differs from the list's 34 to show whether the field is written: the previous and the
        // present branch are both "Süd", so the call must leave it.
        d.stamm().setValue(u"GSchluessel"_s, 99);
        auswahlUebernehmen(d.stamm(), u"Geschaeftsstelle"_s, u"Süd"_s, liste, u"Filiale"_s);
        QCOMPARE(d.stamm().value(u"GSchluessel"_s).toInt(), 99);
        d.stamm().setValue(u"KundenklasseText"_s, u"A"_s);
        auswahlUebernehmen(
            d.stamm(), u"KundenklasseText"_s, QString(), *DM2->tablekundenklasse, u"KundenklasseText"_s);
        QCOMPARE(d.stamm().value(u"KundenklasseFarbe"_s).toInt(), 255);

        QVERIFY(inListe(liste, u"Filiale"_s, u"Nord"_s));
        // The comparison is case-sensitive: "nord" is not found although "Nord" is in the list.
        QVERIFY(!inListe(liste, u"Filiale"_s, u"nord"_s));
        QVERIFY(nachschlagfrage(u"Geschaeftsstelle"_s));
        QCOMPARE(nachschlagfrage(u"KDGROUP"_s)->frage,
            u"Diese Kundengruppe existiert nicht, wollen Sie eine neue Kundengruppe anlegen?"_s);
        QVERIFY(!nachschlagfrage(u"Titel"_s));
    }

    // ---- Postal codes and bank codes -----------------------------------------------------------

    void plzUndBank_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void plzUndBank()
    {
        KALVERO_ENGINE_ROW();
        Regelumgebung d(postgres);
        d.setzen({ { u"BIC"_s, u"ALTBICXX"_s }, { u"IBAN"_s, u"DE00123"_s } });
        kalvero::db::QueryDataset treffer(d.db);
        // One literal row serves as the lookup hit. Its BIC differs from the contact's, so that an
        // overwritten BIC would show.
        treffer.setSql(u"SELECT '1010' AS PLZ, 'Wien' AS Ort, 'AT' AS Laenderkuerzel, 'Österreich' AS Land,"
                       u" 'Bank Wien' AS BankBezeichnung, '20111' AS Bankleitzahl, 'NEUBICXX' AS BIC"_s);
        treffer.open();
        // setzen() has posted, so plzUebernehmen() has to start the edit itself; it stays open for
        // the bank fields and the post() below.
        plzUebernehmen(d.stamm(), treffer);
        QCOMPARE(d.stamm().state(), DatasetState::Edit);
        for (const QString &feld : { u"BankleitzahlDepot"_s, u"Bankleitzahl"_s, u"VbKto03BLZ"_s, u"BLZ"_s })
            bankUebernehmen(d.stamm(), feld, treffer);
        d.stamm().post();
        QSqlQuery q = d.db->exec(
            u"SELECT PLZ, Ort, Laenderkuerzel, Land, Bank, Bankleitzahl, VbKto03Bank, VbKto03BLZ, BLZ,"
            u" BankleitzahlDepot, BIC, IBAN, VbKto02Bank FROM stamm WHERE Referenz = 7"_s);
        QVERIFY(q.next());
        // In the order of the selected columns. BIC and IBAN keep the values set at the start, and
        // VbKto02Bank stays empty because no VbKto02 field was among the four.
        const QStringList erwartet { u"1010"_s, u"Wien"_s, u"AT"_s, u"Österreich"_s, u"Bank Wien"_s,
            u"20111"_s, u"Bank Wien"_s, u"20111"_s, u"20111"_s, u"20111"_s, u"ALTBICXX"_s, u"DE00123"_s,
            QString() };
        for (int i = 0; i < erwartet.size(); ++i)
            QCOMPARE(q.value(i).toString(), erwartet.at(i));
        // The same rule on the mapping itself: a pair names a target column and its source, and
        // neither BIC nor IBAN may be a target for these fields. Kontonummer, which is no bank
        // code, has no pairs.
        for (const QString &feld : { u"Bankleitzahl"_s, u"VbKto01BLZ"_s, u"BLZ"_s, u"BankleitzahlDepot"_s })
            for (const auto &[ziel, quelle] : bankfelder(feld))
                QVERIFY(ziel != u"BIC"_s && ziel != u"IBAN"_s);
        QVERIFY(bankfelder(u"Kontonummer"_s).isEmpty());
    }

    // ---- Links, colours, group names -----------------------------------------------------------

    void kleineRegeln()
    {
        QCOMPARE(linktext(u"aus WV: "_s, QDateTime(QDate(2024, 3, 5), QTime(14, 30))),
            u"aus WV: 05.03.2024 14:30"_s);
        QCOMPARE(linktext(u"aus Aktivität: "_s, QDateTime(QDate(2024, 12, 31), QTime(8, 0))),
            u"aus Aktivität: 31.12.2024 08:00"_s);
        // The colour belongs to the whole status text with its number: "5) fragen" gives dark blue
        // on yellow, plain "fragen" gives nothing. The result can be empty, so a caller has to
        // test it before reading.
        QCOMPARE(leistungsstatusFarbe(u"5) fragen"_s)->grund, QColor(Qt::yellow));
        QCOMPARE(leistungsstatusFarbe(u"5) fragen"_s)->text, QColor(0, 0, 128));
        QCOMPARE(leistungsstatusFarbe(u"1) bei uns"_s)->grund, QColor(Qt::blue));
        QCOMPARE(leistungsstatusFarbe(u"3) Kunde will"_s)->text, QColor(Qt::white));
        QCOMPARE(leistungsstatusFarbe(u"8) früher bei uns"_s)->grund, QColor(Qt::red));
        QVERIFY(!leistungsstatusFarbe(u"fragen"_s));
        QVERIFY(!leistungsstatusFarbe(QString()));
        // The limit is inclusive: 25 characters pass, 26 give an error text.
        QVERIFY(gruppennameFehler(QString(25, u'x'), 25).isEmpty());
        QVERIFY(!gruppennameFehler(QString(26, u'x'), 25).isEmpty());
        // "[-]" counts as no group, the same as an empty name.
        QVERIFY(!inGruppe(u"[-]"_s));
        QVERIFY(!inGruppe(QString()));
        QVERIFY(inGruppe(u"Familie Meier"_s));
    }

    // ---- Footers, service matrix, contracts ----------------------------------------------------

    void fusszeilenSchreibenKennzahlen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void fusszeilenSchreibenKennzahlen()
    {
        KALVERO_ENGINE_ROW();
        Regelumgebung d(postgres);
        d.db->exec(
            u"UPDATE stamm SET ErtragRechnung = 50, Ertrag = 3, KostenVermittler = 4 WHERE Referenz = 7"_s);
        // {c} belongs to contact 8, so its 9 hours and its 99 must not show up: 1.5 + 2 = 3.5
        // hours and 20 + 30.25 = 50.25.
        d.db->exec(u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, DauerStunden, Aufwand) VALUES"
                   u" ('{a}', 7, 1, 1.5, 20), ('{b}', 7, 2, 2, 30.25), ('{c}', 8, 2, 9, 99)"_s);
        d.db->exec(u"INSERT INTO abschl (Referenz, UmsatzEuro, ProvEuro, Bewertung, ProvisionAnVermittler,"
                   u" Zusatzprovision) VALUES (7, 1000, 100, 5, 10, 1), (7, 500, 40.5, 0, 2, 0)"_s);
        // The contact was changed by SQL past the open dataset, which has to read its row again to
        // see the new figures.
        d.stamm().refresh();
        const Aktivitaetssummen a = aktivitaetssummen(*d.db, 7);
        QCOMPARE(a.stunden, 3.5);
        QCOMPARE(a.aufwand, 50.25);
        const Vertragssummen v = vertragssummen(*d.db, 7);
        // Two contracts are stored, yet anzahl is 1. The other figures are summed over both: 1000
        // + 500, 100 + 40.5 and 10 + 2. The Zusatzprovision of 1 enters none of these three.
        QCOMPARE(v.anzahl, 1.0);
        QCOMPARE(v.umsatz, 1500.0);
        QCOMPARE(v.provision, 140.5);
        QCOMPARE(v.kostenVermittler, 12.0);
        // The result tells whether something was written. Besides the columns named in the call,
        // Deckungsbeitrag is brought up to date.
        QVERIFY(kennzahlenSchreiben(d.stamm(), *d.db, { { u"Kosten"_s, a.aufwand } }));
        QVERIFY(kennzahlenSchreiben(d.stamm(), *d.db,
            { { u"Ertrag"_s, v.provision }, { u"KostenVermittler"_s, v.kostenVermittler } }));
        // Equal figures write nothing; looking at the contact leaves it browsing.
        QVERIFY(!kennzahlenSchreiben(d.stamm(), *d.db, { { u"Kosten"_s, a.aufwand } }));
        QCOMPARE(d.stamm().state(), DatasetState::Browse);
        QSqlQuery q = d.db->exec(
            u"SELECT Kosten, Ertrag, KostenVermittler, Deckungsbeitrag FROM stamm WHERE Referenz = 7"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 50.25);
        QCOMPARE(q.value(1).toDouble(), 140.5);
        QCOMPARE(q.value(2).toDouble(), 12.0);
        // Ertrag - KostenVermittler + ErtragRechnung - Kosten, here 128.25. With Kosten at 0
        // further down it becomes 178.5.
        QCOMPARE(q.value(3).toDouble(), 140.5 - 12 + 50 - 50.25);
        QCOMPARE(d.stamm().value(u"Kosten"_s).toDouble(), 50.25);
        // Being edited, the contact takes the figures into its row.
        d.stamm().edit();
        d.stamm().setValue(u"Vorname"_s, u"Jana"_s);
        // Here the figures go into the open edit beside the new Vorname, and the table is checked
        // for them after post().
        QVERIFY(kennzahlenSchreiben(d.stamm(), *d.db, { { u"Kosten"_s, 0.0 } }));
        QCOMPARE(d.stamm().value(u"Deckungsbeitrag"_s).toDouble(), 140.5 - 12 + 50);
        d.stamm().post();
        QCOMPARE(d.db->scalar(u"SELECT Kosten FROM stamm WHERE Referenz = 7"_s).toDouble(), 0.0);
    }

    void leistungspalette_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void leistungspalette()
    {
        KALVERO_ENGINE_ROW();
        Regelumgebung d(postgres);
        kalvero::Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        auto &leistungen = *DM2->tableleistungen;
        QCOMPARE(leistungspaletteLoeschen(leistungen), 0);
        // Key is quoted through the connection because it is a keyword in SQL. The booleans are
        // bound as parameters, so that the same statement serves both engines.
        d.db->exec(u"INSERT INTO leistungsart (%1, Leistungsart, benutzen) VALUES"
                   u" ('A1', 'Girokonto', :ja), ('B2', 'Bausparen', :nein), ('C3', 'Depot', :ja)"_s.arg(
                       d.db->quoteIdentifier(u"Key"_s)),
            { { u"ja"_s, true }, { u"nein"_s, false } });
        DM2->tableLeistungsart->close();
        // With true only the entries marked benutzen are added, A1 and C3; with false all three.
        // Entries already present are not skipped, so A1 ends up there twice and the total is 5.
        QCOMPARE(leistungspaletteAnfuegen(leistungen, *DM2->tableLeistungsart, true, QDate(2026, 12, 17)), 2);
        QCOMPARE(
            leistungspaletteAnfuegen(leistungen, *DM2->tableLeistungsart, false, QDate(2026, 12, 17)), 3);
        QCOMPARE(
            d.db->scalar(u"SELECT COUNT(*) FROM leistungen WHERE Referenz = 7 AND Status = '5) fragen'"_s)
                .toInt(),
            5);
        QCOMPARE(d.db->scalar(u"SELECT COUNT(*) FROM leistungen WHERE %1 = 'A1'"_s.arg(
                                  d.db->quoteIdentifier(u"Key"_s)))
                     .toInt(),
            2);
        QCOMPARE(leistungspaletteLoeschen(leistungen), 5);
        QCOMPARE(d.db->scalar(u"SELECT COUNT(*) FROM leistungen"_s).toInt(), 0);
    }

    void vertragDuplizieren_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void vertragDuplizieren()
    {
        KALVERO_ENGINE_ROW();
        Regelumgebung d(postgres);
        bool fensterGezeigt = false;
        // Records a call instead of showing a window: duplicating a contract must not trigger it.
        DM2->einzelabschlussZeigen = [&] { fensterGezeigt = true; };
        d.db->exec(
            u"INSERT INTO abschl (Referenz, Datum, Beschreibung, UmsatzEuro, ProvEuro, Abgerechnet,"
            u" druckdatum, Verbuchungsdatum, Produktschluessel) VALUES (7, :d, 'Riester', 1200, 60, :ja,"
            u" :d, :d, 'RI')"_s,
            { { u"d"_s, mitternachtAm(2024, 3, 5) }, { u"ja"_s, true } });
        auto &abschl = *DM2->tableabschl;
        // The contract was inserted by SQL, so the dataset is read again and placed on its first
        // row, the one to copy.
        abschl.refresh();
        abschl.first();
        ::vertragDuplizieren(abschl);
        QVERIFY(!fensterGezeigt);
        QVERIFY(!pw().duplizierenaktiv);
        // Ordered by Nummer, the original comes first, still marked Abgerechnet. The copy keeps
        // text, amounts, product key and Datum, but is not Abgerechnet, has no druckdatum or
        // Verbuchungsdatum and gets its own Nummer.
        QSqlQuery q
            = d.db->exec(u"SELECT Beschreibung, UmsatzEuro, ProvEuro, Produktschluessel, Datum, Abgerechnet,"
                         u" druckdatum, Verbuchungsdatum, Nummer FROM abschl ORDER BY Nummer"_s);
        QVERIFY(q.next());
        const QVariant ersteNummer = q.value(8);
        QVERIFY(q.value(5).toBool());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"Riester"_s);
        QCOMPARE(q.value(1).toDouble(), 1200.0);
        QCOMPARE(q.value(2).toDouble(), 60.0);
        QCOMPARE(q.value(3).toString(), u"RI"_s);
        QCOMPARE(q.value(4).toDate(), QDate(2024, 3, 5));
        QVERIFY(!q.value(5).toBool());
        QVERIFY(q.value(6).isNull());
        QVERIFY(q.value(7).isNull());
        QVERIFY(q.value(8) != ersteNummer);
        QVERIFY(!q.next());
    }

    void verknuepfungen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A follow-up from an activity of 31.12. is due on 01.01. at 08:00 and links back; an
    // activity from that follow-up links to it.
    void verknuepfungen()
    {
        KALVERO_ENGINE_ROW();
        Regelumgebung d(postgres);
        // The last day of the year makes the following day cross month and year at once:
        // 31.12.2024 leads to 01.01.2025.
        d.db->exec(u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, BeginnDatum, BeginnUhrzeit, Beginn)"
                   u" VALUES ('{AKT}', 7, 2, :d, :u, :b)"_s,
            { { u"d"_s, mitternachtAm(2024, 12, 31) }, { u"u"_s, uhrzeitwert(QTime(15, 45)) },
                { u"b"_s, QDateTime(QDate(2024, 12, 31), QTime(15, 45)) } });
        auto &gespr = *DM2->tablegespr;
        gespr.refresh();
        QVERIFY(gespr.locate(u"UID"_s, u"{AKT}"_s));
        // Works from the current row, hence the locate() above. The follow-up is posted by the
        // call, as the SQL below already finds it.
        wiedervorlageAusAktivitaet(gespr, *DM2->tablewiedervorlagen);
        QSqlQuery q
            = d.db->exec(u"SELECT Beginn, LinkText, LinkUID, UID FROM TermineNeu WHERE TerminArt = 1"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDateTime(), QDateTime(QDate(2025, 1, 1), QTime(8, 0)));
        QCOMPARE(q.value(1).toString(), u"aus Aktivität: 31.12.2024 15:45"_s);
        QCOMPARE(q.value(2).toString(), u"{AKT}"_s);
        const QString wvUid = q.value(3).toString();

        QVERIFY(DM2->tablewiedervorlagen->locate(u"UID"_s, wvUid));
        d.db->exec(u"INSERT INTO Kontaktarten (Kontaktart) VALUES ('Telefonat')"_s);
        // Answers the question for the kind of contact in place of a user, with the first entry on
        // offer; value(0) gives an empty text when the list is empty.
        setzeKontaktartfrage([](const QStringList &arten) { return std::optional<QString>(arten.value(0)); });
        aktivitaetAusWiedervorlage(*DM2->tablewiedervorlagen, gespr);
        // The new activity is still an open insert, so it is read from the dataset, not by SQL,
        // and cancelled afterwards. The answer function is cleared by hand, because Regelumgebung
        // does not do it.
        QCOMPARE(gespr.state(), DatasetState::Insert);
        QCOMPARE(gespr.value(u"LinkText"_s).toString(), u"aus WV: 01.01.2025 08:00"_s);
        QCOMPARE(gespr.value(u"LinkUID"_s).toString(), wvUid);
        gespr.cancel();
        setzeKontaktartfrage({});
    }

    void vertragssortierung_data()
    {
        QTest::addColumn<QString>("bisher");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("sortierung");
        // Referenz leads the order and the clicked column follows; a repeated click on that column
        // switches DESC on and off.
        QTest::newRow("first click: key and column ascending")
            << QString() << u"UmsatzEuro"_s << u"Referenz, UmsatzEuro"_s;
        QTest::newRow("second click on the same column: descending")
            << u"Referenz, UmsatzEuro"_s << u"UmsatzEuro"_s << u"Referenz, UmsatzEuro DESC"_s;
        QTest::newRow("third click: ascending again")
            << u"Referenz, UmsatzEuro DESC"_s << u"UmsatzEuro"_s << u"Referenz, UmsatzEuro"_s;
        QTest::newRow("another column starts ascending")
            << u"Referenz, UmsatzEuro"_s << u"Datum"_s << u"Referenz, Datum"_s;
        // "Datum DESC" lacks the leading Referenz, so it is not taken for the result of a click:
        // the first click on Datum starts ascending, as it would from an empty order.
        QTest::newRow("the load's own order counts as no click")
            << u"Datum DESC"_s << u"Datum"_s << u"Referenz, Datum"_s;
    }

    void vertragssortierung()
    {
        QFETCH(QString, bisher);
        QFETCH(QString, feld);
        QTEST(::vertragssortierung(bisher, feld), "sortierung");
    }
};

// With testregistry.h included first, this registers the class for a Gui application instead of
// defining main(). The name to pass to the program is "kontaktbearbeitung", the file's base name
// without "tst_".
QTEST_MAIN(TestKontaktbearbeitung)
#include "tst_kontaktbearbeitung.moc"
