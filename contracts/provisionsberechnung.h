#pragma once

#include "contracts/provisionsformeln.h"
#include "core/common/messagesink.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The button "berechnen" of the contract window: the formula of the contract's code, then the
// discount and the surcharge, each writing into the contract row and posting it. Messages go to
// the program's message sink; the reads of the settings, the product and the surcharge tables
// go to the contract's own connection.

// The settings that the share rule reads.
struct Provisionseinstellungen
{
    double anteil = 0; // Provisionsanteil
    double anteilNeugeschaeft = 0; // ProvisionsanteilNeugeschaeft
    Anteilumgebung umgebung;
};
Provisionseinstellungen provisionseinstellungenLesen(kalvero::db::Connection &db);

// The product row of a contract.
struct Produktzeile
{
    Produktwerte werte;
    double anteil = 0;
    double anteilNeu = 0;
    double fix = 0;
    double fixNeu = 0;
    QString expertenBereich;
    int experteBerechnung = 0;
};
// The product with exactly this key (letter case ignored) of exactly this institute.
std::optional<Produktzeile> produktLesen(
    kalvero::db::Connection &db, const QString &produktschluessel, const QString &institut);

// The rate of the first period (by its first day) that contains the day; 0 when none does.
double expertenzuschlag(kalvero::db::Connection &db, const QString &bereich, const QDate &tag);
double karrierezuschlag(kalvero::db::Connection &db, const QDate &tag);

// The reads of the calculation, for one run: the press of the button, or a run over many
// contracts. It remembers what it read (products by key and institute, surcharge rates by day),
// so a run over many contracts reads each product and each day's rates once; a new run reads
// them afresh. A read that fails is not remembered.
class Provisionsnachschlag
{
public:
    explicit Provisionsnachschlag(kalvero::db::Connection &db);
    const std::optional<Produktzeile> &produkt(const QString &produktschluessel, const QString &institut);
    double expertenzuschlag(const QString &bereich, const QDate &tag);
    double karrierezuschlag(const QDate &tag);

private:
    kalvero::db::Connection &m_db;
    QHash<std::pair<QString, QString>, std::optional<Produktzeile>> m_produkte;
    QHash<std::pair<QString, QDate>, double> m_experten;
    QHash<QDate, double> m_karriere;
};

namespace provisionstexte {
inline const QString keinProdukt
    = QStringLiteral("Produktschlüssel wurde noch nicht ausgewählt, Berechnung nicht möglich");
inline const QString erfolgt = QStringLiteral("Provisionsberechung ist erfolgt, Werte bitte überprüfen.");
inline const QString nichtGespeichert = QStringLiteral("Der Vertrag konnte nicht gespeichert werden.");
inline const QString keineFormel
    = QStringLiteral("Eine maschinelle Berechnung ist leider nicht möglich, da dem "
                     "Produktschlüssel keine Formel zugewiesen wurde.");
} // namespace provisionstexte

// The whole calculation on the current contract row. Returns true when it ran to its end (the
// success message shown); a failed check, a missing product or an error shows its message,
// leaves the contract as it was last posted and returns false.
bool provisionBerechnen(kalvero::db::Dataset &abschl, const Provisionseinstellungen &einstellungen);
// The same within a run whose reads are shared by its calculations.
bool provisionBerechnen(kalvero::db::Dataset &abschl, const Provisionseinstellungen &einstellungen,
    Provisionsnachschlag &nachschlag);

// One contract's outcome in a run over many: what the button would have shown for it.
struct Provisionsergebnis
{
    QVariant bookmark; // of the contract
    bool berechnet = false; // ran to its end and was stored
    MessageSink::Kind art = MessageSink::Kind::Information;
    QString meldung;
};

// The calculation of every contract that the dataset shows, each as the button would run it,
// with the reads shared by the run and the writes of up to a page of contracts in one statement.
// A contract whose write the database refuses keeps nothing of its calculation and its outcome
// says so; the others are stored. Nothing is shown: the caller reports the outcomes. An error
// that stops the run (the connection lost) is thrown; the calculations still waiting for their
// write are then not stored.
QList<Provisionsergebnis> provisionenBerechnen(
    kalvero::db::Dataset &abschl, const Provisionseinstellungen &einstellungen);
