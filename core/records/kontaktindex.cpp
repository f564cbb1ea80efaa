#include "core/records/kontaktindex.h"

#include "core/common/gf.h"
#include "core/common/textroutinen.h"
#include "core/records/geburtstag.h"
#include "core/upkeep/datenpflege.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <QSqlRecord>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

// The index keeps at most this many digits of a number (the width of its key column).
constexpr int indexstellen = 25;

// The later of two equal numbers wins, as if each had been written on its own.
QList<Telefoneintrag> letzteJeNummer(const QList<Telefoneintrag> &eintraege)
{
    QList<Telefoneintrag> ergebnis;
    QHash<QString, qsizetype> position;
    for (Telefoneintrag eintrag : eintraege) {
        eintrag.telefonnummer = indexnummer(eintrag.telefonnummer);
        if (eintrag.telefonnummer.isEmpty())
            continue;
        const auto gefunden = position.constFind(eintrag.telefonnummer);
        if (gefunden != position.cend()) {
            ergebnis[*gefunden] = eintrag;
        } else {
            position.insert(eintrag.telefonnummer, ergebnis.size());
            ergebnis.append(eintrag);
        }
    }
    return ergebnis;
}

// Rows per statement of a multi-row write: a save's few rows in one statement, and many rows
// (an import) in statements of 16, 32 or 64 rows, so that a few statement texts stay prepared.
qsizetype zeilenJeAnweisung(qsizetype verbleibend)
{
    if (verbleibend <= 8)
        return verbleibend;
    qsizetype zeilen = 64;
    while (zeilen > verbleibend)
        zeilen /= 2;
    return zeilen;
}

// Writes rows of positional values, each as "(?, ...)", with one statement per
// zeilenJeAnweisung rows; kopf: the statement before the rows, ende: what follows them.
// Returns the number of rows the statements changed.
int zeilenSchreiben(Connection &db, const QString &kopf, const QList<QVariantList> &zeilen, const QString &ende = {})
{
    int geschrieben = 0;
    for (qsizetype erste = 0; erste < zeilen.size();) {
        const qsizetype anzahl = zeilenJeAnweisung(zeilen.size() - erste);
        const QString tupel
            = u'(' + QStringList(zeilen.at(erste).size(), u"?"_s).join(u", "_s) + u')';
        QVariantList werte;
        for (qsizetype i = erste; i < erste + anzahl; ++i)
            werte += zeilen.at(i);
        geschrieben += db.execCountPreparedPositional(kopf + QStringList(anzahl, tupel).join(u", "_s) + ende, werte);
        erste += anzahl;
    }
    return geschrieben;
}

// One statement for all numbers of a save: a contact save registers six numbers, and one
// round trip instead of six keeps the save fast on a server.
void nummernSchreiben(Connection &db, const QList<Telefoneintrag> &eintraege, bool mitApid)
{
    QList<QVariantList> zeilen;
    for (const Telefoneintrag &eintrag : eintraege) {
        QVariantList werte { eintrag.telefonnummer, eintrag.kundennummer, teilnehmer(eintrag.nachname, eintrag.vorname) };
        if (mitApid)
            werte << eintrag.apid;
        zeilen.append(werte);
    }
    const QString spalten = mitApid ? u"Telefonnummer, Kundennummer, Teilnehmer, APID"_s
                                    : u"Telefonnummer, Kundennummer, Teilnehmer"_s;
    const QString aenderung = mitApid
        ? u"Kundennummer = excluded.Kundennummer, Teilnehmer = excluded.Teilnehmer, APID = excluded.APID"_s
        : u"Kundennummer = excluded.Kundennummer, Teilnehmer = excluded.Teilnehmer"_s;
    zeilenSchreiben(db, u"INSERT INTO Telefonnummern (%1) VALUES "_s.arg(spalten), zeilen,
        u" ON CONFLICT (Telefonnummer) DO UPDATE SET "_s + aenderung);
}

// Several statements that stand or fall together. Inside a running transaction (a contact's
// save) that transaction already does it, and a savepoint would only cost two more statements.
void imSelbenSchritt(Connection &db, const std::function<void()> &arbeit)
{
    if (db.inTransaction())
        arbeit();
    else
        db.transaction(arbeit);
}

QDate datumVon(const QVariant &wert)
{
    return wert.toDateTime().date();
}

QString textVon(const Kontaktwert &wert, const QString &spalte)
{
    return wert(spalte).toString();
}

struct Person
{
    QString geburtsdatum;
    QString lebendFlag; // empty: the row is written whenever the date is set
    QString nachname;
    QString vorname;
    QString gebKal;
};

const QList<Person> &personen()
{
    static const QList<Person> liste = [] {
        QList<Person> p {
            { u"Geburtsdatum"_s, u"verstorben"_s, u"Nachname"_s, u"Vorname"_s, u"GebKal"_s },
            { u"GebDatLebenspartner"_s, u"verstorbenLebenspartner"_s, u"NachnameLebenspartner"_s,
                u"VornameLebenspartner"_s, u"GebKalPartner"_s },
        };
        for (int kind = 1; kind <= 5; ++kind)
            p.append(
                { u"GebDatKind%1"_s.arg(kind), {}, u"Nachname"_s, u"Kind%1"_s.arg(kind), u"GebKalKinder"_s });
        return p;
    }();
    return liste;
}

} // namespace

