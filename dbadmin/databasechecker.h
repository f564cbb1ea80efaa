#pragma once

#include <QObject>

// The schema checker: brings an older main database to the current layout at
// connect. Created once at program start.
class TDatabaseChecker : public QObject
{
    Q_OBJECT

public:
    explicit TDatabaseChecker(QObject *parent = nullptr);
};

extern TDatabaseChecker *DatabaseChecker;
