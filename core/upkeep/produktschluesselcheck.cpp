#include "core/upkeep/produktschluesselcheck.h"

#include "core/upkeep/referenzdatei.h"
#include "core/upkeep/stapel.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace {

const QString katalogSchluesselspalte = u"Produktschluessel"_s;

// What the catalogue asks of one product: the key of the row it changes (or appends) and the
// values of the catalogue's last row for it.
struct Katalogzeile
{
    QString schluessel;
    QVariantList werte;
    bool neu = false;
};

// The catalogue rows of the institute in the catalogue's order, folded onto the products they
// change; a later row for the same product wins, as it would when posted one after the other.
QList<Katalogzeile> katalogzeilenLesen(Referenzdatei &katalog, Connection &db, const QString &institut,
    const QStringList &spalten, const QList<kalvero::db::ColumnInfo> &typen)
{
    // The first product of a folded key, in the order of institute and key, is the one it finds.
    QHash<QString, QString> vorhandene;
    QSqlQuery produkte = db.exec(
        u"SELECT Produktschluessel FROM PRODUKT ORDER BY Institut NULLS FIRST, Produktschluessel"_s);
    while (produkte.next()) {
        const QString schluessel = produkte.value(0).toString();
        if (!vorhandene.contains(schluessel.toLower()))
            vorhandene.insert(schluessel.toLower(), schluessel);
    }

    QStringList namen;
    for (const QString &spalte : spalten)
        namen.append(Referenzdatei::name(spalte));
    QSqlQuery zeilen
        = katalog.lesen(u"SELECT %1 FROM produktneu WHERE %2 = %3 ORDER BY rowid"_s.arg(
                            namen.join(u", "_s), u"kfold(COALESCE(Institut, ''))"_s, u"kfold(:institut)"_s),
            { { u"institut"_s, institut.isNull() ? u""_s : institut } });
    const qsizetype schluesselSpalte = spalten.indexOf(katalogSchluesselspalte);
    QList<Katalogzeile> ergebnis;
    QHash<QString, qsizetype> zeileJeProdukt;
    while (zeilen.next()) {
        QVariantList werte;
        for (qsizetype i = 0; i < typen.size(); ++i) {
            QVariant wert = kalvero::db::fromDb(zeilen.value(int(i)), typen.at(i).type);
            // A flag is never empty in the product table.
            if (typen.at(i).type == ColumnType::Bool && wert.isNull())
                wert = false;
            werte.append(wert);
        }
        const QString schluessel = werte.at(schluesselSpalte).toString();
        if (schluessel.trimmed().isEmpty())
            throw katalog.fehler(u"Eine Zeile des Instituts hat keinen Produktschlüssel."_s);
        const QString gefaltet = schluessel.toLower();
        if (const auto zeile = zeileJeProdukt.constFind(gefaltet); zeile != zeileJeProdukt.cend()) {
            ergebnis[*zeile].werte = werte;
            continue;
        }
        const auto vorhanden = vorhandene.constFind(gefaltet);
        const bool neu = vorhanden == vorhandene.cend();
        zeileJeProdukt.insert(gefaltet, ergebnis.size());
        ergebnis.append({ neu ? schluessel : *vorhanden, werte, neu });
    }
    katalog.lesenBeendet(zeilen);
    return ergebnis;
}

// The catalogue's values for existing products go through a temporary table of the product
// table's own types, so that one statement changes them all, and only the rows that differ.
int vorhandeneAendern(Connection &db, const QList<Katalogzeile> &zeilen, const QStringList &spalten)
{
    const QString hilfstabelle = u"produkt_katalog"_s;
    QStringList auswahl;
    QStringList zuweisungen;
    QStringList unterschiede;
    for (const QString &spalte : spalten) {
        auswahl.append(spalte);
        if (spalte == katalogSchluesselspalte)
            continue;
        zuweisungen.append(u"%1 = k.%1"_s.arg(spalte));
        unterschiede.append(u"PRODUKT.%1 IS DISTINCT FROM k.%1"_s.arg(spalte));
    }
    db.exec(u"CREATE TEMPORARY TABLE %1 AS SELECT %2 FROM PRODUKT WHERE 1 = 0"_s.arg(
        hilfstabelle, auswahl.join(u", "_s)));
    Stapeleinfuegung stapel(db, hilfstabelle, spalten, db.resolveTable(u"PRODUKT"_s));
    const qsizetype schluesselSpalte = spalten.indexOf(katalogSchluesselspalte);
    for (const Katalogzeile &zeile : zeilen) {
        if (zeile.neu)
            continue;
        // The product keeps its own key: contracts refer to it as it is written.
        QVariantList werte = zeile.werte;
        werte[schluesselSpalte] = zeile.schluessel;
        stapel.anfuegen(werte);
    }
    stapel.schreiben();
    // Without it, each product would be compared with every catalogue row.
    db.exec(u"CREATE INDEX %1_schluessel ON %1 (Produktschluessel)"_s.arg(hilfstabelle));
    const int geaendert = db.execCount(u"UPDATE PRODUKT SET %1 FROM %2 AS k WHERE PRODUKT.Produktschluessel ="
                                       " k.Produktschluessel AND (%3)"_s.arg(zuweisungen.join(u", "_s),
                                           hilfstabelle, unterschiede.join(u" OR "_s)));
    db.exec(u"DROP TABLE %1"_s.arg(hilfstabelle));
    return geaendert;
}

} // namespace

QString produktkatalogDatei(const QString &programmpfad)
{
    return programmpfad + u"prd2005.db"_s;
}

