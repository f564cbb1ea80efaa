/*
 * Puts report commands on a tool bar. A Berichtsverb is mapped to caption, hint and TGF method; on
 * a click the caller's function prepares the report, and only if it agrees is the method called.
 */
#include "correspondence/berichtsknoepfe.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"

#include <QAction>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

struct Berichtsknopf
{
    QString text;
    QString hinweis;
    void (TGF::*verb)();
};

Berichtsknopf berichtsknopf(Berichtsverb verb)
{
    switch (verb) {
    case Berichtsverb::Bearbeitung:
        return { u"Layout"_s, u"Berichtslayout im FastReport anpassen"_s, &TGF::BerichtsBearbeitung };
    case Berichtsverb::Vorschau:
        return { u"Vorschau"_s, u"Berichtsvorschau öffnen"_s, &TGF::BerichtsVorschau };
    case Berichtsverb::Druck:
        return { u"Drucken"_s, u"Bericht drucken"_s, &TGF::BerichtsDruck };
    case Berichtsverb::Export:
        // Export leaves the switch for the return below, so each path returns a value without a
        // default case.
        break;
    }
    return { u"PDF"_s, u"Bericht in PDF exportieren"_s, &TGF::BerichtsExport };
}

} // namespace

QList<QAction *> berichtsknoepfeAnfuegen(
    QToolBar &leiste, const QList<Berichtsverb> &verben, const std::function<bool()> &vorbereiten)
{
    QList<QAction *> aktionen;
    for (const Berichtsverb verb : verben) {
        const Berichtsknopf knopf = berichtsknopf(verb);
        QAction *aktion = leiste.addAction(knopf.text);
        aktion->setToolTip(knopf.hinweis);
        aktion->setObjectName(knopf.hinweis);
        // vorbereiten is copied, since the click comes after this function has returned and the
        // referenced object may be gone. GF is tested first, so vorbereiten may use it.
        QObject::connect(aktion, &QAction::triggered, &leiste, [vorbereiten, knopf] {
            if (!GF || !vorbereiten())
                return;
            try {
                (GF->*knopf.verb)();
            } catch (const std::exception &fehler) {
                meldungen().error(fehlertext(fehler));
            }
        });
        aktionen << aktion;
    }
    return aktionen;
}
