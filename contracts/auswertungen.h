#pragma once

#include "contracts/auswertungsabfragen.h"
#include "core/common/gridroutinen.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QTabWidget;
class QTableView;
class QWidget;
class TGF;

namespace kalvero::db {
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// ---- The contract evaluations, without the window --------------------------------------------
namespace auswertungen {

enum class Zeitraumwahl { AlleGeschaefte, Monat, Jahr };

// The contract list's statement of the data module with the period on the chosen date.
QString mitBasis(const QString &statement, Basis basis);

// One footer cell: the column and its text.
struct Fusswert
{
    QString spalte;
    QString text;
};
// The footers of the product-group grid and of the office grid from the totals row
// (tablequAbschlussSumme). A share whose divisor is 0 shows nothing.
QList<Fusswert> gruppenfuss(const kalvero::db::Dataset &summe);
QList<Fusswert> stellenfuss(const kalvero::db::Dataset &summe);

// The report preselected in the report box, and the one that sorts the contracts by contact giver.
inline const QString vorgewaehlterBericht = QStringLiteral("AbschlussMitarbeitMatrix");
inline const QString nachKontaktgeber = QStringLiteral("StatistikNachKontaktgeber");

} // namespace auswertungen

// "Auswertungen": the contracts of the evaluation period per product group, product key,
// branch office and staff member, with the single contracts, two charts, a monthly statistic and
// reports.
class TAuswertungen : public QWidget
{
    Q_OBJECT

public:
    explicit TAuswertungen(QWidget *parent = nullptr);
    ~TAuswertungen() override;

    enum Seite { Statistik, Geschaeftsstellen, Grafik, Produktschluessel, Mitarbeit, Monatlich };

    QTabWidget *seiten() const
    {
        return m_seiten;
    }
    QButtonGroup *zeitraumwahl() const
    {
        return m_zeitraum;
    }
    QButtonGroup *basiswahl() const
    {
        return m_basis;
    }
    QComboBox *voreinstellung() const
    {
        return m_voreinstellung;
    }
    QComboBox *berichtsauswahl() const
    {
        return m_berichte;
    }
    QDateEdit *sysdatDatum(const QString &feld) const
    {
        return m_sysdatDaten.value(feld);
    }
    QDateEdit *monatVon() const
    {
        return m_monatVon;
    }
    QDateEdit *monatBis() const
    {
        return m_monatBis;
    }
    QTableView *gitter(const QString &name) const
    {
        return m_gitter.value(name);
    }
    kalvero::db::QueryDataset *queryMAVertrieb() const
    {
        return m_mitarbeit;
    }
    kalvero::db::QueryDataset *queryMTSummen() const
    {
        return m_monate;
    }
    QLabel *gruppenfuss() const
    {
        return m_gruppenfuss;
    }
    QLabel *stellenfuss() const
    {
        return m_stellenfuss;
    }
    QChartView *diagramm(const QString &name) const
    {
        return m_diagramme.value(name);
    }
    QWidget *obereLeiste() const
    {
        return m_oben;
    }
    QWidget *monatsleiste() const
    {
        return m_monatsleiste;
    }
    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }
    // Opens the mail editor with the report's PDF: subject, PDF file and its shown name.
    std::function<bool(const QString &betreff, const QString &pdf, const QString &anzeigename)> maileditor;

    // The refresh of the period's evaluations (RadioGroup2Click).
    void aktualisieren();
    // The monthly statistic (btnaktualisiereneinstellungenClick).
    void monatsstatistik();
    // A preset row of JAHRDAT into the four period dates of sysdat, then the refresh.
    void voreinstellungUebernehmen(int index);
    // The top panel's report verbs with the report box's name.
    void bericht(void (TGF::*verb)());
    void berichtMailen();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *obenBauen();
    QWidget *monatsleisteBauen();
    QTableView *gitterBauen(const QString &name, kalvero::db::Dataset *daten);
    QWidget *mitFuss(QTableView *gitter, QLabel *fuss);
    void fuesseSchreiben();
    void diagrammeZeichnen();
    void voreinstellungenLaden();
    void seiteGewechselt(int seite);
    void exportieren();
    void sortierungFuerBericht();

    QTabWidget *m_seiten;
    QWidget *m_oben = nullptr;
    QWidget *m_monatsleiste = nullptr;
    QButtonGroup *m_zeitraum = nullptr;
    QButtonGroup *m_basis = nullptr;
    QComboBox *m_voreinstellung = nullptr;
    QComboBox *m_berichte = nullptr;
    QHash<QString, QDateEdit *> m_sysdatDaten;
    QDateEdit *m_monatVon = nullptr;
    QDateEdit *m_monatBis = nullptr;
    QHash<QString, QTableView *> m_gitter;
    QHash<QString, QChartView *> m_diagramme;
    QLabel *m_gruppenfuss;
    QLabel *m_stellenfuss;
    kalvero::db::QueryDataset *m_mitarbeit;
    kalvero::db::QueryDataset *m_monate;
    QString m_vertragsstatement;
    Excelexportwege m_wege;
    bool m_angepasst = false;
};
