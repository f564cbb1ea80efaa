#include "dbadmin/kontaktimport.h"

#include "core/common/messagesink.h"
#include "dbadmin/emailadressindex.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/importziele.h"
#include "dbadmin/kontaktsuchindex.h"
#include "platform/db/connection.h"
#include "platform/db/sqlitebulk.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace kontaktimportintern {

// Rows are planned and written in blocks: the contacts a block updates are read with one
// statement, and the block's new rows go through a dataset that holds only that block.
constexpr int blockgroesse = 500;

// A row that cannot be stored, with the reason.
struct Importzeilenfehler
{
    int zeile;
    QString grund;
};

// A value of a cell that does not fit its target; the row is added by the caller.
class Importwertfehler : public std::runtime_error
{
public:
    explicit Importwertfehler(const QString &grund)
        : std::runtime_error(grund.toStdString())
        , m_grund(grund)
    { }
    const QString &grund() const
    {
        return m_grund;
    }

private:
    QString m_grund;
};

struct Importzuordnung
{
    const Importziel *ziel;
    int spalte;
};

// The assigned targets in the order a row is written; of two columns with the same target the
// one further right wins.
QList<Importzuordnung> zuordnungenLesen(const QStringList &zuweisung, Abgleich abgleich)
{
    QHash<const Importziel *, int> spalteVon;
    for (int spalte = 0; spalte < zuweisung.size(); ++spalte)
        if (const Importziel *ziel = importziel(zuweisung.at(spalte)))
            spalteVon.insert(ziel, spalte);
    if (abgleich != Abgleich::Referenz)
        spalteVon.remove(importziel(u"Referenz"_s));
    QList<Importzuordnung> liste;
    for (auto it = spalteVon.cbegin(); it != spalteVon.cend(); ++it)
        liste.append({ it.key(), it.value() });
    std::sort(liste.begin(), liste.end(), [](const Importzuordnung &a, const Importzuordnung &b) {
        return schreibrang(a.ziel->text) < schreibrang(b.ziel->text);
    });
    return liste;
}

int spalteVon(const QList<Importzuordnung> &liste, const QString &zieltext)
{
    for (const Importzuordnung &z : liste)
        if (z.ziel->text == zieltext)
            return z.spalte;
    return -1;
}

QString importGekuerzt(const QString &text, int laenge)
{
    return laenge > 0 ? text.left(laenge) : text;
}

// A whole number is never cut to the target's width: a cut key would name another contact.
double importGanzzahl(const QString &text, const QString &ziel, int stellen)
{
    static const QRegularExpression muster(u"^[+-]?\\d{1,15}$"_s);
    const QString wert = text.trimmed();
    if (!muster.match(wert).hasMatch())
        throw Importwertfehler(u"„%1“ ist keine ganze Zahl (%2)."_s.arg(text, ziel));
    if (stellen > 0 && wert.size() > stellen)
        throw Importwertfehler(u"„%1“ ist zu lang für %2 (höchstens %3 Stellen)."_s.arg(wert, ziel).arg(stellen));
    return wert.toDouble();
}

QDateTime importDatum(const QString &text, const QString &ziel)
{
    // Day and time are read apart, as plain values: a local date and time built for every
    // format tried asked the system's time-zone rules each time.
    static const QRegularExpression zeitTrenner(u"[ T]"_s);
    const QString wert = text.trimmed();
    const qsizetype trenner = wert.indexOf(zeitTrenner);
    const QString tagText = trenner < 0 ? wert : wert.left(trenner);
    const QString zeitText = trenner < 0 ? QString() : wert.mid(trenner + 1);
    QDate tag;
    for (const QString &format : { u"dd.MM.yyyy"_s, u"d.M.yyyy"_s, u"yyyy-MM-dd"_s }) {
        tag = QDate::fromString(tagText, format);
        if (tag.isValid())
            break;
    }
    QTime zeit(0, 0);
    if (!zeitText.isEmpty()) {
        zeit = QTime::fromString(zeitText, u"h:mm:ss"_s);
        if (!zeit.isValid())
            zeit = QTime::fromString(zeitText, u"h:mm"_s);
    }
    if (!tag.isValid() || !zeit.isValid() || (trenner >= 0 && wert.at(trenner) == u'T' && tagText.contains(u'.')))
        throw Importwertfehler(u"„%1“ ist kein gültiges Datum (%2)."_s.arg(text, ziel));
    return QDateTime(tag, QTime(zeit.hour(), zeit.minute(), zeit.second()));
}

