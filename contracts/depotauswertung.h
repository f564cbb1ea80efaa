#pragma once

#include "contracts/vertragslistenfenster.h"

#include <QDate>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>

class QLineEdit;
class QTabWidget;

namespace kalvero::db {
class Connection;
}

// The colour of a cell of the portfolio evaluation lists.
enum class Depotzellfarbe { Keine, Rot, Gruen };
// Rendite, Erfolg, Entwicklung: red below 0, green above; Tage: red below 360, green above;
// KursZiel green when the price is above it; KursStopLoss red when the price is below it.
// Empty cells and every other column keep their colours.
Depotzellfarbe depotzellfarbe(const QString &feld, const QVariant &wert, const QVariant &bewertungkurs);

// Paints the cells of a list by depotzellfarbe: red or lime background with navy text; the
// highlighted cell keeps its highlight.
class Depotfarben : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The booking of a distribution or other income per piece for every open position of a WKN
// bought on or before the date: one income row of Anzahl × betrag each, and each position's
// SonstigerErtrag set to the sum of its rows. One transaction; returns the number of positions.
int ausschuettungBuchen(kalvero::db::Connection &db, const QString &wkn, double betragJeStueck, const QDate &datum,
    const QString &beschreibung);
// Whether one of those positions already has an income row of that date and description.
bool ausschuettungGebucht(
    kalvero::db::Connection &db, const QString &wkn, const QDate &datum, const QString &beschreibung);

// One position list of the evaluation window (pages 0 to 3).
class TDepotauswertungsliste : public TVertragslistenfenster
{
    Q_OBJECT

public:
    enum class Art { Gesamtbestand, StopLoss, Kursziel, Laufzeitende };
    TDepotauswertungsliste(Art art, QWidget *parent = nullptr);
    Art art() const
    {
        return m_art;
    }
    void neuLaden() override;

protected:
    void berichtsdatenSetzen(Berichtskontext &kontext) override;
    void kontaktZeigen() override;

private:
    Art m_art;
};

// "Depotauswertungen": the open positions of all contacts (all, stop-loss reached, target
// reached, term ending within 45 days) and the booking of distributions per piece.
class TDepotauswertung : public QWidget
{
    Q_OBJECT

public:
    explicit TDepotauswertung(QWidget *parent = nullptr);

    TDepotauswertungsliste *liste(int seite) const;
    QTabWidget &seiten() const
    {
        return *m_seiten;
    }
    // Page 4.
    void ausschuettungEinschraenken();
    void berechnungenAusfuehren();
    QLineEdit *m_wkn;
    QLineEdit *m_betrag;
    QLineEdit *m_datum;
    QLineEdit *m_beschreibung;
    kalvero::db::QueryDataset *ausschuettungsliste() const
    {
        return m_ausschuettung;
    }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *ausschuettungBauen();
    void seiteGewaehlt(int seite);

    QTabWidget *m_seiten;
    QList<TDepotauswertungsliste *> m_listen;
    kalvero::db::QueryDataset *m_ausschuettung;
};

void depotauswertungVerdrahten();