QString indexnummer(const QString &telefonnummer)
{
    return stringtonumber(telefonnummer).left(indexstellen);
}

QString teilnehmer(const QString &nachname, const QString &vorname)
{
    if (vorname.isEmpty())
        return nachname.trimmed();
    return (nachname + u", "_s + vorname).trimmed();
}

int telefonnummernRegistrieren(Connection &db, const QList<Telefoneintrag> &eintraege)
{
    const QList<Telefoneintrag> zuSchreiben = letzteJeNummer(eintraege);
    QList<Telefoneintrag> ohneApid, mitApid;
    for (const Telefoneintrag &eintrag : zuSchreiben)
        (eintrag.apid.isEmpty() ? ohneApid : mitApid).append(eintrag);
    imSelbenSchritt(db, [&] {
        nummernSchreiben(db, ohneApid, false);
        nummernSchreiben(db, mitApid, true);
    });
    return int(zuSchreiben.size());
}

QList<Geburtstagszeile> geburtstagszeilen(const Kontaktwert &wert, const QDate &heute)
{
    QList<Geburtstagszeile> zeilen;
    for (const Person &person : personen()) {
        const QDate geburt = datumVon(wert(person.geburtsdatum));
        if (!geburt.isValid() || (!person.lebendFlag.isEmpty() && wert(person.lebendFlag).toBool()))
            continue;
        Geburtstagszeile zeile;
        zeile.geburtsdatum = geburt;
        zeile.nachname = textVon(wert, person.nachname);
        zeile.vorname = textVon(wert, person.vorname);
        zeile.gebKal = wert(person.gebKal).toBool();
        zeile.gebDatLfd = geburtstagImJahr(geburt, heute.year());
        if (heute > zeile.gebDatLfd)
            zeile.gebDatLfd = geburtstagImJahr(geburt, heute.year() + 1);
        zeile.alter = zeile.gebDatLfd.year() - geburt.year();
        zeilen.append(zeile);
    }
    return zeilen;
}

void geburtstageLoeschen(Connection &db, double referenz)
{
    db.execCountPrepared(
        u"DELETE FROM Geburtsdaten WHERE Referenz = :referenz"_s, QVariantMap { { u"referenz"_s, referenz } });
}

std::optional<Betreuerangaben> betreuerangaben(Connection &db, const QVariant &personalnummer)
{
    // Every new contact and every save with birthdays asks: kept prepared.
    const auto personal
        = db.firstRowPrepared(u"SELECT Nachname, Vorname, %1 FROM Personal WHERE Personalnummer = :p"_s.arg(
                                  personalfarbeSql(u"Farbe"_s)),
            QVariantMap { { u"p"_s, personalnummer } });
    if (!personal)
        return std::nullopt;
    return Betreuerangaben { personal->value(0), personal->value(1), personal->value(2) };
}

std::optional<Betreuerangaben> Betreuerliste::angaben(Connection &db, const QVariant &personalnummer)
{
    const QString schluessel = personalnummer.isNull() ? QString() : personalnummer.toString();
    auto it = m_angaben.constFind(schluessel);
    if (it == m_angaben.cend())
        it = m_angaben.insert(schluessel, betreuerangaben(db, personalnummer));
    return *it;
}

namespace {

// The staff member of a contact's birthday rows: as the staff row has them now (a contact saved
// before its staff row had names or a colour still carries the old ones), else as the contact
// row has them, with no colour as white.
Betreuerangaben geburtstagsbetreuer(Connection &db, const Kontaktwert &wert, Betreuerliste *liste)
{
    const QVariant farbe = wert(u"PFarbe"_s);
    const QVariant personalnummer = wert(u"Personalnummer"_s);
    return (liste ? liste->angaben(db, personalnummer) : betreuerangaben(db, personalnummer))
        .value_or(Betreuerangaben { wert(u"PNachname"_s), wert(u"PVorname"_s),
            farbe.isNull() || farbe.toLongLong() == 0 ? QVariant(keineFarbe) : farbe });
}

} // namespace

