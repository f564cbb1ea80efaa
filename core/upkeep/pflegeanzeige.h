#pragma once

#include <QString>
#include <functional>

// Where the upkeep shows what it does: the status bar of the main window and the daily log.
// A problem with a reference file goes to both, so the user sees it and it is on record;
// empty functions show nothing (tests that do not look).
struct Pflegeanzeige
{
    std::function<void(const QString &)> status;
    std::function<void(const QString &)> protokoll;

    void statusZeigen(const QString &text) const
    {
        if (status)
            status(text);
    }
    void melden(const QString &text) const
    {
        statusZeigen(text);
        if (protokoll)
            protokoll(text);
    }
};
