/*
 * Drives a record tool bar over one dataset and supplies the layout, preparation and closing steps
 * that list windows share. A click passes through ausfuehren, which turns data layer errors into a
 * message, to datensatzknopfAusfuehren, which calls the dataset; afterwards zustandZeigen asks
 * datensatzknopfMoeglich about each data button again. The dataset's own signals lead to the same
 * refresh, so changes made elsewhere, in a grid for example, reach the buttons too. The bar does
 * not own its dataset and holds it through a QPointer.
 */
#include "core/organisation/datensatzleiste.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/mainwindow/fensterregister.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

QStyle::StandardPixmap datensatzknopfBild(Datensatzknopf knopf)
{
    // There is no default branch, so a compiler that checks enum switches can report a new button
    // without an image; the return below only serves values outside the enum.
    switch (knopf) {
    case Datensatzknopf::Erster:
        return QStyle::SP_MediaSkipBackward;
    case Datensatzknopf::Vorheriger:
        return QStyle::SP_MediaSeekBackward;
    case Datensatzknopf::Naechster:
        return QStyle::SP_MediaSeekForward;
    case Datensatzknopf::Letzter:
        return QStyle::SP_MediaSkipForward;
    case Datensatzknopf::Einfuegen:
        return QStyle::SP_FileDialogNewFolder;
    case Datensatzknopf::Loeschen:
        return QStyle::SP_TrashIcon;
    case Datensatzknopf::Bearbeiten:
        return QStyle::SP_FileDialogDetailedView;
    case Datensatzknopf::Uebernehmen:
        return QStyle::SP_DialogApplyButton;
    case Datensatzknopf::Abbrechen:
        return QStyle::SP_DialogCancelButton;
    case Datensatzknopf::Aktualisieren:
        return QStyle::SP_BrowserReload;
    }
    return QStyle::SP_CustomBase;
}

// An inserted row counts as being edited: in both states there is input not yet posted, which is
// what Uebernehmen and Abbrechen act on.
bool datensatzleisteBearbeitet(const Dataset &daten)
{
    return daten.state() == DatasetState::Edit || daten.state() == DatasetState::Insert;
}

} // namespace

QString datensatzknopfHinweis(Datensatzknopf knopf)
{
    switch (knopf) {
    case Datensatzknopf::Erster:
        return QStringLiteral("Erster Datensatz");
    case Datensatzknopf::Vorheriger:
        return QStringLiteral("Vorheriger Datensatz");
    case Datensatzknopf::Naechster:
        return QStringLiteral("Nächster Datensatz");
    case Datensatzknopf::Letzter:
        return QStringLiteral("Letzter Datensatz");
    case Datensatzknopf::Einfuegen:
        return QStringLiteral("Datensatz einfügen");
    case Datensatzknopf::Loeschen:
        return QStringLiteral("Datensatz löschen");
    case Datensatzknopf::Bearbeiten:
        return QStringLiteral("Datensatz bearbeiten");
    case Datensatzknopf::Uebernehmen:
        return QStringLiteral("Übernehmen");
    case Datensatzknopf::Abbrechen:
        return QStringLiteral("Bearbeiten abbrechen");
    case Datensatzknopf::Aktualisieren:
        return QStringLiteral("Daten aktualisieren");
    }
    return {};
}

QString datensatzknopfText(Datensatzknopf knopf)
{
    switch (knopf) {
    case Datensatzknopf::Einfuegen:
        return QStringLiteral("Einfügen");
    case Datensatzknopf::Loeschen:
        return QStringLiteral("Löschen");
    case Datensatzknopf::Bearbeiten:
        return QStringLiteral("Bearbeiten");
    case Datensatzknopf::Uebernehmen:
        return QStringLiteral("Speichern");
    case Datensatzknopf::Abbrechen:
        return QStringLiteral("Abbrechen");
    case Datensatzknopf::Aktualisieren:
        return QStringLiteral("Aktualisieren");
    // The four movement buttons have no shorter word and fall back to their hint.
    default:
        return datensatzknopfHinweis(knopf);
    }
}

