#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The program-wide values that the start-up and the connect set and that every
// window reads. Folder values always end with '/'.
struct Programmwerte
{
    // Set when the main window is created.
    QString programmpfad;
    QString logpfad;
    QString temppfad;
    QString eigeneberichtepfad;
    QString formularepfad;
    QString fensterIni; // window sizes and positions (ostrelform.ini)
    QString gitterIni; // grid layouts (OSTRELGRD.INI)
    QString panelsIni; // positions of two main-window panels (panels.ini)

    // Replaced by the connect.
    QString datenpfad;
    QString ablagepfad;
    QString ablagedbpfad;
    QString zentraleberichtepfad;
    QString archivpfad;
    bool sqldb = false;
    bool netzwerkbetrieb = false;
    QString sqlserver;
    int sqlport = 5432;
    QString sqldatenbank;
    QString sqlbenutzer;
    QString sqlprovider;
    QString sqlpasswort; // in memory only
    QString verbindungsstring;
    QDateTime datenbankversion;
    QDate kalenderdatum; // the day the calendar window shows when it opens

    // Users and workstation.
    QString windowsbenutzer;
    QString computername;
    QString benutzerschreibzeichen;
    QString angemeldeterbenutzer;

    // The mail the mail reader shows next: "EmailEingang" or "Email", and the row's ID.
    QString mailtabelle;
    QString mailid;

    // Flags of the run.
    bool keinesicherung = false;
    bool produktschluesselgeladen = false;
    bool starteostrelcallmonitor = false;
    bool hinweisfenstertermine = false; // appointment reminder pop-ups
    bool googleimportaktiv = false; // the Google import is writing fetched events into TermineNeu
    bool druckdialog = true; // print dialog before a report print (settings ini Drucker1)
    bool druckdialogkopie = true; // print dialog before a report copy print (settings ini Drucker2)
    // A record copy is being appended: the new-record rules of contracts and movements wait.
    bool duplizierenaktiv = false;
    bool planungaktuell = false; // the planning figures are current
    // The year the planning shows, its number of days and today's day of it (from 1); set when
    // the planning window opens and when the planning is recomputed.
    int planjahr = 0;
    int planjahrtage = 0;
    int planjahrtag = 0;
    int bildschirmaufloesung = 96;

    // OAuth client of the Google calendar and contacts connections (installation settings).
    QString googleclientid;
    QString googleclientsecret;

    // The public address that the last internet check found; empty when offline.
    QString oeffentlicheip;

    // The contact that windows hand to the contact window ("NEU" appends one).
    QString aktuelleReferenz;
    // The appointment (braced UID) that the jump timer opens next; empty otherwise.
    QString sprungtermin;

    // The fields of the running quick search: the main field, then up to four further
    // fields that only its first search covers (contacts/schnellsuche.cpp).
    QString suchfeld1;
    QString suchfeld2;
    QString suchfeld3;
    QString suchfeld4;
    QString suchfeld5;
};

Programmwerte &pw();

// Sets the folder values that depend only on the program folder, as the
// main window's create handler does.
void setzeProgrammpfade(Programmwerte &werte, const QString &programmpfad);
