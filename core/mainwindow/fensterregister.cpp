/*
 * Keeps a table of window factories and command routines by name and opens windows from it.
 * oeffnen finds the entry, and one of three private methods makes or reuses the window through
 * erstellen, which returns a non-null top-level window owned by besitzer. Each registration emits
 * registriert, and verfuegbarMitFenster listens to that to switch its action on.
 */
#include "core/mainwindow/fensterregister.h"

#include "platform/app/error.h"

#include <QAction>
#include <QDialog>
#include <memory>

namespace {

// Windows made for the main window are top-level windows that it owns, so they
// live until the end of the run however often they are opened.
QWidget *erstellen(const Fensterregister::Fabrik &fabrik, QWidget *besitzer)
{
    QWidget *fenster = fabrik(besitzer);
    if (!fenster)
        throw kalvero::Error(QStringLiteral("Das Fenster konnte nicht erstellt werden."));
    // A factory may ignore the owner or hand back a plain child widget. In both cases Qt::Window
    // is added to the flags, because a widget with a parent but without that flag is drawn inside
    // the parent.
    if (fenster->parentWidget() != besitzer)
        fenster->setParent(besitzer, fenster->windowFlags() | Qt::Window);
    else if (!fenster->isWindow())
        fenster->setWindowFlags(fenster->windowFlags() | Qt::Window);
    return fenster;
}

} // namespace

void nachVorne(QWidget &fenster)
{
    // show() alone would leave a minimised window minimised. Only that state bit is cleared, so a
    // maximised window comes back maximised.
    if (fenster.isMinimized())
        fenster.setWindowState((fenster.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    fenster.show();
    fenster.raise();
    fenster.activateWindow();
}

Fensterregister &fensterregister()
{
    static Fensterregister instanz;
    return instanz;
}

void Fensterregister::registrieren(const QString &klasse, Fabrik fabrik)
{
    // Registering a name again replaces its entry and forgets the window opened before. The signal
    // follows the insert so that its receivers already find the class.
    m_eintraege.insert(klasse, Eintrag { std::move(fabrik), {} });
    emit registriert(klasse);
}

void Fensterregister::registrierenAblauf(const QString &name, std::function<void()> ablauf)
{
    m_ablaeufe.insert(name, std::move(ablauf));
    emit registriert(name);
}

void Fensterregister::entfernen(const QString &name)
{
    m_eintraege.remove(name);
    m_ablaeufe.remove(name);
}

QStringList Fensterregister::klassen() const
{
    QStringList namen = m_eintraege.keys();
    namen.sort();
    return namen;
}

std::function<void()> Fensterregister::ablauf(const QString &name) const
{
    // An unknown name gives an empty function, which the caller has to test before calling.
    return m_ablaeufe.value(name);
}

bool Fensterregister::vorhanden(const QString &klasse) const
{
    return m_eintraege.contains(klasse);
}

QWidget *Fensterregister::oeffnen(const QString &klasse, Lebensdauer lebensdauer, QWidget *besitzer)
{
    const auto it = m_eintraege.find(klasse);
    if (it == m_eintraege.end())
        throw kalvero::Error(nichtVerfuegbarText());
    switch (lebensdauer) {
    case Lebensdauer::Behalten:
        return behaltenesZeigen(*it, besitzer);
    case Lebensdauer::Modal:
        modalZeigen(*it, besitzer);
        return nullptr;
    case Lebensdauer::Neu:
        return neuesZeigen(*it, besitzer);
    }
    return nullptr;
}

QWidget *Fensterregister::fenster(const QString &klasse) const
{
    const auto it = m_eintraege.constFind(klasse);
    return it == m_eintraege.cend() ? nullptr : it->zuletzt.data();
}

QWidget *Fensterregister::behaltenesZeigen(Eintrag &eintrag, QWidget *besitzer)
{
    // A kept window hides when closed; one freed with an earlier owner is made again.
    if (!eintrag.zuletzt) {
        eintrag.zuletzt = erstellen(eintrag.fabrik, besitzer);
        eintrag.zuletzt->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    nachVorne(*eintrag.zuletzt);
    return eintrag.zuletzt;
}

void Fensterregister::modalZeigen(const Eintrag &eintrag, QWidget *besitzer)
{
    // The unique_ptr frees the window on every way out, also when it is not a dialog.
    // WA_DeleteOnClose is cleared below because closing would otherwise delete it a second time.
    std::unique_ptr<QWidget> fenster(erstellen(eintrag.fabrik, besitzer));
    auto *dialog = qobject_cast<QDialog *>(fenster.get());
    if (!dialog)
        throw kalvero::Error(QStringLiteral("Das Fenster kann nicht modal gezeigt werden."));
    fenster->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->exec();
}

QWidget *Fensterregister::neuesZeigen(Eintrag &eintrag, QWidget *besitzer)
{
    eintrag.zuletzt = erstellen(eintrag.fabrik, besitzer);
    eintrag.zuletzt->show();
    return eintrag.zuletzt;
}

QString nichtVerfuegbarText()
{
    return QStringLiteral("Diese Funktion ist noch nicht verfügbar.");
}

void verfuegbarMitFenster(QAction &aktion, const QString &klasse)
{
    // The tooltip is captured now, so it has to be set before this call.
    const auto pruefen = [&aktion, klasse, hinweis = aktion.toolTip()] {
        const bool da = fensterregister().vorhanden(klasse);
        aktion.setEnabled(da);
        aktion.setToolTip(da ? hinweis : nichtVerfuegbarText());
    };
    pruefen();
    QObject::connect(&fensterregister(), &Fensterregister::registriert, &aktion, pruefen);
}
