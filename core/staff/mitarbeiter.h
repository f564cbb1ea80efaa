#pragma once

#include <QColor>
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class Feldbindung;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class TDatensatzleiste;

namespace kalvero::db {
class Connection;
class Dataset;
class DatasetModel;
class QueryDataset;
class TableDataset;
} // namespace kalvero::db

// The staff window "Mitarbeiter oder Benutzer" over table Personal: master and firm data,
// working hours and rates ("Mitarbeiter"), the mail account and the login ("Verwaltung"),
// and the list of all staff ("Liste Mitarbeiter"). Opened modally from the main window.
// Passwords are never shown: their fields stay empty, and what is typed into them is stored
// protected when the record is saved (the login password as a salted hash, the others
// encrypted with the user's key).
class TMitarbeiter : public QDialog
{
    Q_OBJECT

public:
    explicit TMitarbeiter(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TMitarbeiter() override;

    kalvero::db::TableDataset &tablePersonal() const;
    QTabWidget *PageControl1;
    QTableView *wwDBGrid1;
    QLineEdit *edtSuche;
    QPlainTextEdit *AdresseBild;
    TDatensatzleiste *leiste;

    // The quick search for the postal-code search: the picked row, or nullptr. Tests put a
    // stand-in here.
    std::function<kalvero::db::Dataset *(
        const QString &profil, const QStringList &felder, const QString &text)>
        schnellsuche;
    // Asks for the calendar colour, starting at the stored one; an invalid colour when
    // cancelled. Tests put a stand-in here.
    std::function<QColor(const QColor &bisher)> farbwahl;
    // Opens a mailto: address in the desktop's mail program. Tests put a stand-in here.
    std::function<void(const QString &adresse)> adresseOeffnen;

    void btnPersNrClick();
    void adressebilden();
    void plzEnter(const QString &feld);
    void laenderkuerzelGewaehlt(const QString &kuerzel);
    void arbeitsplanGewaehlt(const QString &bezeichnung);
    void btnEmaildatenKopierenClick();
    void btnPop3TestClick();
    void btnSmtpTestClick();
    void suchen(const QString &text);
    void listeDoppelklick(int zeile);
    // The closing steps; false when a pending edit could not be saved (the window stays open).
    bool schliessen();

protected:
    void showEvent(QShowEvent *ereignis) override;
    void closeEvent(QCloseEvent *ereignis) override;
    void reject() override;
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

private:
    QWidget *baueMitarbeiterseite();
    QWidget *baueVerwaltungsseite();
    QWidget *baueListenseite();
    QLineEdit *zeile(const QString &feld);
    QComboBox *auswahl(const QString &feld);
    QLineEdit *passwortfeld(const QString &feld);
    // An address field beside a button that opens the address in the mail program.
    QHBoxLayout *mailzeile(const QString &feld, const QString &knopfname, const QString &beschriftung);
    void auswahlFuellen(QComboBox &box);
    void vorgesetzteFuellen();
    void neuKnopf(const QString &fenster, QComboBox *box);
    void passwoerterZeigen();
    void passwoerterSchuetzen(kalvero::db::Dataset &personal);
    QString mailpasswort(const QString &feld) const;
    bool offeneAenderungSpeichern();
    void fensterlageSichern();

    std::shared_ptr<kalvero::db::Connection> m_db;
    std::unique_ptr<kalvero::db::TableDataset> m_personal;
    kalvero::db::DatasetModel *m_modell = nullptr;
    Feldbindung *m_bindung = nullptr;
    QComboBox *m_vorgesetzter = nullptr;
    QHash<QString, QLineEdit *> m_passwortfelder;
    QHash<QString, QString> m_neuePasswoerter; // typed, not yet stored: clear, in memory only
    QHash<QObject *, QString> m_textBeimBetreten;
    bool m_geschlossen = false;
};