bool datensatzknopfMoeglich(const Dataset &daten, Datensatzknopf knopf)
{
    // A closed dataset rules out every button, Aktualisieren included, before its rows are asked
    // about.
    if (!daten.active())
        return false;
    const bool bearbeitet = datensatzleisteBearbeitet(daten);
    const bool zeile = !daten.isEmpty();
    switch (knopf) {
    // Moving needs a row and no open edit, so these buttons do not leave a half-typed row behind.
    case Datensatzknopf::Erster:
    case Datensatzknopf::Vorheriger:
        return zeile && !bearbeitet && !daten.bof();
    case Datensatzknopf::Naechster:
    case Datensatzknopf::Letzter:
        return zeile && !bearbeitet && !daten.eof();
    // Needs no row, so that an empty table can get its first one.
    case Datensatzknopf::Einfuegen:
        return !daten.readOnly();
    case Datensatzknopf::Loeschen:
    case Datensatzknopf::Bearbeiten:
        return zeile && !bearbeitet && !daten.readOnly();
    case Datensatzknopf::Uebernehmen:
    case Datensatzknopf::Abbrechen:
        return bearbeitet;
    case Datensatzknopf::Aktualisieren:
        return !bearbeitet;
    }
    return false;
}

// Apart from the empty check for Loeschen, nothing here tests whether the step is possible. The
// bar relies on its disabled actions for that; any other caller should ask datensatzknopfMoeglich
// first.
void datensatzknopfAusfuehren(Dataset &daten, Datensatzknopf knopf, const std::function<bool()> &darfLoeschen)
{
    switch (knopf) {
    case Datensatzknopf::Erster:
        daten.first();
        return;
    case Datensatzknopf::Vorheriger:
        daten.prior();
        return;
    case Datensatzknopf::Naechster:
        daten.next();
        return;
    case Datensatzknopf::Letzter:
        daten.last();
        return;
    case Datensatzknopf::Einfuegen:
        daten.insert();
        return;
    case Datensatzknopf::Loeschen:
        // An unset darfLoeschen means there is no check. A refusal returns before the question, so
        // the user is not asked to confirm a deletion that will not happen.
        if (daten.isEmpty() || (darfLoeschen && !darfLoeschen()))
            return;
        if (meldungen().ask(QStringLiteral("Datensatz löschen?")))
            daten.remove();
        return;
    case Datensatzknopf::Bearbeiten:
        daten.edit();
        return;
    case Datensatzknopf::Uebernehmen:
        daten.post();
        return;
    case Datensatzknopf::Abbrechen:
        daten.cancel();
        return;
    case Datensatzknopf::Aktualisieren:
        daten.requery();
        return;
    }
}

TDatensatzleiste::TDatensatzleiste(
    const QList<Datensatzknopf> &knoepfe, QWidget *parent, Beschriftung beschriftung)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("DBNavigator"));
    for (const Datensatzknopf knopf : knoepfe) {
        QAction *a = beschriftung == Beschriftung::Bild
            ? addAction(style()->standardIcon(datensatzknopfBild(knopf)), datensatzknopfHinweis(knopf))
            : addAction(datensatzknopfText(knopf));
        // The tooltip follows the style of the bar: Uebernehmen shows "Übernehmen" with images but
        // "Speichern" with words.
        a->setToolTip(a->text());
        connect(a, &QAction::triggered, this, [this, knopf] {
            // The pointer is null before setDataset and again once the dataset has been destroyed;
            // a click then does nothing.
            if (!m_daten)
                return;
            // m_daten and darfLoeschen are read at the click, so both may be set or replaced after
            // the bar was built.
            ausfuehren([&] { datensatzknopfAusfuehren(*m_daten, knopf, darfLoeschen); });
            // Runs after a failed step as well, so the buttons match whatever state the failure
            // left.
            zustandZeigen();
        });
        m_aktionen.append({ knopf, a });
    }
    // No dataset is bound yet, so this disables all data buttons.
    zustandZeigen();
}

QAction *TDatensatzleiste::hilfe(const QString &hilfeseite)
{
    auto *a = new QAction(QStringLiteral("Hilfe"), this);
    a->setToolTip(a->text());
    // On a bar without actions value(0) gives nullptr and insertAction appends. The action is not
    // entered in m_aktionen, so zustandZeigen leaves it usable without a dataset.
    insertAction(actions().value(0), a);
    connect(a, &QAction::triggered, this, [hilfeseite] {
        if (GF)
            GF->hilfeaufruf(hilfeseite);
    });
    return a;
}

// Stays out of m_aktionen, so the enabled state set here is not changed by the dataset; the caller
// connects the returned action.
QAction *TDatensatzleiste::aktion(const QString &text, bool verfuegbar)
{
    QAction *a = addAction(text);
    a->setEnabled(verfuegbar);
    a->setToolTip(verfuegbar ? text : nichtVerfuegbarText());
    return a;
}

