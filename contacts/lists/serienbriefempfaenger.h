#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace kalvero::db {
class Connection;
}

// The recipient table of the mail merge (Serienbriefempfaenger): the rows a list window hands
// over, one set per workstation. Every hand-over replaces the set of its workstation.
namespace serienbrief {

inline const QString empfaengertabelle = QStringLiteral("Serienbriefempfaenger");

// The sixteen recipient fields in their order.
const QStringList &alleFelder();
// The seven that the birthday list fills; the others stay empty.
const QStringList &geburtstagsfelder();

// The workstation's name for its recipient set: the signed-in user and the computer.
QString arbeitsplatz();

// Creates the table on a database that was made before it existed.
void empfaengertabelleSicherstellen(kalvero::db::Connection &db);

// The value of one field of the row being handed over (null when the row has none).
using Zeilenwert = std::function<QVariant(const QString &feld)>;

inline const QString keineAuswahlText = QStringLiteral(
    "Markieren Sie bitte in der Liste, welche Kontakte einen Serienbrief erhalten sollen. Über das "
    "Kontextmenü (rechte Maustaste) können Sie auch ALLE markieren");
inline const QString mengenwarnungText = QStringLiteral(
    "Sie haben mehr als 2000 Datensätze gewählt, bei dieser Menge kann es zu kann es zu Problemen bei der "
    "Verarbeitung führen (z.B. Arbeitsspeicher).");
inline constexpr int mengengrenze = 2000;

struct Uebergabeergebnis
{
    int uebernommen = 0;
    QStringList fehler; // one German line per row that was not handed over
};

// Empties the workstation's set and appends one recipient per row (zeilen calls its callback
// once per selected row, in the order of the selection, with that row's values), each field
// copied as text and cut to its width, KeinNewsletter as a yes/no value. Each row goes in on
// its own: a row that fails is reported and left out, the others stay. One transaction.
Uebergabeergebnis empfaengerUebergeben(kalvero::db::Connection &db, const QString &platz,
    const QStringList &felder,
    const std::function<void(const std::function<void(const Zeilenwert &)> &)> &zeilen);

// Tells the mail-merge window that a list replaced this workstation's recipients.
class Empfaengermeldung : public QObject
{
    Q_OBJECT

signals:
    void ersetzt();
};
Empfaengermeldung &empfaengermeldung();

} // namespace serienbrief
