#include "contacts/lists/kontaktlistenregeln.h"

#include "contacts/schnellsuchabfrage.h"
#include "core/records/kontaktindex.h"
#include "core/records/kontaktregeln.h"
#include "dbadmin/kontaktlistenbuchstaben.h"
#include "dbadmin/kontaktlistenzaehler.h"
#include "dbadmin/kontaktsuchindex.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/ordering.h"
#include "platform/db/values.h"

#include <algorithm>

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

// The number of listed contacts whose characteristics meet the condition (made by `bedingung`
// for a folded column), counted per distinct text from IX_stamm_Liste_Suchmerkmale (SQLite:
// IX_stamm_Suchmerkmale_Liste) instead of testing every contact's text. Up to `wenigeTexte`
// texts are found by stepping from one to the next in the index and only the matching ones are
// counted; with more, one pass over the index groups them. Each text is folded by the engine's
// rule, as the filter folds it (on SQLite the program's folding, which the search table's folded
// column follows for the patterns it serves).
QString merkmalZaehlSql(kalvero::db::Connection &db, const std::function<QString(const QString &)> &bedingung)
{
    constexpr int wenigeTexte = 500;
    const QString liste = u"stamm WHERE NichtInListeAnzeigen = FALSE"_s;
    const QString texte
        = u"WITH RECURSIVE texte (wert, nummer) AS ("
          "SELECT MIN(Suchmerkmale), 1 FROM %1"
          " UNION ALL SELECT (SELECT MIN(Suchmerkmale) FROM %1 AND Suchmerkmale > t.wert), t.nummer + 1"
          " FROM texte t WHERE t.wert IS NOT NULL AND t.nummer <= %2) "_s.arg(liste)
              .arg(wenigeTexte);
    if (!db.sqldb()) {
        // SQLite has no lateral join: each matching text's contacts are counted in a subquery.
        return texte
            + u"SELECT CASE WHEN EXISTS (SELECT 1 FROM texte WHERE wert IS NULL) "
              "THEN (SELECT COALESCE(SUM(z.anzahl), 0) FROM (SELECT"
              " (SELECT COUNT(*) FROM %1 AND Suchmerkmale = t.wert) AS anzahl"
              " FROM texte t WHERE t.wert IS NOT NULL AND %2) z) "
              "ELSE (SELECT COALESCE(SUM(g.anzahl), 0) FROM"
              " (SELECT Suchmerkmale, COUNT(*) AS anzahl FROM %1 GROUP BY Suchmerkmale) g WHERE %3) END"_s
                  .arg(liste, bedingung(db.fold(u"t.wert"_s)), bedingung(db.fold(u"g.Suchmerkmale"_s)));
    }
    return texte
        + u"SELECT CAST(CASE WHEN EXISTS (SELECT 1 FROM texte WHERE wert IS NULL) "
          "THEN (SELECT COALESCE(SUM(z.anzahl), 0) FROM texte t CROSS JOIN LATERAL"
          " (SELECT COUNT(*) AS anzahl FROM %1 AND Suchmerkmale = t.wert) z WHERE %2) "
          "ELSE (SELECT COALESCE(SUM(g.anzahl), 0) FROM"
          " (SELECT Suchmerkmale, COUNT(*) AS anzahl FROM %1 GROUP BY Suchmerkmale OFFSET 0) g WHERE %3) "
          "END AS BIGINT)"_s.arg(liste, bedingung(u"lower(t.wert)"_s), bedingung(u"lower(g.Suchmerkmale)"_s));
}

} // namespace

QString listenSql()
{
    return u"SELECT * FROM stamm WHERE NichtInListeAnzeigen = FALSE"_s;
}

void ungefiltert(kalvero::db::QueryDataset &liste)
{
    liste.setSql(listenSql());
    const QString zaehlen = kalvero::schema::kontaktlistenzaehler::zaehlSql(*liste.connection());
    if (!zaehlen.isEmpty())
        liste.setCountSql(zaehlen);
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
    QStringList namen;
    for (qsizetype i = 0; i < felder.size() && i < 5; ++i) {
        const QString text = felder.at(i).trimmed();
        if (text.isEmpty())
            continue;
        const QString name = u"merkmal%1"_s.arg(i + 1);
        namen << name;
        filter.parameter.insert(name, schnellsuche::suchmuster(text, false));
    }
    const QString verknuepfung = und ? u" AND "_s : u" OR "_s;
    const auto bedingung = [&](const QString &spalte) {
        QStringList teile;
        for (const QString &name : std::as_const(namen))
            teile << u"%1 LIKE :%2 ESCAPE '\\'"_s.arg(spalte, name);
        return u'(' + teile.join(verknuepfung) + u')';
    };
    const bool ueberSuchtabelle = !db.sqldb()
        && std::all_of(filter.parameter.cbegin(), filter.parameter.cend(),
            [](const QVariant &muster) { return merkmalGefaltetVergleichbar(muster.toString()); });
    if (!ueberSuchtabelle) {
        // Folded in the statement by the engine's own rule, the text in the program the same way;
        // PostgreSQL serves it from the trigram index on the folded characteristics.
        filter.sql = listenSql() + u" AND "_s + bedingung(db.fold(u"Suchmerkmale"_s));
        filter.zaehlSql = merkmalZaehlSql(db, bedingung);
        return filter;
    }
    // SQLite reads the characteristics from the narrow search table instead of every contact's
    // wide row. Its folded column matches exactly as the program's folding does for these
    // patterns, except where a capital I with dot lower-cases into two characters: such rows
    // are matched by the program's folding. A page in name order walks the list's index and
    // looks each contact up in the search table (the hint says few match); the count tests each
    // distinct text once, as on PostgreSQL.
    namespace suchindex = kalvero::schema::kontaktsuchindex;
    const QString typisch = u"s."_s + kalvero::db::quoteName(suchindex::merkmale);
    const QString wo
        = u" WHERE stamm.NichtInListeAnzeigen = FALSE AND likelihood(CASE WHEN instr(%1, char(304)) = 0"
          u" THEN %2 ELSE %3 END, 0.05)"_s.arg(typisch,
              bedingung(u"s."_s + kalvero::db::quoteName(suchindex::merkmaleGefaltet)),
              bedingung(db.fold(typisch)));
    const QString tabelle = kalvero::db::quoteName(suchindex::tabelle);
    const QString schluessel = kalvero::db::quoteName(suchindex::referenz);
    filter.sql
        = u"SELECT stamm.* FROM stamm JOIN %1 AS s ON s.%2 = stamm.Referenz"_s.arg(tabelle, schluessel) + wo;
    filter.zaehlSql = merkmalZaehlSql(db, bedingung);
    return filter;
}