// An Abort shows nothing but still gives false, so the result does not tell a cancel from an
// error. Exceptions of other kinds, such as std::bad_alloc, pass on to the caller.
bool TDatensatzleiste::ausfuehren(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const kalvero::db::Abort &) {
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(fehler.message());
    } catch (const kalvero::db::ValidationError &fehler) {
        meldungen().error(fehler.message());
    } catch (const kalvero::Error &fehler) {
        meldungen().error(fehler.message());
    }
    return false;
}

void TDatensatzleiste::setDataset(Dataset *daten)
{
    // Without this step a bar moved to another dataset would still react to the former one.
    // Passing nullptr just unbinds the bar and disables its data buttons.
    for (const auto &verbindung : std::as_const(m_verbindungen))
        disconnect(verbindung);
    m_verbindungen.clear();
    m_daten = daten;
    if (daten)
        m_verbindungen << connect(daten, &Dataset::stateChanged, this, [this] { zustandZeigen(); })
                       << connect(daten, &Dataset::currentChanged, this, [this] { zustandZeigen(); })
                       << connect(daten, &Dataset::dataReset, this, [this] { zustandZeigen(); });
    zustandZeigen();
}

QAction *TDatensatzleiste::aktion(Datensatzknopf knopf) const
{
    for (const auto &[k, a] : m_aktionen)
        if (k == knopf)
            return a;
    return nullptr;
}

void TDatensatzleiste::zustandZeigen()
{
    for (const auto &[knopf, a] : std::as_const(m_aktionen))
        a->setEnabled(m_daten && datensatzknopfMoeglich(*m_daten, knopf));
}

QPushButton *listenfensterAnordnen(
    QDialog &fenster, TDatensatzleiste *leiste, QTableView *gitter, const QString &hilfeseite)
{
    auto *hilfe = new QPushButton(QStringLiteral("Hilfe"));
    auto *schliessen = new QPushButton(QStringLiteral("Schließen"));
    QObject::connect(hilfe, &QPushButton::clicked, &fenster, [hilfeseite] {
        if (GF)
            GF->hilfeaufruf(hilfeseite);
    });
    // accept ends in QDialog::done, so a window that overrides done can save first or stay open.
    QObject::connect(schliessen, &QPushButton::clicked, &fenster, &QDialog::accept);
    auto *oben = new QHBoxLayout;
    oben->addWidget(leiste);
    oben->addStretch();
    oben->addWidget(hilfe);
    oben->addWidget(schliessen);
    // Adding the row to this layout makes fenster the parent of the bar, the grid and both
    // buttons, which then live as long as the window. The window must not have a layout yet.
    auto *layout = new QVBoxLayout(&fenster);
    layout->addLayout(oben);
    layout->addWidget(gitter);
    return schliessen;
}

void listenfensterVorbereiten(
    QDialog &fenster, QTableView &gitter, const QList<std::pair<QString, int>> &spalten)
{
    // With a different model, or none, the columns stay untouched and only the centring below is
    // done.
    if (auto *model = qobject_cast<kalvero::db::DatasetModel *>(gitter.model())) {
        const int zeichen = gitter.fontMetrics().averageCharWidth();
        QHeaderView *kopf = gitter.horizontalHeader();
        for (int spalte = 0; spalte < model->columnCount(); ++spalte)
            kopf->setSectionHidden(spalte, true);
        for (const auto &[feld, breite] : spalten) {
            const int spalte = model->columnOf(feld);
            // A field the model does not know is skipped. For the others the width is scaled by
            // the font: 30 characters at an average of 7 pixels make 210 pixels.
            if (spalte < 0)
                continue;
            kopf->setSectionHidden(spalte, false);
            gitter.setColumnWidth(spalte, breite * zeichen);
        }
    }
    // The difference of the two centres is the new top left corner. With the owner's centre at
    // 800,500 a window of 400 by 300 has its own centre at 199,149 and moves to 601,351. Without
    // an owner the position is left to the system.
    if (QWidget *besitzer = fenster.parentWidget())
        fenster.move(besitzer->window()->geometry().center() - fenster.rect().center());
}

bool offeneZeileSpeichern(kalvero::db::Dataset &daten)
{
    const auto state = daten.state();
    // No open edit means nothing to post, and closing may go on.
    if (state != kalvero::db::DatasetState::Edit && state != kalvero::db::DatasetState::Insert)
        return true;
    return TDatensatzleiste::ausfuehren([&daten] { daten.post(); });
}
