#pragma once

#include "core/mainwindow/optionenregeln.h"

#include <QDialog>
#include <memory>

class Feldbindung;
class QCheckBox;
class QLineEdit;
class QTableView;
class TDatensatzleiste;

namespace kalvero::db {
class Dataset;
class QueryDataset;
} // namespace kalvero::db

namespace Ui {
class TOptionen;
}

// The options dialog "Optionen/Einstellungen": the adviser's data and letterhead,
// the texts of free invoices and dunning letters, calendar and reminder switches,
// the ISDN numbers, the proxy and the mail sending. Its fields edit the open rows
// of sysdat and TexteMahnungen in the data module directly; the proxy fields and
// the three switches keep their values between showings. One instance for the run;
// the start-up and the program end read and write its proxy fields and smiley switch.
class TOptionen : public QDialog
{
    Q_OBJECT

public:
    explicit TOptionen(QWidget *parent = nullptr);
    ~TOptionen() override;

    QLineEdit *edtproxyserver;
    QLineEdit *edtproxyuser;
    QLineEdit *edtproxypassword;
    QCheckBox *checksmiley;
    QCheckBox *checkhinweisfenster;
    QCheckBox *checkstarteostrelcallmonitor;

    // The closing steps; false while the surname is still the placeholder (the
    // entries are stored all the same). The close button, Esc and the window's
    // close run them.
    bool schliessen();

    void reject() override;

protected:
    void showEvent(QShowEvent *ereignis) override;
    void closeEvent(QCloseEvent *ereignis) override;

private:
    void bindungenAnlegen();
    void laenderFuellen();
    void landGewaehlt(int index);
    void bildLaden(const QString &feld);
    void bildLoeschen(const QString &feld);
    void bilderZeigen();
    void emailschriftZeigen();
    void emailschriftWaehlen();
    void statusgitterBinden(QTableView &gitter, TDatensatzleiste &leiste, kalvero::db::Dataset *daten);
    void personalFuellen();

    std::unique_ptr<Ui::TOptionen> m_ui;
    Feldbindung *m_sysdat = nullptr;
    Feldbindung *m_texte = nullptr;
    TDatensatzleiste *m_karriereLeiste = nullptr;
    TDatensatzleiste *m_expertenLeiste = nullptr;
    // The staff who receive mail, offered for PersonalnummerMailversand.
    std::unique_ptr<kalvero::db::QueryDataset> m_querypersonal;
};

extern TOptionen *Optionen;
