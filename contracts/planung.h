#pragma once

#include "core/common/gridroutinen.h"
#include "core/mainwindow/dashboard.h"

#include <QWidget>

class QComboBox;
class TGF;
class QLabel;
class QTableView;

namespace kalvero::db {
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// The planning recomputation of the main window: year context, actual figures, the yearly sums
// of the current year (tablePJahr) and the goal figures of the dashboard (when there is one);
// sets planungaktuell last. A database error ends it with that error and leaves the flag clear.
void kalkplanung(TDashboard *dashboard);
// The dashboard's goal figures (turnover, commission, valuation) from the yearly sums of the
// current year: "Umsatz: " and the time-proportional achievement ("0,00 %" when there is none),
// and the smiley image.
std::array<TDashboard::Zielfigur, 3> zielfiguren(kalvero::db::Dataset &jahr);

// Rules of a planning row (window only).
namespace planungszeile {
// Before a post: the plan ratio when turnover and commission targets are not 0, each
// achievement when its target is not 0 (other values stay).
void vorDemSpeichern(kalvero::db::Dataset &zeile);
// A new row: every plan, actual, ratio and achievement figure 0.
void vorbelegen(kalvero::db::Dataset &zeile);
// ZEUmsatzPRT, ZEProvisionPRT, ZEBewertungPRT for rows of the planning year.
void zeitanteilBerechnen(kalvero::db::Dataset &zeile);
// The cell colour of an achievement: light green from 100, red below; none without a value.
QVariant zellfarbe(const QVariant &wert);
} // namespace planungszeile

// "Planung (Soll-/Ist-Vergleich) nach Produktgruppen": targets per year and product group
// against the actual figures, with the yearly sums below.
class TPlanung : public QWidget
{
    Q_OBJECT

public:
    explicit TPlanung(QWidget *parent = nullptr);

    QComboBox *comboJahr() const
    {
        return m_jahr;
    }
    kalvero::db::QueryDataset *planung() const
    {
        return m_planung;
    }
    QTableView *gitter() const
    {
        return m_gitter;
    }
    QTableView *jahresgitter() const
    {
        return m_jahresgitter;
    }
    QLabel *tageslabel() const
    {
        return m_tag;
    }
    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }

    // Loads the rows of the year in the box ("ALLE": every year); a chosen year gets a row for
    // each product group that lacks one. A text that is no year is refused with a message.
    void zeilenLaden();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void jahreFuellen();
    void bericht(void (TGF::*verb)());

    kalvero::db::QueryDataset *m_planung;
    QComboBox *m_jahr;
    QTableView *m_gitter;
    QTableView *m_jahresgitter;
    QLabel *m_tag;
    Excelexportwege m_wege;
};
