/*
 * Supplies the mail merge with its recipient query and layout names, and adds new layouts and text
 * templates. The two adding functions work alike: they trim the name, run their checks in order
 * and return the first refusal as text, and write to the database only at the end. An empty return
 * therefore means the row was inserted, while database calls report through their own errors.
 */
#include "mail/serienbriefregeln.h"

#include "contacts/lists/serienbriefempfaenger.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace serienbrief {

namespace {

// The statement must be a COUNT with the single parameter :w, so that a result row exists even
// without a match.
bool vorhanden(kalvero::db::Connection &db, const QString &sql, const QString &wert)
{
    return db.scalar(sql, { { u"w"_s, wert } }).toInt() > 0;
}

} // namespace

QString empfaengerabfrage()
{
    // Only the column list is filled in here; :platz stays in the text for the caller to bind.
    return u"SELECT %1, '' AS Titel FROM Serienbriefempfaenger WHERE Platz = :platz ORDER BY ID"_s.arg(
        alleFelder().join(u", "_s));
}

QStringList layoutauswahl(kalvero::db::Connection &db)
{
    QStringList namen = berichtsnamen::serienbriefLayouts();
    QSqlQuery zeilen
        = db.exec(u"SELECT Berichtsname FROM EigeneBerichte WHERE Formular = :f ORDER BY Berichtsname"_s,
            { { u"f"_s, layoutformular } });
    while (zeilen.next())
        namen << zeilen.value(0).toString();
    return namen;
}

QString neuesDrucklayout(
    kalvero::db::Connection &db, const QString &name, const QString &vorlage, const Layoutordner &ordner)
{
    const QString neu = name.trimmed();
    if (!berichtsnameZulaessig(neu))
        return u"Der Name „%1“ ist kein gültiger Name für ein Drucklayout: er darf weder „/“ noch „\\“ noch "
               u"„..“ enthalten und nicht mit einem Punkt beginnen."_s.arg(name);
    if (neu.size() > 50)
        return u"Der Name eines Drucklayouts darf höchstens 50 Zeichen lang sein."_s;
    if (vorhanden(db, u"SELECT COUNT(*) FROM EigeneBerichte WHERE Berichtsname = :w"_s, neu))
        return u"Dieses Drucklayout existiert bereits ... bitte wiederholen Sie den Vorgang mit einem "
               u"anderen "
               u"Namen."_s;
    if (vorlage.isEmpty())
        return u"Sie haben keine Vorlage ausgewählt. Der Vorgang wurde abgebrochen."_s;
    // The central folder wins over the program folder. The isEmpty test matters because an empty
    // folder would make quelle a relative path, looked up in the working directory.
    QString quelle = ordner.zentraleberichte + vorlage + Berichtsendung;
    if (ordner.zentraleberichte.isEmpty() || !QFileInfo(quelle).isFile())
        quelle = ordner.programmordner + vorlage + Berichtsendung;
    if (!berichtsnameZulaessig(vorlage) || !QFileInfo(quelle).isFile())
        return u"Die Vorlagendatei konnte nicht gefunden werden, der Vorgang kann nicht fortgesetzt werden."_s;
    const QString zielordner
        = ordner.zentraleberichte.isEmpty() ? ordner.programmordner : ordner.zentraleberichte;
    const QString ziel = zielordner + neu + Berichtsendung;
    // The copy runs only when the target is absent, so an existing layout file keeps its content
    // and just gains its row.
    if (!QFileInfo::exists(ziel) && (!QDir().mkpath(zielordner) || !QFile::copy(quelle, ziel)))
        return u"Die Vorlage konnte nicht nach %1 kopiert werden."_s.arg(ziel);
    // Inserted after the file is in place, so a failed copy leaves no row pointing to a missing
    // layout.
    db.exec(u"INSERT INTO EigeneBerichte (Berichtsname, Formular) VALUES (:n, :f)"_s,
        { { u"n"_s, neu }, { u"f"_s, layoutformular } });
    return {};
}

QString neueTextvorlage(kalvero::db::Connection &db, const QString &name)
{
    const QString neu = name.trimmed();
    if (neu.size() > 50)
        return u"Der Name einer Textvorlage darf höchstens 50 Zeichen lang sein."_s;
    if (vorhanden(db, u"SELECT COUNT(*) FROM SchnellBrief WHERE Beschreibung = :w"_s, neu))
        return u"Dieser Vorlagenname existiert bereits, bitte Vorgang mit anderem Namen wiederholen."_s;
    // A missing text row and a NULL greeting both end in the empty fallback below.
    const QVariant gruss = db.scalar(u"SELECT Rechnunggruss FROM TexteMahnungen ORDER BY ID"_s);
    db.exec(u"INSERT INTO SchnellBrief (Beschreibung, Gruss) VALUES (:b, :g)"_s,
        { { u"b"_s, neu }, { u"g"_s, gruss.isNull() ? QVariant(QString()) : gruss } });
    return {};
}

} // namespace serienbrief