double importZahl(const QString &text, const QString &ziel)
{
    const QString wert = text.trimmed();
    bool ok = false;
    double ergebnis = QLocale(QLocale::German).toDouble(wert, &ok);
    if (!ok)
        ergebnis = QLocale::c().toDouble(wert, &ok);
    if (!ok)
        throw Importwertfehler(u"„%1“ ist keine gültige Zahl (%2)."_s.arg(text, ziel));
    return ergebnis;
}

// A lookup list whose names are compared without regard to case; rows it lacks are added.
class Importnachschlageliste
{
public:
    Importnachschlageliste(Connection &db, QString tabelle, QString spalte)
        : m_db(db)
        , m_tabelle(std::move(tabelle))
        , m_spalte(std::move(spalte))
    { }

    // The stored row's values (name, further columns) for a name, reading the list at first use.
    std::optional<QVariantList> finden(const QString &name, const QString &weitereSpalten = {})
    {
        if (!m_gelesen) {
            QSqlQuery abfrage = m_db.exec(u"SELECT %1%2 FROM %3"_s.arg(
                m_spalte, weitereSpalten.isEmpty() ? QString() : u", "_s + weitereSpalten, m_tabelle));
            while (abfrage.next()) {
                QVariantList werte;
                for (int i = 1; i < abfrage.record().count(); ++i)
                    werte.append(abfrage.value(i));
                m_zeilen.insert(abfrage.value(0).toString().toCaseFolded(), werte);
            }
            m_gelesen = true;
        }
        const auto it = m_zeilen.constFind(name.toCaseFolded());
        if (it == m_zeilen.cend())
            return std::nullopt;
        return *it;
    }

    void anfuegen(const QVariantMap &werte)
    {
        QStringList spalten;
        QStringList platzhalter;
        QVariantList weitere;
        for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
            spalten.append(it.key());
            platzhalter.append(u":"_s + it.key());
            if (it.key() != m_spalte)
                weitere.append(it.value());
        }
        m_db.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                      m_tabelle, spalten.join(u", "_s), platzhalter.join(u", "_s)),
            werte);
        m_zeilen.insert(werte.value(m_spalte).toString().toCaseFolded(), weitere);
    }

private:
    Connection &m_db;
    QString m_tabelle;
    QString m_spalte;
    bool m_gelesen = false;
    QHash<QString, QVariantList> m_zeilen;
};

// Writes the assigned cells of one file row into the current record of a contact dataset.
class Zeilenschreiber
{
public:
    Zeilenschreiber(Connection &db, QList<Importzuordnung> zuordnungen)
        : m_zuordnungen(std::move(zuordnungen))
        , m_gruppen(db, u"KDGROUP"_s, u"Kundengruppe"_s)
        , m_klassen(db, u"Kundenklassen"_s, u"KundenklasseText"_s)
        , m_betreuer(db, u"betreuer"_s, u"Name"_s)
    { }

