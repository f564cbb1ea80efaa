#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The rules of the task list over Notizen: the placeholder row, the defaults of a new task and
// the texts of priority and status. Plain functions; the window TAufgaben calls them.

// The row that stands in an empty task table before its first task; it is never complete,
// so the today view's open tasks leave it out.
inline const QString aufgabePlatzhalterKey = QStringLiteral("12121212121abc");

// Priority 0..4 and status 0..3 as the list shows them.
inline constexpr int aufgabePrioritaetNormal = 2;
const QStringList &aufgabePrioritaeten(); // "Sehr niedrig", "Niedrig", "Normal", "Hoch", "Sehr hoch"
const QStringList &aufgabeStatus(); // "Nicht begonnen", "In Bearbeitung", "Erledigt", "Zurückgestellt"
// The text of a priority or status; empty outside the list.
QString aufgabeText(const QStringList &texte, const QVariant &wert);

// Inserts the placeholder row when Notizen holds no row. True when it was inserted.
bool aufgabePlatzhalterSicherstellen(kalvero::db::Connection &db);

// A new task on a row being appended: a new key, due a day after jetzt, created jetzt,
// priority "Normal", not complete, image 0, project and resource 0.
void aufgabeVorbelegen(kalvero::db::Dataset &aufgabe, const QDateTime &jetzt);

// Makes a new task in the dataset over Notizen: the placeholder first when the table is
// empty, then the new row with its defaults, saved. The dataset stands on the new task.
void neueAufgabe(kalvero::db::Dataset &aufgaben, const QDateTime &jetzt);

// Saves a task being edited or inserted. An empty text when it was saved (or nothing was
// pending); otherwise the German message, and the row stays in edit with the user's values.
QString aufgabeSpeichern(kalvero::db::Dataset &aufgaben);
