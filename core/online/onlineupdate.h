#pragma once

#include "core/online/updatelauf.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;

// The online update window: shows a page of the maker, runs the update by itself ten
// seconds later and closes five seconds after the run.
class TOnlineUpdate : public QDialog
{
    Q_OBJECT

public:
    explicit TOnlineUpdate(QWidget *parent = nullptr);

    QLabel *Label1;
    QCheckBox *checkautomatisch;
    QCheckBox *checkwertpapierdatenbank;
    QLabel *lblInstitut;
    QPushButton *Button1;
    QProgressBar *ProgressTable;
    QPlainTextEdit *Memo1;
    QPushButton *Button2;
    QTextBrowser *WebBrowser1;
    QTimer *Timer1;
    QTimer *Timer2;
    QTimer *Timer3;

    // What the run reaches; filled from the main program, replaceable before the run.
    Updateumgebung umgebung;

    void Timer1Timer();
    void Timer3Timer();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void seiteZeigen(const QString &adresse);
    Updateanzeige anzeige();
    bool m_gezeigt = false;
};

// The environment of the main program: hosts and key of the installation settings, the
// main window's connect and disconnect, the data module's settings record.
Updateumgebung onlineUpdateUmgebung();