    void verarbeitungimportstamm(Dataset &stamm, const QStringList &zeile)
    {
        for (const Importzuordnung &z : m_zuordnungen) {
            const Importziel &ziel = *z.ziel;
            const QString zelle = zeile.value(z.spalte);
            const QString text = importGekuerzt(zelle, ziel.laenge);
            switch (ziel.art) {
            case Importart::Text:
                textSetzen(stamm, ziel.spalte, text);
                break;
            case Importart::Datum:
                stamm.setValue(ziel.spalte,
                    text.trimmed().isEmpty() ? QVariant() : QVariant(importDatum(text, ziel.text)));
                break;
            case Importart::Zahl:
                stamm.setValue(ziel.spalte,
                    text.trimmed().isEmpty() ? QVariant() : QVariant(importZahl(text, ziel.text)));
                break;
            case Importart::Ganzzahl:
                stamm.setValue(ziel.spalte,
                    text.trimmed().isEmpty() && ziel.spalte != u"Referenz"_s
                        ? QVariant()
                        : QVariant(importGanzzahl(zelle, ziel.text, ziel.laenge)));
                break;
            case Importart::NameKomma:
                nameSetzen(stamm, zelle.trimmed());
                break;
            case Importart::Hausnummer:
                hausnummerSetzen(stamm, text.trimmed());
                break;
            case Importart::Kontaktgruppe:
                if (!text.isEmpty())
                    kontaktgruppeSetzen(stamm, text);
                break;
            case Importart::Kundenklasse:
                if (!text.isEmpty())
                    kundenklasseSetzen(stamm, text);
                break;
            case Importart::Betreuer:
                if (!text.isEmpty())
                    textSetzen(stamm, ziel.spalte, text);
                checkbetreuer(stamm.value(ziel.spalte).toString());
                break;
            }
        }
    }

private:
    // The column's width cuts what the target's length left.
    static void textSetzen(Dataset &stamm, const QString &spalte, const QString &text)
    {
        kontaktfeldSetzen(stamm, spalte, text);
    }

    static void nameSetzen(Dataset &stamm, const QString &zelle)
    {
        const qsizetype komma = zelle.indexOf(u',');
        if (komma < 0) {
            textSetzen(stamm, u"Nachname"_s, zelle);
            return;
        }
        textSetzen(stamm, u"Nachname"_s, zelle.left(komma).trimmed());
        textSetzen(stamm, u"Vorname"_s, zelle.mid(komma + 1).trimmed());
    }

    // The house number follows the street with one blank; a part that is empty adds no blank.
    static void hausnummerSetzen(Dataset &stamm, const QString &nummer)
    {
        const QString strasse = stamm.value(u"StrasseHausNr"_s).toString().trimmed();
        textSetzen(stamm, u"StrasseHausNr"_s,
            strasse.isEmpty() || nummer.isEmpty() ? strasse + nummer : strasse + u' ' + nummer);
    }

    void kontaktgruppeSetzen(Dataset &stamm, const QString &gruppe)
    {
        textSetzen(stamm, u"KDGROUP"_s, gruppe);
        const QString gespeichert = stamm.value(u"KDGROUP"_s).toString();
        if (!m_gruppen.finden(gespeichert))
            m_gruppen.anfuegen({ { u"Kundengruppe"_s, gespeichert } });
    }

    void kundenklasseSetzen(Dataset &stamm, const QString &klasse)
    {
        textSetzen(stamm, u"KundenklasseText"_s, klasse);
        const QString gespeichert = stamm.value(u"KundenklasseText"_s).toString();
        if (const auto gefunden = m_klassen.finden(gespeichert, u"KundenklasseFarbe"_s)) {
            stamm.setValue(u"KundenklasseFarbe"_s, gefunden->value(0));
            return;
        }
        m_klassen.anfuegen({ { u"KundenklasseText"_s, gespeichert },
            { u"KundenklasseFarbe"_s, stamm.value(u"KundenklasseFarbe"_s).toLongLong() } });
    }

    void checkbetreuer(const QString &name)
    {
        if (!name.isEmpty() && !m_betreuer.finden(name))
            m_betreuer.anfuegen({ { u"Name"_s, name } });
    }

    QList<Importzuordnung> m_zuordnungen;
    Importnachschlageliste m_gruppen;
    Importnachschlageliste m_klassen;
    Importnachschlageliste m_betreuer;
};

