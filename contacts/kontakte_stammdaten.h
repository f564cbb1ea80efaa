#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Feldbindung;
class KlappPanel;
class QComboBox;
class QWidget;

// The master-data panels of the contact window as data: which contact fields each panel
// shows, in which groups, and how they are edited.
namespace stammdaten {

enum class Art { Text, NurLesen, Haken, Notiz, Auswahl };

// A control beside a field whose function is not available yet: shown disabled.
struct Zusatz
{
    QString objektname;
    QString text; // a button's caption; empty for a choice box
};

struct Feld
{
    QString name; // column of stamm
    QString titel;
    Art art = Art::Text;
    QString liste; // Auswahl: data-module dataset whose values are offered
    QString spalte; // its column (the field's name when empty)
    QStringList werte; // Auswahl: fixed values instead of a dataset
    QString objektname; // when the field's widget needs a fixed name
    QList<Zusatz> zusaetze;
};

struct Gruppe
{
    QString titel;
    QList<Feld> felder;
};

struct Panel
{
    QString name; // AdvPanel9, AdvPanel2, ...
    QString titel;
    QList<Gruppe> gruppen;
};

// The eight panels in the order of the tab; the first ("Person") is not collapsible.
const QList<Panel> &panels();

// Builds a panel with its fields bound to the contact; choice boxes remember their list in
// the properties "liste" and "spalte" for auswahllistenFuellen().
KlappPanel *bauen(const Panel &panel, Feldbindung &bindung, QWidget *parent);

// A control shown disabled with the usual tooltip, for a function that is not available yet.
void gesperrt(QWidget &control);
// A dial image: the button that dials the phone number beside it.
Zusatz waehlen(const QString &feld);
// The phone field a dial image dials; empty for any other control.
QString waehlfeld(const Zusatz &zusatz);
// Makes a button a dial image of the contact's phone field: a click hands the shown contact's
// key and the number to the call monitor (an empty number dials nothing).
void waehlknopf(QWidget &knopf, const QString &feld);

// Fills the choice boxes below fenster from their data-module datasets (opened when needed).
void auswahllistenFuellen(QWidget &fenster);
// Fills one choice box from its list; the box keeps its text.
void auswahllisteFuellen(QComboBox &auswahl);

} // namespace stammdaten
