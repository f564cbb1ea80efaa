#pragma once

#include "invoices/postendialog.h"

class QCheckBox;

// "Offene Posten": the invoices with an amount still open, and what a customer paid: payment
// amount and date, discount rate and reduction, from which the amounts after both, the open
// amount and the status follow.
class TOffenePosten : public TPostenDialog
{
    Q_OBJECT

public:
    explicit TOffenePosten(QWidget *parent = nullptr);

    // Leaving the payment, the discount rate or the reduction: recalculated and saved.
    bool neuBerechnen();
    // "Zahlungsbetrag eintragen >" (no date), "per heute" (0) and "per gestern" (1 day back).
    bool zahlungsbetragEintragen(std::optional<int> tageZurueck);
    // "Kürzung automatisch berechnen".
    bool kuerzungAutomatisch();

    QCheckBox &alleRechnungen() const
    {
        return *m_alle;
    }

protected:
    void listeSetzen() override;
    std::optional<QDate> fussGrenze() const override;

private:
    bool aendern(const std::function<void()> &aenderung);

    QCheckBox *m_alle;
};
