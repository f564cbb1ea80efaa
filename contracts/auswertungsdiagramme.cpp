/*
 * Turns plain name and value lists into QtCharts pies and bar charts. tortenstuecke reduces raw
 * values to the slices worth showing, torte draws such a list in the order given, and balken draws
 * series over categories. Both chart builders return a new chart without a parent, which the
 * caller owns until zeigen hands it to a view.
 */
#include "contracts/auswertungsdiagramme.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace diagramm {

QList<Stueck> tortenstuecke(QList<Stueck> werte, double grenzeProzent, const QString &andere)
{
    // The negated comparison also drops NaN, which would upset the sort below.
    werte.removeIf([](const Stueck &s) { return !(s.wert > 0); });
    std::stable_sort(werte.begin(), werte.end(), [](const Stueck &a, const Stueck &b) { return a.wert > b.wert; });
    double summe = 0;
    for (const Stueck &s : std::as_const(werte))
        summe += s.wert;
    QList<Stueck> ergebnis;
    Stueck rest { andere, 0 };
    for (const Stueck &s : std::as_const(werte)) {
        // With 60, 37 and 3 and a limit of 5, only the 3 goes into the rest; a share exactly on
        // the limit keeps its own slice. The sum cannot be 0 here, since every value left is
        // positive.
        if (s.wert / summe * 100 < grenzeProzent)
            rest.wert += s.wert;
        else
            ergebnis.append(s);
    }
    if (rest.wert > 0)
        ergebnis.append(rest);
    return ergebnis;
}

QChart *torte(const QString &titel, const QList<Stueck> &stuecke,
    const std::function<QString(double prozent)> &prozentText, bool herausziehen)
{
    auto *reihe = new QPieSeries;
    for (const Stueck &s : stuecke)
        reihe->append(s.name, s.wert);
    const QList<QPieSlice *> scheiben = reihe->slices();
    for (qsizetype i = 0; i < scheiben.size(); ++i) {
        QPieSlice *scheibe = scheiben.at(i);
        scheibe->setLabel(stuecke.at(i).name + u": "_s + prozentText(scheibe->percentage() * 100));
        scheibe->setLabelVisible(true);
        // The first slice is the largest only if the caller passes the list sorted, as
        // tortenstuecke does.
        if (herausziehen && i == 0) {
            scheibe->setExploded(true);
            scheibe->setExplodeDistanceFactor(0.15);
        }
    }
    auto *diagramm = new QChart;
    diagramm->setTitle(titel);
    diagramm->addSeries(reihe);
    diagramm->legend()->setAlignment(Qt::AlignRight);
    return diagramm;
}

QChart *balken(const QString &titel, const QStringList &kategorien, const QList<Reihe> &reihen,
    const QString &labelFormat)
{
    auto *serie = new QBarSeries;
    double hoechster = 0;
    double tiefster = 0;
    for (const Reihe &r : reihen) {
        auto *satz = new QBarSet(r.name);
        for (const double wert : r.werte) {
            *satz << wert;
            hoechster = std::max(hoechster, wert);
            tiefster = std::min(tiefster, wert);
        }
        if (r.farbe.isValid())
            satz->setColor(r.farbe);
        serie->append(satz);
    }
    if (!labelFormat.isEmpty()) {
        serie->setLabelsFormat(labelFormat);
        serie->setLabelsVisible(true);
        serie->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
        serie->setLabelsPrecision(4);
    }
    auto *diagramm = new QChart;
    diagramm->setTitle(titel);
    diagramm->addSeries(serie);
    diagramm->setLocalizeNumbers(true);
    diagramm->setLocale(QLocale(QLocale::German, QLocale::Germany));
    diagramm->legend()->setVisible(reihen.size() > 1);
    auto *x = new QBarCategoryAxis;
    x->append(kategorien);
    if (kategorien.size() > 12)
        x->setLabelsAngle(-90);
    // The axis has to belong to the chart before the series can be attached to it; the same holds
    // for the value axis below.
    diagramm->addAxis(x, Qt::AlignBottom);
    serie->attachAxis(x);
    auto *y = new QValueAxis;
    // Both extremes start at 0, so the axis includes zero: -100 and 200 give -110 to 230. Without
    // a positive value the top is 1, which keeps the range from collapsing when all bars are 0.
    y->setRange(tiefster * 1.1, hoechster > 0 ? hoechster * 1.15 : 1);
    y->setLabelFormat(u"%.0f"_s);
    diagramm->addAxis(y, Qt::AlignLeft);
    serie->attachAxis(y);
    return diagramm;
}

void zeigen(QChartView &ansicht, QChart *diagramm)
{
    QChart *alt = ansicht.chart();
    // setChart gives up ownership of the previous chart, so it is deleted here, once the view no
    // longer uses it.
    ansicht.setChart(diagramm);
    delete alt;
}

} // namespace diagramm
