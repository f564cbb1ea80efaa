#include "contacts/lists/kontaktlistenregeln.h"

#include "contacts/schnellsuchabfrage.h"
#include "core/records/kontaktindex.h"
#include "core/records/kontaktregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace kontaktliste {

namespace {

QString kontaktlisteText(const Dataset &liste, const QString &feld)
{
    return liste.value(feld).toString();
}

// Where a contact still has records that must not lose their contact, in German; empty: none.
QString loeschsperre(kalvero::db::Connection &db, double referenz)
{
    static const QHash<QString, QString> namen { { u"abschl"_s, u"Verträge"_s }, { u"depot"_s, u"Depots"_s },
        { u"Rechnung"_s, u"Rechnungen"_s }, { u"Letter"_s, u"Briefe"_s }, { u"Email"_s, u"E-Mails"_s },
        { u"EmailEingang"_s, u"eingegangene E-Mails"_s } };
    QStringList gefunden;
    for (const Kontakttabelle &t : sperrendeTabellen()) {
        const QVariant da
            = db.scalar(u"SELECT 1 FROM %1 WHERE %2 = :referenz LIMIT 1"_s.arg(t.tabelle, t.spalte),
                { { u"referenz"_s, referenz } });
        if (da.isValid() && !da.isNull())
            gefunden << namen.value(t.tabelle, t.tabelle);
    }
    return gefunden.join(u", "_s);
}

} // namespace

QString listenSql()
{
    return u"SELECT * FROM stamm WHERE NichtInListeAnzeigen = FALSE"_s;
}

QString nichtMehrGueltigSql()
{
    return u"SELECT * FROM stamm WHERE NichtInListeAnzeigen <> FALSE"_s;
}

std::optional<Filter> suchmerkmalFilter(kalvero::db::Connection &db, const QStringList &felder, bool und)
{
    if (felder.value(0).trimmed().isEmpty())
        return std::nullopt;
    Filter filter;
    QStringList bedingungen;
    for (qsizetype i = 0; i < felder.size() && i < 5; ++i) {
        const QString text = felder.at(i).trimmed();
        if (text.isEmpty())
            continue;
        const QString name = u"merkmal%1"_s.arg(i + 1);
        // Folded in the statement by the engine's own rule, the text in the program the same way.
        bedingungen << u"%1 LIKE :%2 ESCAPE '\\'"_s.arg(db.fold(u"Suchmerkmale"_s), name);
        filter.parameter.insert(name, schnellsuche::suchmuster(text, false));
    }
    filter.sql = listenSql() + u" AND ("_s + bedingungen.join(und ? u" AND "_s : u" OR "_s) + u')';
    return filter;
}

bool buchstabeSuchen(kalvero::db::QueryDataset &liste, const QString &buchstabe)
{
    if (liste.sort() != namensordnung)
        liste.setSort(namensordnung);
    liste.first();
    // The first listed contact in name order whose surname starts with the letter in either
    // case, found on the surname index as two ranges instead of folding every surname. It is
    // also the first of a filtered list whenever the filter keeps it; otherwise the dataset
    // searches its own rows.
    const QString gross = buchstabe.toUpper();
    const QString klein = buchstabe.toLower();
    const auto danach
        = [](const QString &text) { return text.left(text.size() - 1) + QChar(text.back().unicode() + 1); };
    if (buchstabe.size() == 1 && gross != klein) {
        const QVariant referenz
            = liste.connection()->scalar(u"SELECT Referenz FROM stamm WHERE NichtInListeAnzeigen = FALSE"
                                         u" AND ((Nachname >= :gross AND Nachname < :grossBis) OR (Nachname "
                                         u">= :klein AND Nachname < :kleinBis))"
                                         " ORDER BY Nachname, Vorname, Referenz LIMIT 1"_s,
                { { u"gross"_s, gross }, { u"grossBis"_s, danach(gross) }, { u"klein"_s, klein },
                    { u"kleinBis"_s, danach(klein) } });
        if (referenz.isValid() && !referenz.isNull() && liste.locate(u"Referenz"_s, referenz.toDouble()))
            return true;
    }
    return liste.locate(u"Nachname"_s, buchstabe,
        kalvero::db::LocateOption::CaseInsensitive | kalvero::db::LocateOption::PartialKey);
}