// What the contact rules say while a row is written goes into the result, with the row.
class Hinweissammler : public MessageSink
{
public:
    explicit Hinweissammler(QStringList &hinweise)
        : m_hinweise(hinweise)
        , m_vorher(&meldungen())
    {
        setzeMeldungen(this);
    }
    ~Hinweissammler() override
    {
        setzeMeldungen(m_vorher);
    }
    void show(Kind, const QString &text) override
    {
        m_hinweise.append(u"Zeile %1: %2"_s.arg(zeile).arg(text));
    }
    bool ask(const QString &) override
    {
        return false;
    }

    int zeile = 0;

private:
    QStringList &m_hinweise;
    MessageSink *m_vorher;
};

enum class Importschritt { Auslassen, Aktualisieren, Anlegen };

struct Importplan
{
    int zeile;
    Importschritt schritt;
    double referenz;
};

qint64 importSchluessel(double referenz)
{
    return qint64(referenz);
}

// Triggers held back until fortsetzen(), in the transaction that is open: a bulk import writes
// what they would have written with a few statements per block of rows instead of several per
// row. Only on SQLite, where the import's write transaction holds the whole file anyway: they
// are dropped and created again from their stored text, and a failed import rolls back to them.
// On PostgreSQL holding a trigger back locks the table against every other workstation's writes
// until the commit, so there they go on as before, as does a trigger that is not there.
class Ausloeserpause
{
public:
    Ausloeserpause(Connection &db, const QStringList &namen)
        : m_db(db)
    {
        if (db.sqldb())
            return;
        for (const QString &name : namen) {
            const QString text = db.scalar(u"SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = :n"_s,
                                       { { u"n"_s, name } })
                                     .toString();
            // A statement of another dataset still reading on this connection keeps SQLite
            // from changing its schema: the trigger then stays.
            if (!text.isEmpty() && db.tryStep([&] { db.exec(u"DROP TRIGGER %1"_s.arg(db.quoteIdentifier(name))); }))
                m_angehalten.insert(name, text);
        }
    }

    bool angehalten(const QString &name) const
    {
        return m_angehalten.contains(name);
    }

    void fortsetzen()
    {
        for (const QString &erstellung : std::as_const(m_angehalten))
            m_db.exec(erstellung);
        m_angehalten.clear();
    }

private:
    Connection &m_db;
    QMap<QString, QString> m_angehalten; // name -> the statement that created it
};

// The import writes no staff rows: the rules read each staff row once per run. The phone-index
// and birthday rows of a block are written together at its end.
Kontaktumgebung importumgebung(Kontaktumgebung umgebung)
{
    umgebung.betreuer = std::make_shared<Betreuerliste>();
    umgebung.indexpuffer = std::make_shared<Kontaktindexpuffer>();
    return umgebung;
}

class Importlauf
{
public:
    Importlauf(const std::shared_ptr<Connection> &db, const Importauftrag &auftrag,
        const Kontaktumgebung &umgebung, Importergebnis &ergebnis)
        : m_dbZeiger(db)
        , m_db(*db)
        , m_auftrag(auftrag)
        , m_umgebung(importumgebung(umgebung))
        , m_ergebnis(ergebnis)
        , m_zuordnungen(zuordnungenLesen(auftrag.zuweisung, auftrag.abgleich))
        , m_schreiber(*db, m_zuordnungen)
        , m_sammler(ergebnis.hinweise)
    {
        const QString schluesselziel
            = m_auftrag.abgleich == Abgleich::Referenz ? u"Referenz"_s : u"Kundennummer"_s;
        m_schluesselspalte
            = m_auftrag.abgleich == Abgleich::Keiner ? 0 : spalteVon(m_zuordnungen, schluesselziel);
        m_ergebnis.markenspalte = m_schluesselspalte;
    }

