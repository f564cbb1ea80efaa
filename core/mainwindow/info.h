#pragma once

#include <QDialog>

class QLabel;

// The info box: build, program folder, computer and system, and the maker's contact.
class TInfo : public QDialog
{
    Q_OBJECT

public:
    explicit TInfo(QWidget *parent = nullptr);

    QLabel *labelCompilation;
    QLabel *labelDatum;
    QLabel *labelProgrammpfad;
    QLabel *labelComputer;
    QLabel *labelSystemordner;
    QLabel *labelSystem;
    QLabel *labelRechtshinweis;
    QLabel *labelHersteller;

protected:
    void showEvent(QShowEvent *event) override;
};
