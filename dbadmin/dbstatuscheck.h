#pragma once

#include "dbadmin/serverdatenbank.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kalvero::schema::dateianalyse {
class Arbeitsdatenbank;
}

// The analysis of the SQLite main database ("DBStatusCheck"). In check mode it ends with its
// verdict and closes; in automatic mode (after a new server database was made) a sound database
// is taken over at once, and the abort flag tells the opener whether that succeeded.
class TDBStatusCheck : public QDialog
{
    Q_OBJECT

public:
    explicit TDBStatusCheck(QWidget *parent = nullptr);
    ~TDBStatusCheck() override;

    // Set by the opener before the window is shown.
    int automatischedatenuebernahme = 0;
    kalvero::schema::serverdatenbank::Zugang neuzugang; // the program's login on the new database
    QString neusqldatenbank;

    // 1 unless a takeover ran to its end without a failure (automatic mode only).
    int datenuebernahmeabgebrochen() const;

public slots:
    // The analysis (and the takeover); the window's one-shot timer starts it a second after showing.
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void bericht(const QString &zeile);
    void tabellenZeigen();
    void fortschritt(int position, int maximum);

    QLabel *DBText1;
    QLabel *labelaccessok;
    QLabel *labelanalyse;
    QLabel *lblcommand;
    QPlainTextEdit *Memo1;
    QTableWidget *wwDBGrid1;
    QProgressBar *fortschrittsbalken;
    QLabel *statusDatum;
    QLabel *statusZeit;
    QLabel *statusText;
    QPushButton *Button6;
    std::unique_ptr<kalvero::schema::dateianalyse::Arbeitsdatenbank> m_arbeit;
    int m_abgebrochen = 1;
    bool m_gestartet = false;
};
