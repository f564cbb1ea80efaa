#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTextEdit;
class Feldbindung;
class TDatensatzleiste;
class TGF;

namespace kalvero::db {
class QueryDataset;
}

// What the mail editor gets for an invoice sent from the invoice window.
struct Rechnungsmail
{
    double kundennummer = 0;
    QString kundenname;
    QString betreff; // the report name
    QString pdfdatei;
    QString anzeigename;
    qint64 groesse = 0;
};

// "Rechnung": writes invoices, credit notes and collective invoices on the data module's
// invoice and position tables: header with customer, dates, payment term and texts, the
// positions, the sums per VAT rate, and the reports. A new window at every opening.
class TRechnung : public QWidget
{
    Q_OBJECT

public:
    // The report verbs of the tool bar.
    enum class Verb { Layout, Vorschau, Druck, Pdf, Kopie, Mail };

    explicit TRechnung(QWidget *parent = nullptr);
    ~TRechnung() override;

    // The three operations that the fee billing drives as well.
    void speedbutton1Click(); // new invoice
    void kundeGewaehlt(double referenz); // the customer box closed on a contact
    void Button1Click(); // new position

    void stundensatzClick();
    // Double click on the description: the position saved, the text in a dialog of its own, and
    // the position saved again when the dialog closes.
    void beschreibungBearbeiten();
    void zahlungsbedingungGewaehlt(int bedingung);
    void schreibzeichenGewaehlt(const QString &schreibzeichen);
    void nummerFreigeben(); // click on "Rechnung Nr."
    void berichtClick(Verb verb);
    // The first steps of every report button: pending edits saved, the dispatch question,
    // the report's data bound to the report context. False when there is nothing to print.
    bool berichtVorbereiten(Verb verb);
    // Saves the current position and the invoice when they are being edited. False (with
    // the message shown) when one of them cannot be saved.
    bool speichern();

    // Seams: the quick searches and the mail editor (a test or another window replaces them).
    std::function<std::optional<double>(const QString &suchtext)> kundensuche;
    std::function<std::optional<QString>(const QString &suchtext)> rechnungssuche;
    std::function<void(const Rechnungsmail &mail)> maileditor;
    std::function<std::optional<QString>(const QString &text)> beschreibungsdialog;

    QTabWidget &AdvPageControl1() const
    {
        return *m_seiten;
    }
    QLineEdit &wwDBLookupCombo2() const
    {
        return *m_kunde;
    }
    QComboBox &Berichtsauswahl() const
    {
        return *m_berichtsauswahl;
    }
    QCheckBox &chkGesperrt() const
    {
        return *m_gesperrt;
    }
    QLineEdit &edtNummer() const
    {
        return *m_nummer;
    }
    QLabel &lblStatus() const
    {
        return *m_status;
    }
    kalvero::db::QueryDataset &queryRPT() const
    {
        return *m_queryRPT;
    }

protected:
    void showEvent(QShowEvent *ereignis) override;
    void closeEvent(QCloseEvent *ereignis) override;
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

private:
    QWidget *kopfBauen();
    QWidget *rechnungsseiteBauen();
    QWidget *positionsseiteBauen();
    QWidget *textseiteBauen();
    QWidget *summenBauen();
    void anzeigen(); // what follows the current invoice: lock, status, rate box
    void satzauswahlFuellen();
    void positionSpeichern();
    void mailUebergeben();

    std::unique_ptr<kalvero::db::QueryDataset> m_queryRPT;
    Feldbindung *m_rechnungsfelder;
    Feldbindung *m_positionsfelder;
    QTabWidget *m_seiten = nullptr;
    QLineEdit *m_nummer = nullptr;
    QLineEdit *m_kunde = nullptr;
    QLineEdit *m_suche = nullptr;
    QCheckBox *m_gesperrt = nullptr;
    QLabel *m_status = nullptr;
    QComboBox *m_berichtsauswahl = nullptr;
    QComboBox *m_zahlungsbedingung = nullptr;
    QComboBox *m_schreibzeichen = nullptr;
    QComboBox *m_satz = nullptr;
    QComboBox *m_mengenart = nullptr;
    QTableView *m_positionsgitter = nullptr;
    TDatensatzleiste *m_leiste = nullptr;
    TDatensatzleiste *m_positionsleiste = nullptr;
    bool m_gezeigt = false;
};

// The newest invoice window (the program-wide variable of the window).
extern TRechnung *Rechnung;

// A new invoice window as the main window's invoice command opens it: the status, invoice and
// position tables opened, the invoice table sorted by year and number and placed on the last
// invoice. Nullptr (with the message shown) when the tables cannot be opened.
TRechnung *rechnungsfensterOeffnen(QWidget *besitzer);
// ... placed on the invoice with this number (ignoring case, a leading part sufficing).
TRechnung *rechnungZeigen(const QString &nummer, QWidget *besitzer);
// ... with a new invoice for the contact (from the contact window).
TRechnung *rechnungFuerKontakt(double referenz, QWidget *besitzer);

// The report of the report context sent as PDF: with the settings' built-in mail window and a
// mail editor given, the PDF's path, name and size go to the editor for the contact; otherwise
// the desktop's mail program gets it.
void berichtMailen(const QString &empfaenger, double kundennummer, const QString &kundenname,
    const std::function<void(const Rechnungsmail &mail)> &maileditor);
