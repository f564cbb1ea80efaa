#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QChart;
class QChartView;

// The charts of the evaluation windows, made from plain values.
namespace diagramm {

struct Stueck
{
    QString name;
    double wert = 0;
};

// The slices of a pie: positive values only, largest first; those below grenzeProzent of the
// total fold into one slice named `andere`, put last.
QList<Stueck> tortenstuecke(QList<Stueck> werte, double grenzeProzent, const QString &andere);

// A pie of the slices, labelled with name and share (prozentText), the largest pulled out
// when herausziehen.
QChart *torte(const QString &titel, const QList<Stueck> &stuecke,
    const std::function<QString(double prozent)> &prozentText, bool herausziehen);

struct Reihe
{
    QString name;
    QList<double> werte;
    QColor farbe {};
};

// Bars of one or more series over the categories; the bars are labelled with labelFormat
// (QtCharts' "@value" form), empty for none.
QChart *balken(const QString &titel, const QStringList &kategorien, const QList<Reihe> &reihen,
    const QString &labelFormat = {});

// Shows the chart in the view and frees the one it showed before.
void zeigen(QChartView &ansicht, QChart *diagramm);

} // namespace diagramm
