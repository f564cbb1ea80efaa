#pragma once

#include <QDialog>

// "Jahresdaten": the presets of a month and a year period that the evaluations take over, one
// row of JAHRDAT each, edited in the grid. Modal; made and freed by the main window's command.
class TJahresdaten : public QDialog
{
    Q_OBJECT

public:
    explicit TJahresdaten(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
