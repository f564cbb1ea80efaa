#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class TDM2;
struct Programmwerte;

// What the connect shows while it runs; the main window implements it.
class VerbindungsAnzeige
{
public:
    virtual ~VerbindungsAnzeige() = default;
    virtual void status(const QString &text) = 0;
    virtual void fortschritt(int position) = 0;
    virtual void fortschrittVerbergen() = 0;
    virtual void sanduhr(bool an) = 0;
    virtual void nachrichtenVerarbeiten() = 0;
};

// The schema date this program expects in DBVERSION.DVersion.
QDateTime programmDatenbankversion();

// The values of the settings row localsysdat that decide the connection.
struct Verbindungsziel
{
    bool netzwerk = false;
    bool postgres = false;
    QString datenbankpfad;
    QString dateiAblagePfad;
    QString server;
    int port = 5432;
    QString datenbank;
    QString benutzer;
    QString passwort;
};

// Host and port of the server field: "host", "host:port" or "host,port".
void teileServerAdresse(const QString &adresse, QString &host, int &port);

// The folder part of a path up to and including its last '/'.
QString ordnerVon(const QString &pfad);

// Takes the connection values into the program-wide values (paths, dialect,
// server) as the connect does; a single-workstation installation always uses
// the daten/ folder of the program folder.
void uebernehmeZiel(const Verbindungsziel &ziel, Programmwerte &werte);

// Connects the main program to its main database and the reference files,
// then brings the data up to date. Throws on the first unguarded failure;
// what ran before stays done.
void Datenbankverbinden(TDM2 &dm, Programmwerte &werte, VerbindungsAnzeige &anzeige);

// Closes the main database and the securities files; the settings file and
// the bank codes stay open.
void Datenbanktrennen(TDM2 &dm, VerbindungsAnzeige &anzeige);

// The row of the key counter table `Schluesselzaehler` that keeps the day (as a Julian day
// number) of the last connect that recomputed the ages, brought the birthday register forward and
// reconciled the e-mail address index; the first connect of another day does all three again.
QString taeglicherAbgleichZaehler();

// The invoices dated before this day are locked at connect.
QDate sperrdatumRechnungen(const QDate &heute);
