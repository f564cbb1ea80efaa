/*
 * Fixed texts, defaults and saving steps for tasks, called by the task window. neueAufgabe() ties
 * them together: the placeholder if the table is empty, then append, defaults and post. Its errors
 * leave it as exceptions, whereas aufgabeSpeichern() turns a failed post into a text for the
 * caller to show.
 */
#include "correspondence/aufgaben/aufgabenregeln.h"

#include "core/common/messagesink.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

const QStringList &aufgabePrioritaeten()
{
    static const QStringList texte { u"Sehr niedrig"_s, u"Niedrig"_s, u"Normal"_s, u"Hoch"_s,
        u"Sehr hoch"_s };
    return texte;
}

const QStringList &aufgabeStatus()
{
    static const QStringList texte { u"Nicht begonnen"_s, u"In Bearbeitung"_s, u"Erledigt"_s,
        u"Zurückgestellt"_s };
    return texte;
}

QString aufgabeText(const QStringList &texte, const QVariant &wert)
{
    bool zahl = false;
    const int index = wert.toInt(&zahl);
    // The NULL test matters: a null of a numeric type can convert to 0 and would then show as the
    // first text.
    return zahl && !wert.isNull() ? texte.value(index) : QString();
}

bool aufgabePlatzhalterSicherstellen(Connection &db)
{
    bool eingefuegt = false;
    // Counting and inserting share one transaction. The return only leaves the lambda, so
    // eingefuegt stays false when there are rows.
    db.transaction([&] {
        if (db.scalar(u"SELECT COUNT(*) FROM Notizen"_s).toInt() > 0)
            return;
        // Complete is left empty on purpose (the column's default would say "not done"), so the
        // today view's open tasks leave the placeholder out.
        db.exec(u"INSERT INTO Notizen (\"key\", Complete) VALUES (:key, NULL)"_s,
            { { u"key"_s, aufgabePlatzhalterKey } });
        eingefuegt = true;
    });
    return eingefuegt;
}

void aufgabeVorbelegen(Dataset &aufgabe, const QDateTime &jetzt)
{
    aufgabe.setValue(u"Key"_s, kalvero::db::newGuid());
    aufgabe.setValue(u"DueDate"_s, jetzt.addDays(1));
    aufgabe.setValue(u"CreationDate"_s, jetzt);
    aufgabe.setValue(u"Priority"_s, aufgabePrioritaetNormal);
    aufgabe.setValue(u"Complete"_s, false);
    aufgabe.setValue(u"Image"_s, 0);
    aufgabe.setValue(u"Project"_s, 0);
    aufgabe.setValue(u"Resource"_s, 0);
}

void neueAufgabe(Dataset &aufgaben, const QDateTime &jetzt)
{
    // The placeholder is inserted by SQL past the dataset, which has to read again to hold it.
    if (aufgabePlatzhalterSicherstellen(*aufgaben.connection()))
        aufgaben.requery();
    aufgaben.append();
    try {
        aufgabeVorbelegen(aufgaben, jetzt);
        aufgaben.post();
    } catch (...) {
        // Drops the unfinished row, so the dataset is not left inserting, and then passes the
        // error on to the caller.
        aufgaben.cancel();
        throw;
    }
}

QString aufgabeSpeichern(Dataset &aufgaben)
{
    if (aufgaben.state() != DatasetState::Edit && aufgaben.state() != DatasetState::Insert)
        return {};
    try {
        aufgaben.post();
        return {};
    } catch (const kalvero::db::Abort &) {
        return u"Die Aufgabe wurde nicht gespeichert."_s;
    } catch (const std::exception &fehler) {
        return u"Die Aufgabe konnte nicht gespeichert werden:\n%1"_s.arg(fehlertext(fehler));
    }
}
