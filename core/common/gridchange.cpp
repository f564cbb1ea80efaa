#include "core/common/gridchange.h"

TGridChange *GridChange = nullptr;

TGridChange::TGridChange(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GridChange"));
    setWindowTitle(QStringLiteral("Sammeländerung"));
}
