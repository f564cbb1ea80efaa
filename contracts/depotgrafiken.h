#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QChartView;
class QHBoxLayout;

namespace kalvero::db {
class Connection;
class Dataset;
}

// One bar or slice of a portfolio chart.
struct Depotwert
{
    QString name;
    double kaufbetrag = 0;
    double bewertung = 0;
    double erfolg = 0;
};

// The open positions of a dataset of positions (the contact's list), one entry per row.
QList<Depotwert> depotwerteAus(kalvero::db::Dataset &positionen);
// The sums of Kaufbetrag and Bewertung of the contact's open positions per Branche or
// Risikoklasse (spalte), of one custody account unless depotname is empty or
// "[alle Werte anzeigen]"; the name and the account are bound as parameters.
QList<Depotwert> depotgruppen(kalvero::db::Connection &db, const QString &spalte, double referenz, const QString &depotname);
// A slice colour of its own for a group: drawn at random once per group name and run, so a
// redraw keeps the colours.
QColor scheibenfarbe(const QString &gruppe);

// The frame of the five portfolio charts: print, close and help above the chart(s).
class TDepotgrafik : public QWidget
{
    Q_OBJECT

public:
    QList<QChartView *> ansichten() const
    {
        return m_ansichten;
    }
    void drucken();

protected:
    TDepotgrafik(const QString &name, const QString &titel, const QString &hilfeseite, QWidget *parent);
    void ansichtHinzufuegen(QChartView *ansicht);

private:
    QHBoxLayout *m_diagramme;
    QList<QChartView *> m_ansichten;
};

// "Depotwertentwicklung": Kaufbetrag and Erfolg per position as bars.
class TDepotwertentwicklung : public TDepotgrafik
{
    Q_OBJECT
public:
    TDepotwertentwicklung(const QList<Depotwert> &werte, QWidget *parent = nullptr);
};

// "DepotwertentwicklungErfolg": Erfolg per position as bars.
class TDepotwertentwicklungErfolg : public TDepotgrafik
{
    Q_OBJECT
public:
    TDepotwertentwicklungErfolg(const QList<Depotwert> &werte, QWidget *parent = nullptr);
};

// "Kuchengrafik Depot": Bewertung per position as a pie.
class TKuchenDepot : public TDepotgrafik
{
    Q_OBJECT
public:
    TKuchenDepot(const QList<Depotwert> &werte, QWidget *parent = nullptr);
};

// "DepotBranchen" and "DepotRisiko": Kaufbetrag and Bewertung per group as two pies.
class TDepotBranchen : public TDepotgrafik
{
    Q_OBJECT
public:
    TDepotBranchen(const QList<Depotwert> &gruppen, QWidget *parent = nullptr);
};

class TDepotRisiko : public TDepotgrafik
{
    Q_OBJECT
public:
    TDepotRisiko(const QList<Depotwert> &gruppen, QWidget *parent = nullptr);
};

// Opens a chart (0 to 4 in the order above) for the contact and custody account of the contact
// window, not modally; a new window each time.
TDepotgrafik *depotgrafikZeigen(int art, QWidget *besitzer);