bool merkmalGefaltetVergleichbar(const QString &muster)
{
    return std::all_of(muster.cbegin(), muster.cend(), [](QChar c) { return c.unicode() < 0x180; });
}

// PostgreSQL: at most this many contacts are read past to place a letter's first contact from the
// end of the list.
constexpr int abEndeHoechstensPostgres = 20000;

bool buchstabeSuchen(kalvero::db::QueryDataset &liste, const QString &buchstabe)
{
    using kalvero::db::OrderTerm;
    if (liste.sort() != namensordnung)
        liste.setSort(namensordnung);
    liste.first();
    if (buchstabe.size() != 1 || !buchstabe.at(0).isLetter())
        return false;
    // The first contact of the list in German name order from the letter on (Ä with A), read
    // from the list's own statement as one range of its index; it starts with the letter unless
    // the list has no such contact.
    kalvero::db::Connection &db = *liste.connection();
    const auto term = [](const QString &spalte) {
        return OrderTerm { spalte, false, false, OrderTerm::Form::GermanText };
    };
    const QList<OrderTerm> ordnung
        = kalvero::db::germanOrder({ term(u"Nachname"_s), term(u"Vorname"_s), { u"Referenz"_s } }, db);
    const OrderTerm &name = ordnung.first();
    QVariantMap parameter = liste.params();
    const QString von = kalvero::db::addParam(parameter, kalvero::db::termValue(name, buchstabe.toUpper()));
    const QString abBuchstabe = u"FROM (%1) kalvero_q WHERE %2 >= %3"_s.arg(
        liste.sql(), kalvero::db::termExpression(name, db), von);
    QSqlQuery erster = db.exec(
        u"SELECT Referenz, Nachname %1%2 LIMIT 1"_s.arg(abBuchstabe, kalvero::db::orderByClause(ordnung, db)),
        parameter);
    if (!erster.next() || anfangsbuchstabe(erster.value(1).toString()) != buchstabe.toUpper())
        return false;
    const QVariant referenz = erster.value(0);
    // Placing the contact means knowing how many come before it. For the whole list the database
    // keeps that number per letter; it is taken when its total agrees with the list's number and
    // the contact is then found where it says.
    const int alle = liste.recordCount();
    if (liste.sql() == listenSql() && liste.params().isEmpty()) {
        const auto stelle = kalvero::schema::kontaktlistenbuchstaben::stelle(db, buchstabe.at(0));
        if (stelle && stelle->alle == alle && liste.locateAt(u"Referenz"_s, referenz, stelle->davor)
            && liste.value(u"Referenz"_s) == referenz)
            return true;
    }
    // Otherwise (a filtered list, or a number out of step) a locate counts them; near the end of
    // the alphabet it is cheaper to count those from the letter on (one index range, the
    // count stopped at a limit) and take them from the list's number, and the page is then read
    // from the end. Reading it skips the rows after it: SQLite steps over index entries, but
    // PostgreSQL reads each skipped contact, so it goes this way for a few thousand only.
    const int grenze = db.sqldb() ? std::min(alle / 2, abEndeHoechstensPostgres) : alle / 2;
    const int abDa = db.scalar(u"SELECT COUNT(*) FROM (SELECT 1 %1 LIMIT %2) kalvero_n"_s.arg(
                                   abBuchstabe, QString::number(grenze + 1)),
                         parameter)
                         .toInt();
    if (abDa > 0 && abDa <= grenze) {
        liste.setRecNo(alle - abDa + 1);
        if (liste.value(u"Referenz"_s) == referenz)
            return true;
    }
    // A list changed meanwhile, or a letter in the first half.
    return liste.locate(u"Referenz"_s, referenz);
}

QString anfangsbuchstabe(const QString &name)
{
    // The base letter of an accented first letter: Ä gives A, ı and İ give I.
    const QString zerlegt = name.left(1).normalized(QString::NormalizationForm_D);
    return zerlegt.left(1).toUpper();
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
