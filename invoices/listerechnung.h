#pragma once

#include "contracts/vertragslistenfenster.h"

#include <QDate>
#include <QPixmap>
#include <functional>
#include <optional>

class QDateEdit;
class QLineEdit;
class QPushButton;

// ---- The invoice list, without the window -----------------------------------------------------
namespace rechnungsliste {

// The invoices dated from :von to before :bisAusschliesslich; with a customer pattern also
// :kunde matched against the customer number (written without decimals).
QString listenSql(bool mitKunde);
// The customer field's text as a pattern ("*" as "%"); nullopt for all customers ("%" or empty).
std::optional<QString> kundenmuster(const QString &feld);
// The order of the list for a report: by customer, by VAT display, else the newest first.
QString sortierung(const QString &berichtsname);
// The status pictures 1 to 4 (in progress, sent, partly paid, fully paid).
QPixmap statusbild(int status);

} // namespace rechnungsliste

// "ListeRechnung": the invoices of a date range, optionally of one customer, with status, sums,
// payments and dunning dates; grouped, filtered, printed; a double click opens the invoice. Grid
// edits are saved through the invoice rules (locked invoices stay as they are).
class TListeRechnung : public TVertragslistenfenster
{
    Q_OBJECT

public:
    explicit TListeRechnung(QWidget *parent = nullptr);

    void setZeitraum(const QDate &von, const QDate &bis);
    // "Daten gemäß Einstellungen abrufen".
    void datenAbrufen();
    // A contact picked for the customer fields, and "alle Kunden".
    void kundeGewaehlt(double referenz, const QString &nachname);
    void alleKunden();
    // "Gruppieren" on the column of the current cell, and "aufheben".
    void gruppieren();
    void gruppierungAufheben();
    QString gruppenfeld() const
    {
        return m_gruppenfeld;
    }
    // "Liste filtern".
    void listeFiltern();
    // The chosen report's name and data into the report context (what every report verb does
    // first); false when a pending edit could not be saved.
    bool berichtVorbereiten();
    // New invoice in the current invoice window (or a new one).
    void neueRechnung();

    // Seams: the quick searches for a contact (key and surname) and an invoice (its number), and
    // the invoice window (a test replaces them).
    std::function<std::optional<std::pair<double, QString>>(const QString &suchtext)> kundensuche;
    std::function<std::optional<QString>(const QString &suchtext)> rechnungssuche;
    std::function<void(const QString &nummer)> rechnungOeffnen;

    QLineEdit &kundennummer() const
    {
        return *m_kundennummer;
    }

protected:
    void berichtsdatenSetzen(Berichtskontext &kontext) override;
    void neuLaden() override;
    void kontaktZeigen() override;

private:
    QWidget *kopfBauen();
    void kundeSuchen(QLineEdit *feld);
    void rechnungSuchen(const QString &text);

    QDateEdit *m_von;
    QDateEdit *m_bis;
    QLineEdit *m_kundennummer;
    QLineEdit *m_kundenname;
    QPushButton *m_aufheben;
    QLabel *m_gruppentext;
    QString m_gruppenfeld;
};
