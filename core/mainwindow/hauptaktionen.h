#pragma once

#include "core/mainwindow/fensterregister.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMainWindow;
class QMenuBar;
class QToolBar;
class QWidget;

// One command of the main window: its category, caption and shortcut, and the
// window it opens with that window's lifetime (empty for commands that open none).
struct Aktionsdefinition
{
    QString name;
    QString kategorie;
    QString caption;
    QKeySequence kurzwahl;
    QString fenster;
    Lebensdauer lebensdauer = Lebensdauer::Behalten;
};

// A top menu or a tool bar with its commands in order; a menu entry may carry
// a text of its own ("name|text").
struct Aktionsgruppe
{
    QString titel;
    QStringList aktionen;
};

// The main window's command list: all commands, the main menu and the tool bars.
const QList<Aktionsdefinition> &aktionsdefinitionen();
const QList<Aktionsgruppe> &hauptmenue();
const QList<Aktionsgruppe> &werkzeugleisten();
const Aktionsgruppe &hilfeleiste();

// Runs a command's work; its error becomes the German error box and ends the
// command (a silent abort ends it without one).
void mitFehlermeldung(const std::function<void()> &arbeit);

// The main window's commands as QActions (object name = command name). A command
// is enabled while its function is available; one that is not shows the tooltip
// nichtVerfuegbarText(). The rights policy looks commands up by name and may
// disable or hide them (property "rechtGesperrt"); an availability check never
// enables a command so restricted. The availability is kept in property "verfuegbar".
class Hauptaktionen : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;
    using Verfuegbar = std::function<bool()>;

    explicit Hauptaktionen(QWidget *besitzer);

    QAction *aktion(const QString &name) const;
    const Aktionsdefinition &definition(const QString &name) const;
    QList<QAction *> alle() const;

    // What a command does. Without a handler, a command with a window opens it
    // through the window register and is available once the window is registered;
    // a command with neither is available once a routine of its name is registered.
    void setzeHandler(const QString &name, Handler handler, Verfuegbar verfuegbar = {});

    // Sets the enabled state and tooltip of every command from its availability.
    void verfuegbarkeitPruefen();

    // Runs a command whatever its enabled state (for callers that run a handler
    // directly); errors end in the error box.
    void ausfuehren(const QString &name);

    void menueAufbauen(QMenuBar &leiste) const;
    QList<QToolBar *> werkzeugleistenAufbauen(QMainWindow &fenster) const;
    void gruppeEinfuegen(QToolBar &leiste, const Aktionsgruppe &gruppe) const;

private:
    struct Eintrag
    {
        Aktionsdefinition definition;
        QAction *aktion = nullptr;
        Handler handler;
        Verfuegbar verfuegbar;
        int zuletztVerfuegbar = -1; // unknown, 0 or 1
    };

    bool verfuegbar(const Eintrag &eintrag) const;
    void ausfuehren(const Eintrag &eintrag);
    qsizetype indexVon(const QString &name) const;
    const Eintrag &eintrag(const QString &name) const;

    QWidget *m_besitzer;
    QList<Eintrag> m_eintraege;
    QHash<QString, qsizetype> m_index;
};
