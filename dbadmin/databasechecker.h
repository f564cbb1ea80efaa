#pragma once

#include "platform/db/connection.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// What the upgrade shows and writes while it runs; every part may stay empty.
struct UpgradeAnzeige
{
    std::function<void(const QString &)> schritt; // step text (status-bar panel 5)
    std::function<void(const QString &)> befehl; // statement text (status-bar panel 6)
    std::function<void()> nachrichtenVerarbeiten; // lets the window repaint between stages
    std::function<void(const QString &)> protokoll; // the daily log
};

// The outcome of one run.
struct UpgradeErgebnis
{
    QStringList fehlgeschlagen; // units that failed, by name ("C17"), in order
    bool markerGeschrieben = false;
};

// The schema checker: brings a main database of any older layout to the current one, refreshes
// the formula catalogue and the contact kinds, and writes the schema marker DBVERSION.DVersion
// only when every step succeeded, so an interrupted or failed run is finished by the next one.
// Created once at program start.
class TDatabaseChecker : public QObject
{
    Q_OBJECT

public:
    explicit TDatabaseChecker(QObject *parent = nullptr);

    // programmpfad: folder of the reference files (country list), with trailing '/'.
    void setProgrammpfad(const QString &programmpfad);
    void setAnzeige(UpgradeAnzeige anzeige);

    // The whole upgrade. A failing guarded step is logged with its unit and the run goes on; a
    // failing unguarded step (the deletes of appointments and of rows without a contact, the
    // contact kinds) is logged and raised as db::DbError, the marker unchanged.
    UpgradeErgebnis datenbankcheck(kalvero::db::Connection &connection);

private:
    QString m_programmpfad;
    UpgradeAnzeige m_anzeige;
};

extern TDatabaseChecker *DatabaseChecker;