    void ausfuehren()
    {
        // New contacts' search rows and mail addresses, and the register's count, are written
        // per block instead of by the triggers per row.
        Ausloeserpause stammPause(m_db,
            { kalvero::schema::kontaktsuchindex::einfuegeausloeser(),
                kalvero::schema::emailadressindex::einfuegeausloeser() });
        Ausloeserpause registerPause(m_db, kalvero::schema::geburtstagskalenderstand::registerausloeser());
        m_stammPause = &stammPause;
        indexLesen();
        m_stundensatz = beraterStundensatz(m_db);
        m_naechsterSchluessel = neueKontaktreferenz(m_db);
        const int von = qMax(m_auftrag.vonZeile, 2);
        const int zeilen = int(m_auftrag.ablage ? m_auftrag.ablage->size() : m_auftrag.zeilen->size());
        const int bis = qMin(m_auftrag.bisZeile, zeilen + 1);
        int zeile = von;
        while (zeile <= bis) {
            const QList<Importplan> plan = planen(zeile, bis);
            blockSchreiben(plan);
        }
        // The keys given here are taken: the counter continues after the last one.
        m_db.exec(u"UPDATE Schluesselzaehler SET Wert = :wert WHERE Tabelle = 'stamm' AND Wert < :wert"_s,
            { { u"wert"_s, m_naechsterSchluessel - 1 } });
        if (registerPause.angehalten(kalvero::schema::geburtstagskalenderstand::registerausloeser().constFirst()))
            kalvero::schema::geburtstagskalenderstand::aenderungenZaehlen(m_db, m_registerzeilen);
        stammPause.fortsetzen();
        registerPause.fortsetzen();
        m_stammPause = nullptr;
    }

    const std::vector<std::pair<double, Archivumzug>> &umzuege() const
    {
        return m_umzuege;
    }

private:
    QStringList zeileDerDatei(int zeile) const
    {
        const int index = zeile - 2;
        if (m_auftrag.ablage)
            return m_auftrag.ablage->row(index);
        return index >= 0 && index < m_auftrag.zeilen->size() ? m_auftrag.zeilen->at(index) : QStringList();
    }

    void indexLesen()
    {
        QSqlQuery abfrage = m_db.exec(u"SELECT Referenz, Kundennummer FROM stamm ORDER BY Referenz"_s);
        while (abfrage.next()) {
            const double referenz = abfrage.value(0).toDouble();
            m_referenzen.insert(importSchluessel(referenz));
            // A customer number that repeats matches its first contact in key order.
            if (const QString nummer = abfrage.value(1).toString().toCaseFolded();
                m_auftrag.abgleich == Abgleich::Kundennummer && !m_kundennummern.contains(nummer))
                m_kundennummern.insert(nummer, referenz);
        }
    }

    QString schluesseltext(int zeile, int laenge) const
    {
        return importGekuerzt(zeileDerDatei(zeile).value(m_schluesselspalte), laenge);
    }

