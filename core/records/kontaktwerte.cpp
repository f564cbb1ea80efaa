/*
 * Looks up single values of a contact by its key given as text. Both lookups first turn that text
 * into the numeric key and answer empty or 0 without a query when it is no number. Asking for the
 * archive reference can also write: a contact without one gets it stored, and then its folder is
 * made.
 */
#include "core/records/kontaktwerte.h"

#include "core/common/textroutinen.h"
#include "core/records/kontaktregeln.h"
#include "platform/db/connection.h"

#include <optional>

namespace {

// The width of stamm.ArchivReferenz: SQLite would store a longer text, PostgreSQL
// refuses it; both engines must give the same answer.
constexpr int archivReferenzBreite = 100;

// Surrounding blanks are dropped; empty or non-numeric text gives nullopt, so it is not mistaken
// for key 0.
std::optional<double> schluessel(const QString &kundennummer)
{
    bool ok = false;
    const double referenz = kundennummer.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(referenz) : std::nullopt;
}

} // namespace

QString archivreferenzholen(
    kalvero::db::Connection &db, const QString &archivpfad, const QString &Kundennummer)
{
    const auto referenz = schluessel(Kundennummer);
    if (!referenz)
        return QString();
    QSqlQuery zeile = db.exec(
        QStringLiteral(
            "SELECT Referenz, Nachname, Vorname, ArchivReferenz FROM stamm WHERE Referenz = :referenz"),
        { { QStringLiteral("referenz"), *referenz } });
    if (!zeile.next())
        return QString();
    const QString gespeichert = zeile.value(3).toString();
    if (!gespeichert.isEmpty())
        return gespeichert;

    const QString neu = archivReferenzBilden(zeile.value(1).toString(), zeile.value(2).toString(), *referenz);
    // A name of 101 characters or more is not stored; the caller gets the empty value and no
    // folder is made.
    if (neu.size() > archivReferenzBreite)
        return gespeichert;
    const bool gespeichertOk = db.tryStep([&] {
        db.exec(QStringLiteral("UPDATE stamm SET ArchivReferenz = :archiv WHERE Referenz = :referenz"),
            { { QStringLiteral("archiv"), neu }, { QStringLiteral("referenz"), *referenz } });
    });
    if (!gespeichertOk)
        return gespeichert;
    // Runs after the update, so a failed one creates no folder. The result is ignored: the stored
    // reference is returned even without a folder.
    kontaktordnerAnlegen(archivpfad, neu);
    return neu;
}

double stundensatzholen(kalvero::db::Connection &db, const QString &Kundennummer)
{
    const auto referenz = schluessel(Kundennummer);
    if (!referenz)
        return 0.0;
    return db
        .scalar(QStringLiteral("SELECT Stundensatz FROM stamm WHERE Referenz = :referenz"),
            { { QStringLiteral("referenz"), *referenz } })
        .toDouble();
}
