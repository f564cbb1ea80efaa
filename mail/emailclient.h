#pragma once

#include "mail/emailabholung.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace kalvero::db {
class QueryDataset;
}

// What the mail client needs from the program; the main program fills it, tests replace it.
struct Clientumgebung
{
    std::shared_ptr<kalvero::db::Connection> db;
    QString programmpfad; // the receiving accounts' extra certificates
    Abholumgebung abholung; // status and repaint are the window's own
    std::function<void(QWidget *besitzer)> neueMail = [](QWidget *) {};
    std::function<void(const QString &tabelle, const QString &id, QWidget *besitzer)> leserOeffnen
        = [](const QString &, const QString &, QWidget *) {};
    std::function<void(const QString &seite)> hilfe = [](const QString &) {};
};

// Where the received-mail list looks: fewer than 3 characters list all rows (without the
// archived ones unless asked), else the rows whose subject, contact, copy recipients or sender
// contain the text, archived or not. Both lists are newest first and read page by page.
void eingangAbfrage(kalvero::db::QueryDataset &daten, const QString &suchtext, bool archivierte);
// The sent-mail list: the newest `anzahl` rows (0: all), or with a search text of 3 characters
// or more every row whose subject, contact, copy or recipients contain it.
void gesendetAbfrage(kalvero::db::QueryDataset &daten, const QString &suchtext, int anzahl);

// "EmailClient": fetches the mail of every receiving account and lists received and sent mails.
class TEmailClient : public QDialog
{
    Q_OBJECT

public:
    explicit TEmailClient(Clientumgebung umgebung, QWidget *parent = nullptr);
    ~TEmailClient() override;

    QTabWidget *seiten;
    QTableView *gridEingang;
    QTableView *gridGesendet;
    QLineEdit *edtSucheEingang;
    QLineEdit *edtSucheGesendet;
    QCheckBox *checkArchivierte;
    QComboBox *cbGesendet;
    QLabel *lblStatus;

    kalvero::db::QueryDataset &eingang() const
    {
        return *m_eingang;
    }
    kalvero::db::QueryDataset &gesendet() const
    {
        return *m_gesendet;
    }

public slots:
    void btnEmailabholenClick();
    void eingangLaden();
    void gesendetLaden();
    void eingangSuchen();
    void gesendetSuchen();

protected:
    void showEvent(QShowEvent *ereignis) override;

private:
    QWidget *seiteBauen(QTableView *gitter, QLineEdit *suche, QWidget *auswahl, const QString &platzhalter,
        kalvero::db::QueryDataset &daten, bool empfangen);
    void oeffnen(bool empfangen);
    void markierteLoeschen(QTableView *gitter, kalvero::db::QueryDataset &daten);

    Clientumgebung m_umgebung;
    std::unique_ptr<kalvero::db::QueryDataset> m_eingang;
    std::unique_ptr<kalvero::db::QueryDataset> m_gesendet;
    bool m_gezeigt = false;
};
