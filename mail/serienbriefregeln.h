#pragma once

#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
}

// The rules of the mail merge that run without its window: its print layouts and its text
// templates.
namespace serienbrief {

// The value of EigeneBerichte.Formular for the mail merge's own layouts.
inline const QString layoutformular = QStringLiteral("Serienbrieftexte");

// The statement of this workstation's recipients (parameter :platz) in the order they were
// handed over: the sixteen fields, and an empty Titel for the label sheets that the contact
// list shares, whose contacts have one.
QString empfaengerabfrage();

// The layout chooser: "Serienbrief", "Etiketten1", "Etiketten2", then the own mail-merge
// layouts by name.
QStringList layoutauswahl(kalvero::db::Connection &db);

// Where a new layout is made and where its template is copied from.
struct Layoutordner
{
    QString zentraleberichte; // the new layout's folder; ends with '/'
    QString programmordner; // the shipped templates; ends with '/'
};

// "neue Druckvorlage hinzufügen" after its two questions: copies the template of vorlage
// (the central folder's, else the program folder's) to <name> in the central folder, keeping
// a file of that name that is already there, and adds the own layout. The name must be a plain
// file name. Returns the German message that refused it, empty when the layout was added.
QString neuesDrucklayout(
    kalvero::db::Connection &db, const QString &name, const QString &vorlage, const Layoutordner &ordner);

// "Bitte geben Sie den Namen für die neue Textvorlage ein:" answered: appends a template with
// that Beschreibung and the invoice greeting of the document texts (empty without a text row).
// Returns the German message that refused it, empty when the template was added.
QString neueTextvorlage(kalvero::db::Connection &db, const QString &name);

} // namespace serienbrief
