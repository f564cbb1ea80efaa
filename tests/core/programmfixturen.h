#pragma once

#include "core/datamodule/dm2.h"
#include "hauptdatenbank.h"
#include "platform/app/clock.h"

// The data module of the program on a main database, for the length of a test.
struct Datenmodul
{
    explicit Datenmodul(std::shared_ptr<kalvero::db::Connection> verbindung)
    {
        DM2 = &dm;
        dm.setzeHauptverbindung(std::move(verbindung));
    }
    // On a new main database of the engine.
    explicit Datenmodul(bool postgres)
        : Datenmodul(neueHauptdatenbank(postgres))
    { }
    ~Datenmodul()
    {
        DM2 = nullptr;
    }
    Datenmodul(const Datenmodul &) = delete;
    Datenmodul &operator=(const Datenmodul &) = delete;

    kalvero::db::Connection &db() const
    {
        return *dm.ADOConnection1;
    }

    TDM2 dm;
};

// The program's clock stands at one moment for the length of a test.
struct FesteUhr
{
    explicit FesteUhr(const QDateTime &moment)
    {
        kalvero::Clock::setFixed(moment);
    }
    ~FesteUhr()
    {
        kalvero::Clock::reset();
    }
    FesteUhr(const FesteUhr &) = delete;
    FesteUhr &operator=(const FesteUhr &) = delete;
};

// Midnight of a day, as the tests give dates.
inline QDateTime mitternacht(int jahr, int monat, int tagImMonat)
{
    return QDateTime(QDate(jahr, monat, tagImMonat), QTime(0, 0));
}
