#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace kalvero::db {
class Connection;
class Dataset;
class DatasetModel;
class QueryDataset;
} // namespace kalvero::db

// The result window of the quick search. After the dialog closed, an open ostrelsearch
// means a row was picked (the current row); a closed one means cancelled. The window
// searches by itself shortly after it is shown, again on START or Enter in the search
// edit, and closes on a single hit when the caller asked for that.
class TErgebnisSchnellsuche : public QDialog
{
    Q_OBJECT

public:
    explicit TErgebnisSchnellsuche(QWidget *parent = nullptr);
    ~TErgebnisSchnellsuche() override;

    kalvero::db::QueryDataset *ostrelsearch = nullptr;

    // Sets up one call: the connection of the result, the profile, the field in the field
    // box, the start text and whether a single hit closes the window.
    void vorbereiten(std::shared_ptr<kalvero::db::Connection> verbindung, const QString &profil,
        const QString &feldname, const QString &wert, bool autosearch);

    QString profil() const;
    // The highlight fields of the last search: the caller's main field, then the further fields.
    QStringList hervorhebungsfelder() const;
    QString gesuchterText() const; // the text of the last search
    int zeilenhoehe() const; // percent of the grid's usual row height
    void setzeZeilenhoehe(int prozent);

public slots:
    void btnstartClick();
    void reject() override; // Escape does nothing; "Abbrechen" closes
    // Saves the layout; anything but OK with a row closes the result (no pick).
    void done(int ergebnis) override;

signals:
    // After every search that ran (for the caller's and the tests' wiring).
    void gesucht();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

private:
    void aufbauen();
    void suchen();
    void ergebnisZeigen();
    void feldlisteAusKatalog();
    void navigationPruefen();
    void gitterlayoutAnwenden();
    void einstellungenSpeichern();
    void wwgridautosize();
    QString layoutdatei() const;
    QString zeilenhoehendatei() const;

    QLineEdit *m_suchtext = nullptr;
    QPushButton *m_start = nullptr;
    QCheckBox *m_nurAmAnfang = nullptr;
    QComboBox *m_feld = nullptr;
    QCheckBox *m_autoclose = nullptr;
    QLabel *m_ergebniszeile = nullptr;
    QLabel *m_profil = nullptr;
    QLabel *m_felder = nullptr;
    QTableView *m_gitter = nullptr;
    QAction *m_erster = nullptr;
    QAction *m_vorheriger = nullptr;
    QAction *m_naechster = nullptr;
    QAction *m_letzter = nullptr;
    kalvero::db::DatasetModel *m_model = nullptr;
    QStringList m_hervorhebung;
    QString m_gesucht;
    QString m_layout; // the stored column layout of the profile
    int m_zeilenhoehe = 100;
    int m_grundhoehe = 0;
};

extern TErgebnisSchnellsuche *ErgebnisSchnellsuche;

// Runs the quick search of a profile over up to five fields on the main connection: the row
// the user picked, or nullptr when the search was left without one.
kalvero::db::Dataset *schnellsucheTreffer(
    const QString &profil, const QStringList &felder, const QString &text);

// The quick search over the addresses as the contact window runs it (surname, customer number,
// first name, second name line, partner's surname; closing on a single hit), started with the
// text; the picked contact's key, nothing when the user cancelled.
std::optional<double> kontaktImSchnellsuchfenster(const QString &suchtext);
