#pragma once

#include "core/start/datenbankverbindung.h"
#include "dbadmin/datensicherung.h"

#include <QDateTime>
#include <QString>

struct Programmwerte;

namespace kalvero::db {
class Connection;
}

// What the administration actions need of the main window; the main window's
// adapter forwards to it, tests give a recording stand-in.
class Sicherungsfenster : public VerbindungsAnzeige
{
public:
    virtual void trennen() = 0; // every database of the main window
    virtual void verbinden() = 0; // the full connect, schema upgrade included
    virtual QString speicherdateiWaehlen(const QString &vorschlag) = 0; // empty when cancelled
    virtual QString cabinetWaehlen(const QString &ordner) = 0; // empty when cancelled
    virtual kalvero::db::Connection *hauptverbindung() = 0;
    virtual void dbrepSchreiben(const QDateTime &zeit) = 0; // settings record's last repair
    virtual void protokoll(const QString &text) = 0; // the daily log
};

// The six actions of the category "Administration" that keep the data safe:
// repair and copy of the SQLite main database, backup and restore of the contact
// archives and of the own report templates as cabinets.
class Sicherungsaktionen
{
public:
    Sicherungsaktionen(Sicherungsfenster &fenster, const Programmwerte &werte);

    // False when the repair stopped (the start-up then stops too).
    bool ActDatenbankreparaturExecute();
    void ActDatensicherungExecute();
    void ActSicherungArchiveExecute();
    void ActWiederherstellungArchiveExecute();
    void actsicherungEigeneberichteExecute();
    void actwiederherstellungEigeneberichteExecute();

private:
    void cabinetSichern(const datensicherung::Cabinetsicherung &sicherung);
    void cabinetWiederherstellen(const datensicherung::Cabinetsicherung &sicherung);

    Sicherungsfenster &m_fenster;
    const Programmwerte &m_werte;
};

// The main window as the actions' window.
Sicherungsfenster &hauptfensterSicherung();
