/*
 * A line edit that empties itself on focus and emits suchen with its text, from the Enter key and
 * the button alike. It does no searching itself; the profile it was built with only says where to
 * search.
 */
#include "core/mainwindow/schnellsuchbox.h"

#include <QAction>
#include <QIcon>
#include <QStyle>

Suchprofil Suchprofil::kontakte()
{
    return { QStringLiteral("SucheAdressen"),
        { QStringLiteral("Nachname"), QStringLiteral("Kundennummer"), QStringLiteral("Vorname"),
            QStringLiteral("Namenzeile2"), QStringLiteral("NachnameLebenspartner") } };
}

Suchprofil Suchprofil::telefon()
{
    // There are four telephone fields; the empty fifth entry keeps the list at its fixed length.
    return { QStringLiteral("SucheTelefon"),
        { QStringLiteral("TelefonPrivat"), QStringLiteral("TelefonGeschaeftlich"),
            QStringLiteral("TelefonMobil"), QStringLiteral("TelefonAuto"), QString() } };
}

Schnellsuchbox::Schnellsuchbox(const QString &name, Suchprofil profil, QWidget *parent)
    : QLineEdit(parent)
    , m_profil(std::move(profil))
{
    setObjectName(name);
    QAction *knopf
        = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    knopf->setObjectName(name + QStringLiteral("Knopf"));
    knopf->setToolTip(QStringLiteral("Suchen"));
    connect(knopf, &QAction::triggered, this, [this] { emit suchen(text()); });
    connect(this, &QLineEdit::returnPressed, this, [this] { emit suchen(text()); });
}

void Schnellsuchbox::focusInEvent(QFocusEvent *event)
{
    // Runs for every focus reason, also when the window becomes active again.
    clear();
    QLineEdit::focusInEvent(event);
}