namespace {

// A contact's register rows in the column order of geburtstagEinfuegen.
QList<QVariantList> geburtstagswerte(
    Connection &db, const Kontaktwert &wert, const QDate &heute, Betreuerliste *liste)
{
    const QList<Geburtstagszeile> zeilen = geburtstagszeilen(wert, heute);
    if (zeilen.isEmpty())
        return {};
    const Betreuerangaben betreuer = geburtstagsbetreuer(db, wert, liste);
    QList<QVariantList> werte;
    for (const Geburtstagszeile &zeile : zeilen)
        werte.append({ QDateTime(zeile.geburtsdatum, QTime(0, 0)), zeile.nachname, zeile.vorname,
            wert(u"Referenz"_s).toDouble(), wert(u"TelefonPrivat"_s), wert(u"TelefonMobil"_s), zeile.alter,
            wert(u"Kundennummer"_s), QDateTime(zeile.gebDatLfd, QTime(0, 0)), wert(u"Email"_s), zeile.gebKal,
            kalvero::db::newGuid(), terminartGeburtstag, betreuer.farbe, betreuer.nachname, betreuer.vorname,
            wert(u"Personalnummer"_s) });
    return werte;
}

int geburtstageEinfuegen(Connection &db, const QList<QVariantList> &zeilen)
{
    return zeilenSchreiben(db,
        u"INSERT INTO Geburtsdaten (Geburtsdatum, Nachname, Vorname, Referenz, Telefon, MobilTelefon, %1,"
        " Kundennummer, GebDatlfd, Email, GebKal, GEBGUID, TerminArt, PFarbe, PNachname, PVorname,"
        " Personalnummer) VALUES "_s.arg(db.quoteIdentifier(u"Alter"_s)),
        zeilen);
}

} // namespace

void geburtstageSchreiben(Connection &db, const Kontaktwert &wert, const QDate &heute, Betreuerliste *liste)
{
    const double referenz = wert(u"Referenz"_s).toDouble();
    const QList<QVariantList> zeilen = geburtstagswerte(db, wert, heute, liste);
    imSelbenSchritt(db, [&] {
        geburtstageLoeschen(db, referenz);
        geburtstageEinfuegen(db, zeilen);
    });
}

void Kontaktindexpuffer::telefoneMerken(const QList<Telefoneintrag> &eintraege)
{
    m_telefone += eintraege;
}

void Kontaktindexpuffer::geburtstageMerken(
    Connection &db, const Kontaktwert &wert, const QDate &heute, Betreuerliste *betreuer)
{
    const double referenz = wert(u"Referenz"_s).toDouble();
    if (!m_geburtstage.contains(referenz))
        m_referenzen.append(referenz);
    m_geburtstage.insert(referenz, geburtstagswerte(db, wert, heute, betreuer));
}

qint64 Kontaktindexpuffer::schreiben(Connection &db)
{
    qint64 geaendert = 0;
    imSelbenSchritt(db, [&] {
        telefonnummernRegistrieren(db, m_telefone);
        QStringList schluessel;
        QList<QVariantList> zeilen;
        for (double referenz : std::as_const(m_referenzen)) {
            schluessel << kalvero::db::formatKey(referenz);
            zeilen += m_geburtstage.value(referenz);
        }
        // The keys as numbers in the text, planned afresh: a prepared statement keeps the plan
        // it was given while the table was still small (PostgreSQL then read the whole table
        // for every block of a long import).
        if (!schluessel.isEmpty())
            geaendert = db.execCount(
                u"DELETE FROM Geburtsdaten WHERE Referenz IN (%1)"_s.arg(schluessel.join(u", "_s)));
        geaendert += geburtstageEinfuegen(db, zeilen);
    });
    m_telefone.clear();
    m_referenzen.clear();
    m_geburtstage.clear();
    return geaendert;
}

void geburtstageRegistrieren(Connection &db, const QString &referenz, bool loeschung, const QDate &heute)
{
    bool istZahl = false;
    const double schluessel = referenz.trimmed().toDouble(&istZahl);
    if (!istZahl)
        return;
    if (loeschung) {
        geburtstageLoeschen(db, schluessel);
        return;
    }
    QSqlQuery zeile
        = db.exec(u"SELECT * FROM stamm WHERE Referenz = :referenz"_s, { { u"referenz"_s, schluessel } });
    if (!zeile.next()) {
        geburtstageLoeschen(db, schluessel);
        return;
    }
    const kalvero::db::TableInfo stamm = db.resolveTable(u"stamm"_s);
    const QSqlRecord satz = zeile.record();
    const Kontaktwert wert = [&](const QString &spalte) {
        const kalvero::db::ColumnInfo *spalteInfo = stamm.column(spalte);
        const int index = satz.indexOf(spalte);
        if (!spalteInfo || index < 0)
            return QVariant();
        return kalvero::db::fromDb(satz.value(index), spalteInfo->type);
    };
    geburtstageSchreiben(db, wert, heute);
}

bool TGF::RegisterPhoneNumber(const QString &Telefonnummer, const QString &Kundennummer, const QString &Name2,
    const QString &Name1, const QString &apid)
{
    if (indexnummer(Telefonnummer).isEmpty())
        return false;
    return telefonnummernRegistrieren(
               hauptverbindung(), { { Telefonnummer, Kundennummer, Name2, Name1, apid } })
        > 0;
}

void TGF::registergeburtstage(const QString &GebReferenz, bool Loeschung)
{
    if (GebReferenz.isEmpty())
        return;
    geburtstageRegistrieren(hauptverbindung(), GebReferenz, Loeschung, kalvero::Clock::today());
}
