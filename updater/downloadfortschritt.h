#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;
class QProgressBar;

// What the download's progress shows, from the bytes so far, the total (-1 when unknown) and
// the time since the download started.
struct Downloadstand
{
    int prozent = 0;
    QString fortschritt; // "12.5 MB of 50.0 MB"
    QString rate; // "8.3 MB/s"
    QString restzeit; // "00:00:05"; empty while the total or the rate is unknown
    QString vergangen; // "00:00:01"
};

Downloadstand downloadstand(qint64 empfangen, qint64 gesamt, qint64 vergangenMs);

// The progress of the archive's download in the updater's window.
class TDownloadfortschritt : public QGroupBox
{
    Q_OBJECT

public:
    explicit TDownloadfortschritt(QWidget *parent = nullptr);

    void zeigen(const QString &datei, const Downloadstand &stand);

    QLabel *lblDatei;
    QProgressBar *ProgressBar1;
    QLabel *lblFortschritt;
    QLabel *lblRate;
    QLabel *lblRestzeit;
    QLabel *lblVergangen;
};
