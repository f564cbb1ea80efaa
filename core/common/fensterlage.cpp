#include "core/common/fensterlage.h"

#include "platform/ini/inifile.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace {

const char *const rollbereichName = "fensterRollbereich";

// Moves the items of a box or grid layout into a new layout of the same kind, with their
// places, stretches and alignments. Nullptr for another kind (left as it is).
QLayout *inNeuesLayout(QLayout &alt)
{
    QLayout *neu = nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(&alt)) {
        auto *neueBox = new QBoxLayout(box->direction());
        while (box->count() > 0) {
            const int stretch = box->stretch(0);
            QLayoutItem *eintrag = box->takeAt(0);
            if (QWidget *w = eintrag->widget()) {
                neueBox->addWidget(w, stretch, eintrag->alignment());
                delete eintrag;
            } else if (QLayout *unter = eintrag->layout()) {
                neueBox->addLayout(unter, stretch);
            } else {
                neueBox->addItem(eintrag);
                neueBox->setStretch(neueBox->count() - 1, stretch);
            }
        }
        neu = neueBox;
    } else if (auto *raster = qobject_cast<QGridLayout *>(&alt)) {
        auto *neuesRaster = new QGridLayout;
        for (int zeile = 0; zeile < raster->rowCount(); ++zeile) {
            neuesRaster->setRowStretch(zeile, raster->rowStretch(zeile));
            neuesRaster->setRowMinimumHeight(zeile, raster->rowMinimumHeight(zeile));
        }
        for (int spalte = 0; spalte < raster->columnCount(); ++spalte) {
            neuesRaster->setColumnStretch(spalte, raster->columnStretch(spalte));
            neuesRaster->setColumnMinimumWidth(spalte, raster->columnMinimumWidth(spalte));
        }
        neuesRaster->setHorizontalSpacing(raster->horizontalSpacing());
        neuesRaster->setVerticalSpacing(raster->verticalSpacing());
        while (raster->count() > 0) {
            int zeile = 0, spalte = 0, zeilen = 1, spalten = 1;
            raster->getItemPosition(0, &zeile, &spalte, &zeilen, &spalten);
            QLayoutItem *eintrag = raster->takeAt(0);
            if (QWidget *w = eintrag->widget()) {
                neuesRaster->addWidget(w, zeile, spalte, zeilen, spalten, eintrag->alignment());
                delete eintrag;
            } else if (QLayout *unter = eintrag->layout()) {
                neuesRaster->addLayout(unter, zeile, spalte, zeilen, spalten, eintrag->alignment());
            } else {
                neuesRaster->addItem(eintrag, zeile, spalte, zeilen, spalten, eintrag->alignment());
            }
        }
        neu = neuesRaster;
    } else {
        return nullptr;
    }
    neu->setContentsMargins(alt.contentsMargins());
    if (!qobject_cast<QGridLayout *>(neu))
        neu->setSpacing(alt.spacing());
    return neu;
}

// Puts the window's content into a scroll area that fills the window. Nullptr when the
// content is laid out in a way that cannot be moved.
QScrollArea *inRollbereich(QWidget &fenster)
{
    if (auto *da = fenster.findChild<QScrollArea *>(QLatin1String(rollbereichName)))
        return da;
    auto *bereich = new QScrollArea;
    bereich->setObjectName(QLatin1String(rollbereichName));
    bereich->setWidgetResizable(true);
    bereich->setFrameShape(QFrame::NoFrame);
    if (auto *haupt = qobject_cast<QMainWindow *>(&fenster)) {
        QWidget *mitte = haupt->takeCentralWidget();
        if (!mitte) {
            delete bereich;
            return nullptr;
        }
        bereich->setWidget(mitte);
        haupt->setCentralWidget(bereich);
        return bereich;
    }
    auto *inhalt = new QWidget;
    QLayout *alt = fenster.layout();
    if (alt) {
        QLayout *neu = inNeuesLayout(*alt);
        if (!neu) {
            delete inhalt;
            delete bereich;
            return nullptr;
        }
        inhalt->setLayout(neu);
    } else {
        // Controls placed by position keep their places on the scrolled surface.
        const QRect belegt = fenster.childrenRect();
        inhalt->setMinimumSize(belegt.right() + 1, belegt.bottom() + 1);
        for (QWidget *kind : fenster.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!kind->isWindow())
                kind->setParent(inhalt);
        alt = new QVBoxLayout(&fenster);
    }
    alt->setContentsMargins(0, 0, 0, 0);
    alt->setSizeConstraint(QLayout::SetDefaultConstraint);
    bereich->setWidget(inhalt);
    alt->addWidget(bereich);
    return bereich;
}

} // namespace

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

void anBildschirmAnpassen(QWidget &fenster)
{
    const QScreen *schirm = fenster.screen() ? fenster.screen() : QGuiApplication::primaryScreen();
    if (!schirm || !fenster.isWindow())
        return;
    const QRect frei = schirm->availableGeometry();
    // The frame is known once the window was shown; before, a usual title bar and border.
    QSize rahmen = fenster.frameGeometry().size() - fenster.geometry().size();
    if (rahmen.width() <= 0 && rahmen.height() <= 0)
        rahmen = QSize(16, 40);
    const QSize platz = (frei.size() - rahmen).expandedTo(QSize(200, 150));
    // What the content needs; a minimum size the window set for itself is kept when the
    // content fits, and only lowered when the content scrolls.
    const QSize bedarf = fenster.minimumSizeHint();
    if (bedarf.width() > platz.width() || bedarf.height() > platz.height()) {
        if (QScrollArea *bereich = inRollbereich(fenster)) {
            fenster.setMinimumSize(fenster.minimumSize().boundedTo(platz));
            // As wide as the content likes to be with the scroll bar beside it, where the
            // screen allows: only the height scrolls then.
            const int breite
                = bereich->widget()->sizeHint().width() + bereich->verticalScrollBar()->sizeHint().width();
            fenster.resize(std::max(fenster.width(), breite), fenster.height());
        }
    }
    // A maximised window is the free area already; the window system keeps it there.
    if (fenster.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (fenster.width() > platz.width() || fenster.height() > platz.height())
        fenster.resize(fenster.size().boundedTo(platz));
    // Onto the free area, when the window is shown there (its owner may be elsewhere).
    QPoint ecke = fenster.pos();
    ecke.setX(std::clamp(
        ecke.x(), frei.left(), std::max(frei.left(), frei.right() - fenster.width() - rahmen.width())));
    ecke.setY(std::clamp(
        ecke.y(), frei.top(), std::max(frei.top(), frei.bottom() - fenster.height() - rahmen.height())));
    if (ecke != fenster.pos() && fenster.isVisible())
        fenster.move(ecke);
}
