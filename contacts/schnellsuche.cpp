#include "contacts/ergebnisschnellsuche.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The dialog of the previous call. The one made at start-up belongs to the program's
// objects; the ones made here are freed by the next call (or with their parent window).
QPointer<TErgebnisSchnellsuche> &letzterAufruf()
{
    static QPointer<TErgebnisSchnellsuche> dialog;
    return dialog;
}

// The window that opens the search, so the dialog stays above it. A previous search dialog
// is no parent: it goes with the next call and would take the new dialog with it.
QWidget *elternfenster()
{
    QWidget *aktiv = QApplication::activeWindow();
    if (aktiv && aktiv->isVisible() && !qobject_cast<TErgebnisSchnellsuche *>(aktiv))
        return aktiv;
    return Form1;
}

} // namespace

int TGF::SchnellsucheMulti(const QString &verbindung, const QString &profil, const QString &suchfeld1,
    const QString &suchfeld2, const QString &suchfeld3, const QString &suchfeld4, const QString &suchfeld5,
    const QString &starttext, bool autoClose)
{
    // The caller reads the result after this call returns, so the previous dialog goes only
    // when control is back in the event loop that made this call.
    if (QPointer<TErgebnisSchnellsuche> &vorheriger = letzterAufruf())
        vorheriger->deleteLater();
    auto *dialog = new TErgebnisSchnellsuche(elternfenster());
    letzterAufruf() = dialog;
    ErgebnisSchnellsuche = dialog;

    dialog->ostrelsearch->close();
    pw().suchfeld1 = suchfeld1;
    pw().suchfeld2 = suchfeld2;
    pw().suchfeld3 = suchfeld3;
    pw().suchfeld4 = suchfeld4;
    pw().suchfeld5 = suchfeld5;
    std::shared_ptr<kalvero::db::Connection> datenbank;
    if (verbindung == u"1"_s && DM2)
        datenbank = DM2->ADOConnection1;
    dialog->vorbereiten(datenbank, profil, suchfeld1, starttext, autoClose);
    dialog->exec();
    return 0;
}

std::optional<double> kontaktImSchnellsuchfenster(const QString &suchtext)
{
    kalvero::db::Dataset *treffer = schnellsucheTreffer(u"SucheAdressen"_s,
        { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s },
        suchtext);
    return treffer ? std::optional(treffer->field(u"Referenz"_s).asDouble()) : std::nullopt;
}