const QList<Kontakttabelle> &mitgeloeschteTabellen()
{
    static const QList<Kontakttabelle> tabellen { { u"TermineNeu"_s, u"Referenz"_s },
        { u"leistungen"_s, u"Referenz"_s }, { u"StammEinwilligung"_s, u"Referenz"_s },
        { u"Mailings"_s, u"Referenz"_s }, { u"EmailAdressen"_s, u"Referenz"_s } };
    return tabellen;
}

const QList<Kontakttabelle> &sperrendeTabellen()
{
    static const QList<Kontakttabelle> tabellen { { u"abschl"_s, u"Referenz"_s },
        { u"depot"_s, u"Referenz"_s }, { u"Rechnung"_s, u"Kundennummer"_s }, { u"Letter"_s, u"Referenz"_s },
        { u"Email"_s, u"Referenz"_s }, { u"EmailEingang"_s, u"Referenz"_s } };
    return tabellen;
}

Loeschergebnis kontakteLoeschen(Dataset &liste, const QVariantList &zeilen)
{
    kalvero::db::Connection &db = *liste.connection();
    Loeschergebnis ergebnis;
    const auto loeschen = [&] {
        for (const QVariant &zeile : zeilen) {
            if (!liste.gotoBookmark(zeile))
                continue;
            const double referenz = liste.value(u"Referenz"_s).toDouble();
            const QString name
                = kontaktlisteText(liste, u"Nachname"_s) + u", "_s + kontaktlisteText(liste, u"Vorname"_s);
            if (const QString sperre = loeschsperre(db, referenz); !sperre.isEmpty()) {
                ergebnis.abgelehnt << u"%1 (%2): es gibt noch %3"_s.arg(
                    name, kalvero::db::formatKey(referenz), sperre);
                continue;
            }
            for (const Kontakttabelle &t : mitgeloeschteTabellen())
                db.exec(u"DELETE FROM %1 WHERE %2 = :referenz"_s.arg(t.tabelle, t.spalte),
                    { { u"referenz"_s, referenz } });
            db.exec(u"DELETE FROM Telefonnummern WHERE Kundennummer = :schluessel"_s,
                { { u"schluessel"_s, kalvero::db::formatKey(referenz) } });
            liste.remove();
            ++ergebnis.geloescht;
        }
    };
    try {
        db.transaction(loeschen);
    } catch (...) {
        // Every delete went back; the list shows the stored rows again before the error is told.
        try {
            liste.requery();
        } catch (const kalvero::db::DbError &) { }
        throw;
    }
    return ergebnis;
}

Rundgangergebnis kontakteAufbereiten(
    Dataset &liste, const QString &archivpfad, const std::function<void()> &zwischendurch)
{
    Rundgangergebnis ergebnis;
    kalvero::db::Connection &db = *liste.connection();
    const int breite
        = liste.field(u"ArchivReferenz"_s).size() > 0 ? liste.field(u"ArchivReferenz"_s).size() : 100;
    for (liste.first(); !liste.eof(); liste.next()) {
        ++ergebnis.kontakte;
        const QString soll = archivReferenz(kontaktlisteText(liste, u"Nachname"_s),
            kontaktlisteText(liste, u"Vorname"_s), liste.value(u"Referenz"_s).toDouble(), breite);
        try {
            if (soll != kontaktlisteText(liste, u"ArchivReferenz"_s)) {
                // The reference changes: a real change of the contact, saved with all its rules.
                liste.edit();
                liste.post();
                ++ergebnis.gespeichert;
            } else {
                telefonnummernRegistrieren(
                    db, kontakttelefone([&](const QString &spalte) { return liste.value(spalte); }));
                kontaktordnerAnlegen(archivpfad, soll);
            }
        } catch (const kalvero::db::DbError &fehler) {
            liste.cancel();
            ergebnis.fehler << fehler.message();
        } catch (const kalvero::db::ValidationError &fehler) {
            liste.cancel();
            ergebnis.fehler << fehler.message();
        }
        if (zwischendurch)
            zwischendurch();
    }
    liste.first();
    return ergebnis;
}

} // namespace kontaktliste
