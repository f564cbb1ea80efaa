#pragma once

#include "contracts/depotverkauf.h"

#include <QDialog>

class QLineEdit;

// What the sale dialog shows of the position and offers as its entries.
struct Verkaufsposition
{
    QString bezeichnung, wkn, isin, depotname;
    double anzahl = 0;
    double kaufkurs = 0;
    QDate kaufdatum;
    double bewertungkurs = 0;
    double devisenkursBewertung = 1;
    QDate kursdatum;
};

// "Depot -Teilverkauf / -Verkauf Einzelwert": count, date, rate and price of a sale. "übernehmen"
// closes it only when every check passes (each failed check shows its message); "abbrechen"
// closes it without checks.
class TDepotTeilverkauf : public QDialog
{
    Q_OBJECT

public:
    TDepotTeilverkauf(const Verkaufsposition &position, const QDate &heute, QWidget *parent = nullptr);

    Verkaufseingabe eingabe() const;
    QLineEdit &anzahl() const
    {
        return *m_anzahl;
    }
    QLineEdit &verkaufdatum() const
    {
        return *m_datum;
    }
    QLineEdit &devisenkurs() const
    {
        return *m_devisenkurs;
    }
    QLineEdit &verkaufkurs() const
    {
        return *m_kurs;
    }

public slots:
    void accept() override;

private:
    Verkaufsposition m_position;
    QDate m_heute;
    QLineEdit *m_anzahl;
    QLineEdit *m_datum;
    QLineEdit *m_devisenkurs;
    QLineEdit *m_kurs;
};