    // Decides for the rows from `zeile` on what each does, up to a block; a row that would update
    // a contact made in the same block starts the next block, so that it finds the stored row.
    QList<Importplan> planen(int &zeile, int bis)
    {
        QList<Importplan> plan;
        QSet<qint64> neuImBlock;
        while (zeile <= bis && plan.size() < blockgroesse) {
            Importplan schritt { zeile, Importschritt::Anlegen, 0 };
            if (m_auftrag.abgleich == Abgleich::Referenz) {
                double referenz = 0;
                try {
                    referenz = importGanzzahl(zeileDerDatei(zeile).value(m_schluesselspalte), u"Referenz"_s, 10);
                } catch (const Importwertfehler &fehler) {
                    throw Importzeilenfehler { zeile, fehler.grund() };
                }
                if (referenz < 1)
                    throw Importzeilenfehler { zeile, u"Die Referenz muss größer als 0 sein."_s };
                schritt.referenz = referenz;
                if (m_referenzen.contains(importSchluessel(referenz))) {
                    if (neuImBlock.contains(importSchluessel(referenz)))
                        break;
                    schritt.schritt = Importschritt::Aktualisieren;
                } else {
                    m_referenzen.insert(importSchluessel(referenz));
                    neuImBlock.insert(importSchluessel(referenz));
                }
            } else if (m_auftrag.abgleich == Abgleich::Kundennummer) {
                const QString nummer = schluesseltext(zeile, 20);
                if (nummer.isEmpty()) {
                    schritt.schritt = Importschritt::Auslassen;
                } else if (const auto it = m_kundennummern.constFind(nummer.toCaseFolded());
                           it != m_kundennummern.cend()) {
                    if (neuImBlock.contains(importSchluessel(*it)))
                        break;
                    schritt.schritt = Importschritt::Aktualisieren;
                    schritt.referenz = *it;
                } else {
                    schritt.referenz = m_naechsterSchluessel++;
                    m_kundennummern.insert(nummer.toCaseFolded(), schritt.referenz);
                    neuImBlock.insert(importSchluessel(schritt.referenz));
                }
            } else {
                schritt.referenz = m_naechsterSchluessel++;
            }
            plan.append(schritt);
            ++zeile;
        }
        return plan;
    }

    void regelnAnbinden(Dataset &stamm)
    {
        stamm.onNewRecord
            = [this](Dataset &d) { kontaktVorbelegen(d, m_neueReferenz, m_umgebung, m_stundensatz); };
        stamm.beforePost = [this](Dataset &d) {
            if (auto umzug = kontaktVorDemSpeichern(d, m_umgebung))
                m_umzuege.emplace_back(d.value(u"Referenz"_s).toDouble(), *umzug);
        };
    }

