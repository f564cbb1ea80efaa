#pragma once

#include <QDialog>

// The bulk-change dialog of the grids; created once at program start.
class TGridChange : public QDialog
{
    Q_OBJECT

public:
    explicit TGridChange(QWidget *parent = nullptr);
};

extern TGridChange *GridChange;
