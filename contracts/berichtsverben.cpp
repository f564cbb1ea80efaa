/*
 * Turns a table of captions and TGF member pointers into tool bar actions. A click only passes the
 * pointer on; calling it on an object is left to the caller's function.
 */
#include "contracts/berichtsverben.h"

#include "core/common/gf.h"

#include <QAction>
#include <QToolBar>
#include <utility>

void berichtsverbenAnfuegen(
    QToolBar &leiste, QObject *ziel, const std::function<void(Berichtsaufruf)> &ausfuehren)
{
    const std::pair<const char16_t *, Berichtsaufruf> verben[] {
        { u"Berichtslayout im FastReport anpassen", &TGF::BerichtsBearbeitung },
        { u"Berichtsvorschau öffnen", &TGF::BerichtsVorschau },
        { u"Bericht drucken", &TGF::BerichtsDruck },
        { u"Bericht in PDF exportieren", &TGF::BerichtsExport },
    };
    // Each connection keeps its own copy of ausfuehren, so the caller's function object need not
    // outlive this call.
    for (const auto &[text, verb] : verben)
        QObject::connect(leiste.addAction(QString::fromUtf16(text)), &QAction::triggered, ziel,
            [ausfuehren, v = verb] { ausfuehren(v); });
}