QStringList katalogSpalten()
{
    return { u"Institut"_s, katalogSchluesselspalte, u"Beschreibung"_s, u"Rate"_s, u"Laufzeit"_s,
        u"ProlongationUmschuldung"_s, u"Nominalmarge"_s, u"Einstand"_s, u"Bearbeitungsgebuehr"_s,
        u"MargeBank"_s, u"ProvisionBank"_s, u"BonusSpareinlagen"_s, u"Abrechnung"_s, u"Produktgruppe"_s,
        u"PGText"_s, u"Hinweistext"_s, u"MindestLaufzeitMonate"_s, u"MaxLaufzeitMonate"_s,
        u"Provisionsanteil"_s, u"ProvisionsanteilNeu"_s, u"ProvisionFixEUR"_s, u"ProvisionFixEURNeu"_s,
        u"Mindestbetrag"_s, u"Maximalbetrag"_s, u"Berechnungsformel"_s, u"BankProvisionProzent"_s,
        u"BankProvisionFixEUR"_s, u"FocusStatistik"_s, u"abgelaufen"_s, u"ExpertenBereich"_s,
        u"ExperteBerechnung"_s };
}

void produktkatalogAnlegen(Connection &datei)
{
    // A shipped file is one file: no write-ahead log beside it.
    datei.exec(u"PRAGMA journal_mode = DELETE"_s);
    datei.exec(
        u"CREATE TABLE produktneu (ID TEXT, Institut TEXT, Produktschluessel TEXT NOT NULL,"
        " Beschreibung TEXT, Rate INTEGER, Laufzeit INTEGER, ProlongationUmschuldung INTEGER,"
        " Nominalmarge INTEGER, Einstand INTEGER, Bearbeitungsgebuehr INTEGER, MargeBank INTEGER,"
        " ProvisionBank INTEGER, BonusSpareinlagen INTEGER, Abrechnung INTEGER, Produktgruppe REAL,"
        " PGText TEXT, Hinweistext TEXT, MindestLaufzeitMonate INTEGER, MaxLaufzeitMonate INTEGER,"
        " Provisionsanteil REAL, ProvisionsanteilNeu REAL, ProvisionFixEUR REAL, ProvisionFixEURNeu REAL,"
        " Mindestbetrag REAL, Maximalbetrag REAL, Berechnungsformel INTEGER, BankProvisionProzent REAL,"
        " BankProvisionFixEUR REAL, FocusStatistik INTEGER, abgelaufen INTEGER, ExpertenBereich TEXT,"
        " ExperteBerechnung INTEGER)"_s);
}

Katalogergebnis produktschluesselcheck(
    Connection &db, const QString &programmpfad, const QString &institut, const Pflegeanzeige &anzeige)
{
    Katalogergebnis ergebnis;
    const QString datei = produktkatalogDatei(programmpfad);
    if (!QFileInfo::exists(datei)) {
        anzeige.melden(
            u"Der Produktkatalog %1 ist nicht vorhanden; die Produkte bleiben unverändert."_s.arg(datei));
        return ergebnis;
    }
    const QStringList spalten = katalogSpalten();
    QList<kalvero::db::ColumnInfo> typen;
    const kalvero::db::TableInfo produkt = db.resolveTable(u"PRODUKT"_s);
    for (const QString &spalte : spalten)
        typen.append(*produkt.column(spalte));
    try {
        Referenzdatei katalog(datei, db.name() + u"_katalog"_s);
        katalog.tabellePruefen(u"produktneu"_s, spalten);
        const QList<Katalogzeile> zeilen = katalogzeilenLesen(katalog, db, institut, spalten, typen);
        db.transaction([&] {
            // SQLite numbers a new product by a trigger that searches the largest number once per row;
            // for thousands of new products the merge gives the same numbers itself, in one search.
            // PostgreSQL's identity column numbers them (the statement answers NULL there).
            const QVariant letzteNummer
                = db.scalar(db.pick(u"SELECT COALESCE(MAX(ID), 0) FROM PRODUKT"_s, u"SELECT NULL"_s));
            const bool selbstNummerieren = !letzteNummer.isNull();
            Stapeleinfuegung neue(
                db, u"PRODUKT"_s, selbstNummerieren ? spalten + QStringList { u"ID"_s } : spalten);
            const qsizetype schluesselSpalte = spalten.indexOf(katalogSchluesselspalte);
            qlonglong nummer = letzteNummer.toLongLong();
            for (const Katalogzeile &zeile : zeilen) {
                if (!zeile.neu)
                    continue;
                QVariantList werte = zeile.werte;
                werte[schluesselSpalte] = zeile.schluessel;
                if (selbstNummerieren)
                    werte.append(++nummer);
                neue.anfuegen(werte);
                ++ergebnis.neu;
            }
            neue.schreiben();
            ergebnis.geaendert = vorhandeneAendern(db, zeilen, spalten);
        });
        ergebnis.stand = Katalogabgleich::Abgeglichen;
    } catch (const Referenzdateifehler &fehler) {
        anzeige.melden(fehler.text() + u" Die Produkte bleiben unverändert."_s);
        ergebnis = { Katalogabgleich::Fehlerhaft, 0, 0 };
    } catch (const DbError &fehler) {
        anzeige.melden(
            u"Der Produktkatalog %1 kann nicht übernommen werden: %2 Die Produkte bleiben unverändert."_s.arg(
                datei,
                fehler.engineText().isEmpty() ? QString::fromUtf8(fehler.what()) : fehler.engineText()));
        ergebnis = { Katalogabgleich::Fehlerhaft, 0, 0 };
    }
    return ergebnis;
}
