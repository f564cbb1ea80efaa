#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QTableView;

namespace kalvero::db {
class Dataset;
} // namespace kalvero::db

// One condition of the filter dialog: a field, a comparison and the value as typed.
struct Filterbedingung
{
    QString feld;
    QString vergleich; // "=", "<>", "<", "<=", ">", ">=", "beginnt mit"
    QString wert;
};

// The dataset's filter expression for the conditions (all must hold); empty conditions are left
// out. Values are quoted as text (the dataset converts them per field); a quote in the value is
// doubled.
QString filterausdruck(const QList<Filterbedingung> &bedingungen);

// The fields of the grid's shown columns, in their shown order.
QStringList exportfelder(const QTableView &gitter);

// "Filter": up to three conditions over the shown columns of a list, applied to its dataset
// ("Filter setzen") or taken off ("Filter aufheben"). An expression the dataset refuses is
// reported and the list stays as it was.
class TFilterdialog : public QDialog
{
    Q_OBJECT

public:
    TFilterdialog(kalvero::db::Dataset &daten, const QStringList &felder, QWidget *parent = nullptr);

    void setBedingung(int zeile, const Filterbedingung &bedingung);
    bool filterSetzen();
    bool filterAufheben();

private:
    struct Zeile
    {
        QComboBox *feld;
        QComboBox *vergleich;
        QLineEdit *wert;
    };

    kalvero::db::Dataset &m_daten;
    QList<Zeile> m_zeilen;
};
