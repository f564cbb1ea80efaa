/*
 * Shows the start-up window and its progress: the constructor builds the fixed layout once, then
 * each zeige call updates the labels in place.
 */
#include "core/start/splash.h"

#include "platform/version.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

Tsplash::Tsplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , splashlabel(new QLabel)
    , Label4(new QLabel)
    , Label7(new QLabel)
{
    setObjectName(QStringLiteral("splash"));
    setFixedSize(643, 348);
    setStyleSheet(QStringLiteral("Tsplash { background: #1F3B5B; } QLabel { color: white; }"));
    // A plain QWidget subclass paints its style sheet background only with this attribute; without
    // it the blue would be missing.
    setAttribute(Qt::WA_StyledBackground);
    auto *titel = new QLabel(QStringLiteral("Kalvero ") + kalvero::productVersion());
    titel->setStyleSheet(QStringLiteral("font-size: 28pt; font-weight: bold;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 24);
    layout->addWidget(titel);
    layout->addStretch(1);
    layout->addWidget(splashlabel);
    layout->addWidget(Label4);
    layout->addWidget(Label7);
    // Without a screen the window keeps its default position.
    if (const QScreen *bildschirm = QGuiApplication::primaryScreen())
        move(bildschirm->availableGeometry().center() - rect().center());
}

void Tsplash::zeige(const QString &text, const QString &prozent)
{
    // An empty argument leaves that label's last text standing, so a caller can update one alone.
    if (!text.isEmpty())
        splashlabel->setText(text);
    if (!prozent.isEmpty())
        Label4->setText(prozent);
    repaint();
}
