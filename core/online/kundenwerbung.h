#pragma once

#include "core/online/kundenwerbungsregeln.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class Feldbindung;

// The recommendation form: the adviser recommends the program to a colleague; the
// entries go as one JSON message to the maker's referral service, whose answer is shown.
class TKundenwerbung : public QDialog
{
    Q_OBJECT

public:
    // What the form reaches outside itself; the defaults use the maker's hosts.
    struct Dienste
    {
        std::function<bool()> internetVerbinden;
        // The answer's text, empty after any failure.
        std::function<QString(const QString &nachricht)> senden;
        std::function<void()> vorabinfoOeffnen;
        std::function<void()> hilfeOeffnen;
    };

    explicit TKundenwerbung(QWidget *parent = nullptr);
    TKundenwerbung(Dienste dienste, QWidget *parent);

    QLineEdit *FBNachname;
    QLineEdit *FBEmail;
    QComboBox *Anrede;
    QLineEdit *Vorname;
    QLineEdit *Nachname;
    QLineEdit *Email;
    QLineEdit *Telefon;
    QLineEdit *Mobiltelefon;
    QPushButton *btnSenden;
    QPushButton *btnVorabinfo;
    QPushButton *btnHilfe;
    QPushButton *btnSchliessen;

    void btnSendenClick();

protected:
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;
    void hideEvent(QHideEvent *event) override;

private:
    Kundenwerbungsdaten eingaben() const;
    void werberSpeichern();

    Dienste m_dienste;
    Feldbindung *m_bindung = nullptr;
};

// The services of the form over the maker's hosts (referral on the service host).
TKundenwerbung::Dienste kundenwerbungsdienste();