    void blockSchreiben(const QList<Importplan> &plan)
    {
        QueryDataset vorhandene(m_dbZeiger);
        QStringList platzhalter;
        for (const Importplan &schritt : plan) {
            if (schritt.schritt != Importschritt::Aktualisieren)
                continue;
            const QString name = u"r%1"_s.arg(platzhalter.size());
            platzhalter.append(u":"_s + name);
            vorhandene.setParam(name, schritt.referenz);
        }
        QHash<qint64, int> position;
        if (!platzhalter.isEmpty()) {
            vorhandene.setSql(u"SELECT * FROM stamm WHERE Referenz IN (%1)"_s.arg(platzhalter.join(u", "_s)));
            regelnAnbinden(vorhandene);
            vorhandene.open();
            for (int nr = 1; !vorhandene.eof(); vorhandene.next(), ++nr)
                position.insert(
                    importSchluessel(vorhandene.value(u"Referenz"_s).toDouble()), vorhandene.recNo());
            // The rules set nothing but the row's own fields (the index rows wait in the buffer):
            // the block's changes are written together at its end.
            vorhandene.beginPostBatch();
        }
        QHash<qint64, int> geaendertIn; // the row that last changed a contact
        // New contacts are written together, in the order of their rows.
        QueryDataset neue(m_dbZeiger);
        neue.setSql(u"SELECT * FROM stamm WHERE 1 = 0"_s);
        regelnAnbinden(neue);
        neue.open();
        neue.beginInsertBatch();
        QList<int> neueZeilen;

        for (const Importplan &schritt : plan) {
            m_sammler.zeile = schritt.zeile;
            try {
                switch (schritt.schritt) {
                case Importschritt::Auslassen:
                    m_ergebnis.marken.insert(schritt.zeile, Importmarke::KeinImport);
                    ++m_ergebnis.uebersprungen;
                    break;
                case Importschritt::Aktualisieren:
                    vorhandene.setRecNo(position.value(importSchluessel(schritt.referenz)));
                    vorhandene.edit();
                    m_schreiber.verarbeitungimportstamm(vorhandene, zeileDerDatei(schritt.zeile));
                    vorhandene.post();
                    geaendertIn.insert(importSchluessel(schritt.referenz), schritt.zeile);
                    m_ergebnis.marken.insert(schritt.zeile, Importmarke::Aktualisiert);
                    ++m_ergebnis.aktualisiert;
                    break;
                case Importschritt::Anlegen:
                    m_neueReferenz = schritt.referenz;
                    neue.append();
                    m_schreiber.verarbeitungimportstamm(neue, zeileDerDatei(schritt.zeile));
                    neueZeilen.append(schritt.zeile);
                    neue.post();
                    m_ergebnis.marken.insert(schritt.zeile, Importmarke::Importiert);
                    ++m_ergebnis.neu;
                    break;
                }
            } catch (const Importwertfehler &fehler) {
                throw Importzeilenfehler { schritt.zeile, fehler.grund() };
            } catch (const Dataset::InsertBatchError &fehler) {
                throw Importzeilenfehler { neueZeilen.value(fehler.row(), schritt.zeile),
                    kalvero::db::userMessage(fehler) };
            } catch (const kalvero::db::Abort &) {
                throw Importzeilenfehler { schritt.zeile, u"Der Kontakt wurde nicht gespeichert."_s };
            } catch (const std::exception &fehler) {
                throw Importzeilenfehler { schritt.zeile, kalvero::db::userMessage(fehler) };
            }
        }
        if (vorhandene.inPostBatch()) {
            const QList<Dataset::PostFailure> fehler = vorhandene.endPostBatch();
            if (!fehler.isEmpty())
                throw Importzeilenfehler { geaendertIn.value(importSchluessel(
                                               fehler.first().bookmark.toList().value(0).toDouble())),
                    kalvero::db::userMessage(fehler.first().error) };
        }
        try {
            neue.endInsertBatch();
        } catch (const Dataset::InsertBatchError &fehler) {
            throw Importzeilenfehler { neueZeilen.value(fehler.row()), kalvero::db::userMessage(fehler) };
        }
        // A statement for the whole block names no single row.
        try {
            neueKontakteEintragen(plan);
            m_registerzeilen += m_umgebung.indexpuffer->schreiben(m_db);
        } catch (const kalvero::db::DbError &fehler) {
            throw Importzeilenfehler { plan.first().zeile, kalvero::db::userMessage(fehler) };
        }
    }

    // What the held-back insert triggers would have written for the block's new contacts.
    void neueKontakteEintragen(const QList<Importplan> &plan)
    {
        QList<double> referenzen;
        for (const Importplan &schritt : plan)
            if (schritt.schritt == Importschritt::Anlegen)
                referenzen.append(schritt.referenz);
        namespace schema = kalvero::schema;
        if (m_stammPause->angehalten(schema::kontaktsuchindex::einfuegeausloeser()))
            schema::kontaktsuchindex::neueKontakteEintragen(m_db, referenzen);
        if (m_stammPause->angehalten(schema::emailadressindex::einfuegeausloeser()))
            schema::emailadressindex::neueKontakteEintragen(m_db, referenzen);
    }

    std::shared_ptr<Connection> m_dbZeiger;
    Connection &m_db;
    const Importauftrag &m_auftrag;
    const Kontaktumgebung m_umgebung;
    Importergebnis &m_ergebnis;
    QList<Importzuordnung> m_zuordnungen;
    Zeilenschreiber m_schreiber;
    Hinweissammler m_sammler;
    int m_schluesselspalte = 0;
    double m_stundensatz = 0;
    double m_naechsterSchluessel = 0;
    double m_neueReferenz = 0;
    QSet<qint64> m_referenzen;
    QHash<QString, double> m_kundennummern;
    Ausloeserpause *m_stammPause = nullptr; // while ausfuehren runs
    qint64 m_registerzeilen = 0; // birthday rows deleted and added
    std::vector<std::pair<double, Archivumzug>> m_umzuege;
};

} // namespace kontaktimportintern

