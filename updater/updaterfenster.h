#pragma once

#include "updater/updaterlauf.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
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

    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Updaterumgebung m_umgebung;
    bool m_gezeigt = false;
};

// The environment of the installed updater: its own folder, the brand host and the key of
// the installation settings, and a start that does not wait.
Updaterumgebung installierteUpdaterumgebung();
