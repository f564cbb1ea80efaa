#pragma once

#include "updater/updaterlauf.h"

#include <QDeadlineTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QTimer;
class TDownloadfortschritt;

// The updater's one window: where it works, where it downloads from, and its progress lines.
class TUpdaterFenster : public QWidget
{
    Q_OBJECT

public:
    explicit TUpdaterFenster(Updaterumgebung umgebung, QWidget *parent = nullptr);

    const QString programmpfad;
    const QString fromurl;
    const QString cabfile = updaterArchiv;
    const QString programmfile = updaterProgramm;

    QLabel *lblProgrammpfad;
    QLabel *lblDownload;
    QPlainTextEdit *Memo1;
    TDownloadfortschritt *Downloadfortschritt; // shown while the archive downloads

    // How long to wait for the running main program to end.
    int wartefristMs = updaterWartefristMs;

    void Timer1Timer();
    // One look whether the running main program has ended (every half second while waiting).
    void wartenPruefen();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Updaterumgebung m_umgebung;
    std::unique_ptr<Updaterlauf> m_lauf;
    QTimer *m_warten;
    QDeadlineTimer m_frist;
    bool m_gezeigt = false;
};

// The environment of the installed updater: its own folder, the brand host and the key of
// the installation settings, a start that does not wait, and the main program's run-once lock
// as the sign that it still runs.
Updaterumgebung installierteUpdaterumgebung();