void importArchivordnerNachziehen(
    const std::shared_ptr<Connection> &db, const std::vector<std::pair<double, Archivumzug>> &umzuege)
{
    for (const auto &[referenz, umzug] : umzuege) {
        if (umzug.alt.isEmpty()) {
            kontaktordnerAnlegen(umzug.archivpfad, umzug.neu);
            continue;
        }
        QueryDataset kontakt(db);
        kontakt.setSql(u"SELECT * FROM stamm WHERE Referenz = :referenz"_s);
        kontakt.setParam(u"referenz"_s, referenz);
        kontakt.open();
        if (!kontakt.isEmpty())
            kontaktNachDemSpeichern(kontakt, umzug);
    }
}

using namespace kontaktimportintern;

void importauftragPruefen(const Importauftrag &auftrag)
{
    const QList<Importzuordnung> zuordnungen = zuordnungenLesen(auftrag.zuweisung, Abgleich::Referenz);
    if (spalteVon(zuordnungen, u"Nachname"_s) < 0 && spalteVon(zuordnungen, u"Nachname, Vorname"_s) < 0)
        throw kalvero::db::ValidationError(
            u"Es ist keine Feldauswahl Nachname vorhanden, bitte weisen Sie ein Feld zu !"_s);
    const auto fehlt = [](const QString &feld) {
        return kalvero::db::ValidationError(
            u"Sie haben keine Zuweisung mit dem Feld \"%1\" vorgenommen ODER "
            "wählen Sie bitte eine andere Art für den Datenabgleich."_s.arg(feld));
    };
    if (auftrag.abgleich == Abgleich::Referenz && spalteVon(zuordnungen, u"Referenz"_s) < 0)
        throw fehlt(u"Referenz"_s);
    if (auftrag.abgleich == Abgleich::Kundennummer && spalteVon(zuordnungen, u"Kundennummer"_s) < 0)
        throw fehlt(u"Kundennummer"_s);
}

Importergebnis kontakteImportieren(
    const std::shared_ptr<Connection> &db, const Importauftrag &auftrag, const Kontaktumgebung &umgebung)
{
    importauftragPruefen(auftrag);
    schluesselzaehlerSicherstellen(*db);
    Importergebnis ergebnis;
    std::vector<std::pair<double, Archivumzug>> umzuege;
    try {
        // A bound, so memory stays flat however long the file.
        const kalvero::db::SqliteBulkWork cache(*db, 64 * 1024);
        db->wholeTransaction([&] {
            Importlauf lauf(db, auftrag, umgebung, ergebnis);
            lauf.ausfuehren();
            umzuege = lauf.umzuege();
        });
    } catch (const Importzeilenfehler &fehler) {
        // Nothing of the file is stored: no row keeps a colour but the one that stopped it.
        ergebnis.marken.clear();
        ergebnis.marken.insert(fehler.zeile, Importmarke::KeinImport);
        ergebnis.neu = ergebnis.aktualisiert = ergebnis.uebersprungen = 0;
        ergebnis.fehlerzeile = fehler.zeile;
        ergebnis.fehler = fehler.grund;
        return ergebnis;
    }
    importArchivordnerNachziehen(db, umzuege);
    return ergebnis;
}

void kontaktfeldSetzen(Dataset &stamm, const QString &spalte, const QString &text, int laenge)
{
    stamm.setValue(spalte, importGekuerzt(importGekuerzt(text, laenge), stamm.field(spalte).size()));
}

void standardkontaktgruppeSicherstellen(Connection &db)
{
    const QVariantMap name { { u"name"_s, u"Kalvero"_s } };
    if (db.scalar(u"SELECT COUNT(*) FROM KDGROUP WHERE %1 = %2"_s.arg(
                      db.fold(u"Kundengruppe"_s), db.fold(u":name"_s)),
              name)
            .toInt()
        == 0)
        db.exec(u"INSERT INTO KDGROUP (Kundengruppe) VALUES (:name)"_s, name);
}
