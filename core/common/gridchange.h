#pragma once

#include "core/common/gridroutinen.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableView;

// The bulk-change dialog: up to four fields of the grid, each with its new value.
class TGridChange : public QDialog
{
    Q_OBJECT

public:
    explicit TGridChange(QWidget *parent = nullptr);

    // The fields on offer (the grid's writable columns, in column order); all
    // choices and values are emptied.
    void felderSetzen(const QStringList &felder);
    // The pairs whose field choice is not empty, in the order 1 to 4.
    QList<Feldaenderung> aenderungen() const;

    QComboBox *feld(int nummer) const; // 0..3
    QLineEdit *wert(int nummer) const;

private:
    QList<QComboBox *> m_felder;
    QList<QLineEdit *> m_werte;
};

extern TGridChange *GridChange;

// Bulk change of the rows selected in the grid: shows the dialog with the grid's
// shown writable columns and, on "ok", changes the rows in one transaction
// (see sammelaenderung). Rows left unchanged are listed in one message; the
// selection is cleared afterwards.
void wwgridchange(QTableView &gitter);
