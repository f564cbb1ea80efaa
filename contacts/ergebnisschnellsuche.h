#pragma once

#include <QDialog>

// The result window of the quick search; created once at program start.
class TErgebnisSchnellsuche : public QDialog
{
    Q_OBJECT

public:
    explicit TErgebnisSchnellsuche(QWidget *parent = nullptr);
};

extern TErgebnisSchnellsuche *ErgebnisSchnellsuche;
