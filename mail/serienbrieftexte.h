#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QFontComboBox;
class QTabWidget;
class QTableView;
class QTextEdit;
class Feldbindung;
class TDatensatzleiste;
class TMailingliste;

namespace kalvero::db {
class Connection;
class QueryDataset;
class TableDataset;
} // namespace kalvero::db

// The mail merge "Serienbrief": the serial-letter text templates (table SchnellBrief), the
// recipients a list handed over (this workstation's rows of Serienbriefempfaenger), the print
// layouts "Serienbrief", "Etiketten1", "Etiketten2" and the own ones, and the mailing log.
// Kept for the run; every hand-over of a list shows its recipients.
class TSerienbrieftexte : public QWidget
{
    Q_OBJECT

public:
    struct Ordner
    {
        QString zentraleberichte; // ends with '/'
        QString programmordner; // ends with '/'
    };

    // ordner gives the folders at the time they are needed (a connect changes the central one).
    TSerienbrieftexte(std::shared_ptr<kalvero::db::Connection> verbindung, std::function<Ordner()> ordner,
        QWidget *parent = nullptr);
    ~TSerienbrieftexte() override;

    QTabWidget &seiten() const;
    kalvero::db::TableDataset &schnellbrief() const;
    kalvero::db::QueryDataset &memtable() const;
    QTableView &vorlagengitter() const;
    QTableView &adressgitter() const;
    QComboBox &layoutwahl() const;
    TMailingliste &mailingliste() const;

    // Shows the page "Vorlage && Druck" on the template of that name (a mailing's Bezeichnung).
    void vorlageZeigen(const QString &beschreibung);
    void neueVorlageClick();
    void neuesLayoutClick();
    void mailingsEintragenClick();
    void schriftartFuerAlle(const QString &schrift);
    // Reads the recipients again and fits the columns (after every hand-over).
    void empfaengerLaden();
    // Refills the layout chooser, keeping the chosen layout where it is still offered.
    void layoutsLaden();
    // Fills the report context for the chosen layout; false when there is nothing to print.
    bool berichtVorbereiten();

    // The questions of the window; tests replace them.
    std::function<std::optional<QString>(
        const QString &titel, const QString &anweisung, const QString &vorgabe)>
        nameErfragen;
    std::function<std::optional<QString>(
        const QString &titel, const QString &anweisung, const QStringList &wahl)>
        auswahlErfragen;
    // Opens the designer on a new layout; the window's design command by default.
    std::function<void(const QString &layout)> layoutEntwerfen;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *vorlagenseite();
    QWidget *adressseite();
    void oeffnen();

    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::function<Ordner()> m_ordner;
    std::unique_ptr<kalvero::db::TableDataset> m_schnellbrief;
    std::unique_ptr<kalvero::db::QueryDataset> m_empfaenger;
    QTabWidget *m_seiten;
    QTableView *m_vorlagen = nullptr;
    QTableView *m_adressen = nullptr;
    QComboBox *m_layout = nullptr;
    QFontComboBox *m_schrift = nullptr;
    QList<QTextEdit *> m_texte;
    Feldbindung *m_bindung = nullptr;
    TMailingliste *m_mailingliste;
};
