#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The contact columns a file column can be assigned to in the contact import, and the mapping
// files (*.fz5) that keep an assignment.

// How a target's cell is written.
enum class Importart {
    Text, // the leading characters of the cell
    Datum, // a German date ("31.12.2024"), empty: no date
    Zahl, // a German number ("1.234,5"), empty: no value
    Ganzzahl, // a whole number, empty: no value
    NameKomma, // "Nachname, Vorname" split at the first comma
    Hausnummer, // appended to the street with one blank
    Kontaktgruppe, // written when not empty; the group is added when missing
    Kundenklasse, // written when not empty; colour of the class, the class added when missing
    Betreuer, // written when not empty; the adviser is added when missing
};

struct Importziel
{
    QString text; // as the drop-down shows it
    QString spalte; // the column of stamm (the first of two for NameKomma)
    int laenge; // leading characters taken; 0: all
    Importart art;
};

// "[-]": a file column that is not imported.
QString keinImportziel();
// The 66 targets in the order of the drop-down.
const QList<Importziel> &importziele();
// "[-]" followed by the 66 target texts.
QStringList importzielTexte();
// Position of a target in the order in which a row is written; -1 for no target.
int schreibrang(const QString &zieltext);
// The target of a drop-down text (exact, case-sensitive), nullptr for "[-]" or any other text.
const Importziel *importziel(const QString &text);

// Mapping file: line 0 the label cell ("Feldzuweisung"), line n the assignment of file column n.
// Written in Windows-1252 with CR LF after every line; read in Windows-1252, or UTF-8 when the
// bytes are valid UTF-8. Throws kalvero::Error with a German message.
// The assignment row after a mapping file was loaded into a grid of `spalten` file columns:
// element 0 the label cell, element n the assignment of column n. Lines beyond the last column
// are ignored; columns without a line stay "[-]". Texts are not checked against the targets.
QStringList feldzuweisungAnwenden(const QStringList &zeilen, int spalten);
void feldzuweisungSpeichern(const QString &datei, const QStringList &zeilen);
QStringList feldzuweisungLesen(const QString &datei);
