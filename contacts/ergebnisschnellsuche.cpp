#include "contacts/ergebnisschnellsuche.h"

TErgebnisSchnellsuche *ErgebnisSchnellsuche = nullptr;

TErgebnisSchnellsuche::TErgebnisSchnellsuche(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ErgebnisSchnellsuche"));
    setWindowTitle(QStringLiteral("Schnellsuche"));
}
