#pragma once

#include "repair/reparaturlauf.h"

#include <QDateTime>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;

// The repair tool's window: a wizard of three steps (kind of database, file, run)
// with the run's progress list and a status panel that turns lime or red.
class TReparaturfenster : public QWidget
{
    Q_OBJECT

public:
    // programmordner with trailing '/'; the repair folder is created below it.
    explicit TReparaturfenster(QString programmordner, QWidget *parent = nullptr);

    // The file dialog; tests replace it. Arguments: start folder, filter; empty on cancel.
    std::function<QString(const QString &ordner, const QString &filter)> dateiWaehlen;
    // The moment "weiter ..." of step 2 takes as the run's start; tests fix it.
    std::function<QDateTime()> jetzt;

    QTabWidget *PageControl1;
    QListWidget *Datenbankarten;
    QPushButton *weiter1;
    QPushButton *dateiAuswahl;
    QLabel *erwarteteDatei;
    QLabel *ergebnis;
    QPushButton *weiter2;
    QLabel *reparaturDatei;
    QListWidget *Fortschritt;
    QLabel *Statuszeile;
    QLabel *Statuspanel;
    QTimer *Timer1;

    void laufStarten(); // step 2's "weiter ..."
    void Timer1Timer(); // the run

private:
    void seiteGewechselt();
    void dateiAuswahlClick();
    void zeile(const QString &text);
    void panelFarbe(const QString &farbe);

    QString m_programmordner;
    QString m_gewaehlt;
    QDateTime m_start;
};
