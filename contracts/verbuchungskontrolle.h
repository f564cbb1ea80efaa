#pragma once

#include "core/common/gridroutinen.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>

class QButtonGroup;
class Nachladebox;
class QDateEdit;
class QLabel;
class QTabWidget;
class QTableView;
class Einstellungsini;
class TGF;
struct Berichtskontext;

namespace kalvero::db {
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// ---- The booking control, without the window -------------------------------------------------
namespace verbuchung {

// A period of whole days, both days included.
struct Zeitraum
{
    QDate von;
    QDate bis;
};
// The parameters :von and :bis of the period statements: the first moment of von and the first
// moment after bis, so a booking at any time of the last day counts.
void zeitraumSetzen(kalvero::db::QueryDataset &daten, const Zeitraum &zeitraum);

// The period statements, for both engines where they differ.
void verbuchteSetzen(kalvero::db::QueryDataset &liste, kalvero::db::QueryDataset &summen);
void einnahmenSetzen(kalvero::db::QueryDataset &einnahmen, kalvero::db::QueryDataset &summe);
void statistikSetzen(kalvero::db::QueryDataset &produkte, kalvero::db::QueryDataset &gruppen,
    kalvero::db::QueryDataset &summe);
void focusSetzen(kalvero::db::QueryDataset &gruppen, kalvero::db::QueryDataset &summe);

// Books the current row of the open list: invoiced, the commission as received, on the booking
// date; the list's save rule rounds and leaves the difference 0.
void buchen(kalvero::db::Dataset &offen, const QDate &buchungsdatum);

// The four periods of the ini section, in the order of the pages: the booked list, the
// statistics, the income, the focus statistic. A value that cannot be read ends the reading: it
// and the later ones keep `bisher`.
QList<Zeitraum> zeitraeumeLesen(
    const Einstellungsini &ini, const QList<Zeitraum> &bisher, const QDate &heute);
// Writes them; an error ends the writing without a message.
void zeitraeumeSchreiben(Einstellungsini &ini, const QList<Zeitraum> &zeitraeume, const QDate &heute);

} // namespace verbuchung

// "Verbuchungskontrolle": the open commissions, booked with one click, the booked commissions of
// a period, the income per booking date, the booked commissions per product and the focus
// statistic.
class TVerbuchungskontrolle : public QWidget
{
    Q_OBJECT

public:
    explicit TVerbuchungskontrolle(QWidget *parent = nullptr);
    ~TVerbuchungskontrolle() override;

    enum Seite { Offen, Einnahmen, Verbuchte, Statistik, Focus };

    QTabWidget *seiten() const
    {
        return m_seiten;
    }
    QTableView *gitter(const QString &name) const;
    kalvero::db::QueryDataset *daten(const QString &name) const;
    QLabel *fuss(Seite seite) const
    {
        return m_fuss.at(seite);
    }
    QDateEdit *von(Seite seite) const;
    QDateEdit *bis(Seite seite) const;
    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }

    // Reloads a page (the open list reads the selection choice).
    void neuLaden(Seite seite);
    // Books the current row of the open list.
    void buchen();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Periode
    {
        QDateEdit *von = nullptr;
        QDateEdit *bis = nullptr;
    };
    kalvero::db::QueryDataset *datenmenge(const QString &name);
    QTableView *gitterBauen(const QString &name, kalvero::db::Dataset *daten, bool bearbeitbar);
    QWidget *offeneSeite();
    QWidget *einnahmenSeite();
    QWidget *verbuchteSeite();
    QWidget *statistikSeite();
    QWidget *focusSeite();
    QWidget *seitenleiste(
        Seite seite, const QString &bericht, const QList<std::pair<QString, QString>> &exporte);
    QWidget *periodeBauen(Seite seite);
    verbuchung::Zeitraum zeitraum(Seite seite) const;
    void fussOffen();
    // Fills the quick search with the names of the open list, in name order.
    void schnellsucheFuellen(bool nurAbgerechnete);
    void spaltenAnpassen();
    void diagrammZeigen();
    void bericht(Seite seite, const QString &name, void (TGF::*verb)());
    void berichtsdaten(Seite seite, Berichtskontext &kontext);
    QList<verbuchung::Zeitraum> zeitraeume() const;

    QTabWidget *m_seiten;
    QList<QLabel *> m_fuss;
    QHash<int, Periode> m_perioden;
    QHash<QString, kalvero::db::QueryDataset *> m_daten;
    QHash<QString, QTableView *> m_gitter;
    QDateEdit *m_buchungsdatum = nullptr;
    QButtonGroup *m_auswahl = nullptr;
    Nachladebox *m_schnellsuche = nullptr;
    QWidget *m_diagramm = nullptr;
    Excelexportwege m_wege;
    QSet<QString> m_angepasst; // grids fitted to their content
};
