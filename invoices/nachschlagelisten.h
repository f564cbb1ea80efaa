#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTableView;
class TDatensatzleiste;

namespace kalvero::db {
class Dataset;
}

// The lookup lists of invoicing: a grid over a data-module table with the record tool bar,
// help and close. The table stays open for the run (the invoice window offers its rows);
// closing saves a pending edit.
class TRechnungsnachschlageliste : public QDialog
{
    Q_OBJECT

public:
    struct Aufbau
    {
        QString name;
        QString caption;
        QString hilfe;
        QList<std::pair<QString, int>> spalten; // field and width in characters
        bool mitBearbeiten = true; // the "edit" button
        QList<std::pair<QString, QString>> titel; // column titles other than the field name
    };

    TRechnungsnachschlageliste(const Aufbau &aufbau, kalvero::db::Dataset &daten, QWidget *parent = nullptr);

    QTableView &wwDBGrid1() const
    {
        return *m_gitter;
    }
    TDatensatzleiste &leiste() const
    {
        return *m_leiste;
    }

protected:
    void showEvent(QShowEvent *ereignis) override;
    void done(int ergebnis) override;

private:
    Aufbau m_aufbau;
    kalvero::db::Dataset &m_daten;
    QTableView *m_gitter;
    TDatensatzleiste *m_leiste;
};

// "Zahlungsbedingungen": the payment terms, printed on invoices and copied into them.
class TZahlungsbedingungen : public TRechnungsnachschlageliste
{
    Q_OBJECT

public:
    explicit TZahlungsbedingungen(QWidget *parent = nullptr);
};

// "Mengenarten": the units of quantity offered for invoice positions.
class TMengenarten : public TRechnungsnachschlageliste
{
    Q_OBJECT

public:
    explicit TMengenarten(QWidget *parent = nullptr);
};
