#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The progress window of the cabinet backups and restores: stays on top, has
// no buttons of its own and shows the file being written or read.
class Tprogressform : public QDialog
{
    Q_OBJECT

public:
    explicit Tprogressform(const QString &label2, QWidget *parent = nullptr);

    // Sets the bar and lets the window repaint.
    void setPosition(int prozent);

    QLabel *Label2;
    QProgressBar *ProgressBar1;
};
