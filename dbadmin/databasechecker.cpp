#include "dbadmin/databasechecker.h"

TDatabaseChecker *DatabaseChecker = nullptr;

TDatabaseChecker::TDatabaseChecker(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DatabaseChecker"));
}
