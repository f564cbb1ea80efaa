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

// One statement for all numbers of a save: a contact save registers six numbers, and one
// round trip instead of six keeps the save fast on a server.
void nummernSchreiben(Connection &db, const QList<Telefoneintrag> &eintraege, bool mitApid)
{
    if (eintraege.isEmpty())
        return;
    QStringList zeilen;
    QVariantMap parameter;
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const Telefoneintrag &eintrag = eintraege.at(i);
        const QString n = QString::number(i);
        zeilen.append(mitApid ? u"(:n%1, :k%1, :t%1, :a%1)"_s.arg(n) : u"(:n%1, :k%1, :t%1)"_s.arg(n));
        parameter.insert(u"n"_s + n, eintrag.telefonnummer);
        parameter.insert(u"k"_s + n, eintrag.kundennummer);
        parameter.insert(u"t"_s + n, teilnehmer(eintrag.nachname, eintrag.vorname));
        if (mitApid)
            parameter.insert(u"a"_s + n, eintrag.apid);
    }
    const QString spalten = mitApid ? u"Telefonnummer, Kundennummer, Teilnehmer, APID"_s
                                    : u"Telefonnummer, Kundennummer, Teilnehmer"_s;
    const QString aenderung = mitApid
        ? u"Kundennummer = excluded.Kundennummer, Teilnehmer = excluded.Teilnehmer, APID = excluded.APID"_s
        : u"Kundennummer = excluded.Kundennummer, Teilnehmer = excluded.Teilnehmer"_s;
    // A save writes one to six numbers: six texts, kept prepared.
    db.execCountPrepared(u"INSERT INTO Telefonnummern (%1) VALUES %2 ON CONFLICT (Telefonnummer) DO UPDATE SET %3"_s.arg(
                spalten, zeilen.join(u", "_s), aenderung),
        parameter);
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

void geburtstageSchreiben(Connection &db, const Kontaktwert &wert, const QDate &heute, Betreuerliste *liste)
{
    const double referenz = wert(u"Referenz"_s).toDouble();
    const QList<Geburtstagszeile> zeilen = geburtstagszeilen(wert, heute);
    const Betreuerangaben betreuer = zeilen.isEmpty() ? Betreuerangaben {} : geburtstagsbetreuer(db, wert, liste);
    QVariantMap parameter {
        { u"referenz"_s, referenz },
        { u"telefon"_s, wert(u"TelefonPrivat"_s) },
        { u"mobil"_s, wert(u"TelefonMobil"_s) },
        { u"kundennummer"_s, wert(u"Kundennummer"_s) },
        { u"email"_s, wert(u"Email"_s) },
        { u"terminart"_s, terminartGeburtstag },
        { u"pfarbe"_s, betreuer.farbe },
        { u"pnachname"_s, betreuer.nachname },
        { u"pvorname"_s, betreuer.vorname },
        { u"personalnummer"_s, wert(u"Personalnummer"_s) },
    };
    QStringList werte;
    for (qsizetype i = 0; i < zeilen.size(); ++i) {
        const Geburtstagszeile &zeile = zeilen.at(i);
        const QString n = QString::number(i);
        werte.append(u"(:geburtsdatum%1, :nachname%1, :vorname%1, :referenz, :telefon, :mobil, :alter%1,"
                     " :kundennummer, :lfd%1, :email, :gebkal%1, :guid%1, :terminart, :pfarbe, :pnachname,"
                     " :pvorname, :personalnummer)"_s.arg(n));
        parameter.insert(u"geburtsdatum"_s + n, QDateTime(zeile.geburtsdatum, QTime(0, 0)));
        parameter.insert(u"nachname"_s + n, zeile.nachname);
        parameter.insert(u"vorname"_s + n, zeile.vorname);
        parameter.insert(u"alter"_s + n, zeile.alter);
        parameter.insert(u"lfd"_s + n, QDateTime(zeile.gebDatLfd, QTime(0, 0)));
        parameter.insert(u"gebkal"_s + n, zeile.gebKal);
        parameter.insert(u"guid"_s + n, kalvero::db::newGuid());
    }
    imSelbenSchritt(db, [&] {
        geburtstageLoeschen(db, referenz);
        if (!werte.isEmpty())
            db.execCountPrepared(
                u"INSERT INTO Geburtsdaten (Geburtsdatum, Nachname, Vorname, Referenz, Telefon, MobilTelefon,"
                " %1, Kundennummer, GebDatlfd, Email, GebKal, GEBGUID, TerminArt, PFarbe, PNachname, "
                "PVorname,"
                " Personalnummer) VALUES %2"_s.arg(db.quoteIdentifier(u"Alter"_s), werte.join(u", "_s)),
                parameter);
    });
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
