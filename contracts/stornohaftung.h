#pragma once

#include "contracts/vertragslistenfenster.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// ---- The cancellation-liability list, without the window -------------------------------------
namespace stornohaftung {

// Months of the liability period: whole average months from the day before its start to its end.
qint64 monate(const QDateTime &von, const QDateTime &bis);
// Months still ahead: from yesterday to the end.
qint64 restmonate(const QDateTime &bis, const QDate &heute);

// The contracts whose liability ends after today (a liability ending today has ended), ordered
// by its end, with the calculated fields Monate and Restmonate; updatable into abschl.
void listeSetzen(kalvero::db::QueryDataset &liste, const QDate &heute);

struct Summen
{
    double anzahl = 0; // contracts with an end of liability
    double stornoreserve = 0;
    double ursprungsbetrag = 0;
};
Summen summen(kalvero::db::Connection &db, const QDate &heute);

struct Aktualisierung
{
    int geaendert = 0; // rows whose reserve changed
    // "Nr. 12" of every listed contract whose period is shorter than one month: its reserve
    // cannot be worked out and stays as it was.
    QStringList ohneZeitraum;
};
// Gives every listed contract (any product group) the reserve liable amount / M1 × M2 (M1 the
// months of the period, M2 the whole months from today to its end), written straight into
// abschl in one transaction: all rows or none.
Aktualisierung reservenAktualisieren(kalvero::db::Connection &db, const QDate &heute);

} // namespace stornohaftung

// "AnalyseStornohaftung": the contracts still under cancellation liability.
class TAnalyseStornohaftung : public TVertragslistenfenster
{
    Q_OBJECT

public:
    explicit TAnalyseStornohaftung(QWidget *parent = nullptr);

    void reservenAktualisieren();

protected:
    void berichtsdatenSetzen(Berichtskontext &kontext) override;
    void neuLaden() override;

private:
    void fussZeigen();
};
