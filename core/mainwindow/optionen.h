#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// The options dialog. It is created at program start; the start-up and the
// close read and write its proxy fields and its smiley switch.
class TOptionen : public QDialog
{
    Q_OBJECT

public:
    explicit TOptionen(QWidget *parent = nullptr);

    QLineEdit *edtproxyserver;
    QLineEdit *edtproxyuser;
    QLineEdit *edtproxypassword;
    QCheckBox *checksmiley;
};

extern TOptionen *Optionen;
