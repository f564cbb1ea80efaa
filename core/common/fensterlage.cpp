#include "core/common/fensterlage.h"

#include "platform/ini/inifile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void fensterlageLaden(QWidget &fenster, const QString &iniDatei, const QString &name)
{
    const kalvero::IniFile ini(iniDatei);
    if (!ini.sectionExists(name))
        return;
    const QRect lage(ini.readInteger(name, QStringLiteral("Left"), fenster.x()),
                     ini.readInteger(name, QStringLiteral("Top"), fenster.y()),
                     ini.readInteger(name, QStringLiteral("Width"), fenster.width()),
                     ini.readInteger(name, QStringLiteral("Height"), fenster.height()));
    if (lage.width() < 100 || lage.height() < 100)
        return;
    fenster.resize(lage.size());
    if (QGuiApplication::screenAt(lage.topLeft()) != nullptr)
        fenster.move(lage.topLeft());
    if (ini.readInteger(name, QStringLiteral("State"), 0) == 2)
        fenster.setWindowState(fenster.windowState() | Qt::WindowMaximized);
}

void fensterlageSpeichern(const QWidget &fenster, const QString &iniDatei, const QString &name)
{
    kalvero::IniFile ini(iniDatei);
    const QRect lage = fenster.isMaximized() ? fenster.normalGeometry() : fenster.geometry();
    // The position is the frame's, as move() takes it; the size is the inside's, as
    // resize() takes it. Saving the inside's position would let the window creep
    // by its frame at every start.
    const QPoint rahmen = lage.topLeft() - (fenster.geometry().topLeft() - fenster.pos());
    ini.writeInteger(name, QStringLiteral("Left"), rahmen.x());
    ini.writeInteger(name, QStringLiteral("Top"), rahmen.y());
    ini.writeInteger(name, QStringLiteral("Width"), lage.width());
    ini.writeInteger(name, QStringLiteral("Height"), lage.height());
    ini.writeInteger(name, QStringLiteral("State"), fenster.isMaximized() ? 2 : 0);
}
