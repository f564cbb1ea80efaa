#pragma once

#include "invoices/postendialog.h"

#include <QDate>

class QComboBox;
struct Rechnungsmail;

// "Überfällige Posten": the open invoices whose due date has come, with the dunning days of
// their payment term, the marks of the three dunning levels (set by hand and saved with the
// tool bar) and the dunning letters as reports.
class TUeberfaelligePosten : public TPostenDialog
{
    Q_OBJECT

public:
    explicit TUeberfaelligePosten(QWidget *parent = nullptr);

    QComboBox &Berichtsauswahl() const
    {
        return *m_berichtsauswahl;
    }
    kalvero::db::Dataset *drittDaten() const override;

    // Print and preview: a dunning letter first marks the current invoice with its level and
    // today's date (when it has no mark of that level yet) and saves it.
    bool drucken();
    bool vorschau();
    // The chosen report as PDF for the mail editor (or the desktop's mail program).
    bool mail();

    // The mail editor; the program hands the PDF to it (a test replaces it).
    std::function<void(const Rechnungsmail &mail)> maileditor;

protected:
    void listeSetzen() override;
    std::optional<QDate> fussGrenze() const override;

private:
    QString berichtsname() const;

    QComboBox *m_berichtsauswahl;
};
