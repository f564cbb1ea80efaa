/*
 * Builds a tool bar whose actions call member functions of one dataset, and ties a table view to a
 * dataset model. Clicks on the bar and row changes in the grid both run through ausfuehren, which
 * turns the dataset's exceptions into messages before they can reach Qt's event handling. In
 * return the dataset's stateChanged signal leads to zustandZeigen, which enables or disables
 * saving and cancelling. The dataset is held by pointer and not owned, so it must live as long as
 * the bar is in use.
 */
#include "contracts/datensatzleiste.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/mainwindow/fensterregister.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>
#include <bit>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

// The verbs appear in the order of the table below, whatever bits are set. Einfuegen | Speichern
// (0x1 | 0x8 = 9) adds two edit actions and leaves the other three slots of m_verben null.
Datensatzleiste::Datensatzleiste(Dataset *daten, const QString &hilfeseite, int verben, QWidget *parent)
    : QObject(parent)
    , m_daten(daten)
    , m_leiste(new QToolBar(parent))
{
    connect(aktion(u"Hilfe"_s), &QAction::triggered, this, [hilfeseite] {
        if (GF)
            GF->hilfeaufruf(hilfeseite);
    });
    const std::pair<QString, void (Dataset::*)()> bewegungen[] { { u"Erster Datensatz"_s, &Dataset::first },
        { u"Vorheriger Datensatz"_s, &Dataset::prior }, { u"Nächster Datensatz"_s, &Dataset::next },
        { u"Letzter Datensatz"_s, &Dataset::last } };
    for (const auto &[text, bewegung] : bewegungen)
        connect(aktion(text), &QAction::triggered, this, [this, bewegung] {
            ausfuehren([&] {
                if (m_daten->active())
                    (m_daten->*bewegung)();
            });
        });
    const std::tuple<Verb, QString, void (Dataset::*)()> bearbeitung[] {
        { Einfuegen, u"Einfügen"_s, &Dataset::append },
        { Loeschen, u"Löschen"_s, &Dataset::remove },
        { Bearbeiten, u"Bearbeiten"_s, &Dataset::edit },
        { Speichern, u"Speichern"_s, &Dataset::post },
        { Abbrechen, u"Abbrechen"_s, &Dataset::cancel },
    };
    for (const auto &[verb, text, ausfuehrung] : bearbeitung) {
        if (!(verben & verb))
            continue;
        QAction *neu = aktion(text);
        // The position of the verb's bit is its slot: Bearbeiten = 0x4 gives 2, Abbrechen = 0x10
        // gives 4, the last of the five.
        m_verben[std::countr_zero(unsigned(verb))] = neu;
        connect(neu, &QAction::triggered, this, [this, verb, ausfuehrung] {
            if (verb == Loeschen && !meldungen().ask(u"Datensatz löschen?"_s))
                return;
            ausfuehren([&] {
                if (m_daten->active())
                    (m_daten->*ausfuehrung)();
            });
        });
    }
    connect(m_daten, &Dataset::stateChanged, this, &Datensatzleiste::zustandZeigen);
    // The signal reports later changes only; this call sets the buttons for the state the dataset
    // has now.
    zustandZeigen();
}

QAction *Datensatzleiste::aktion(const QString &text, bool verfuegbar)
{
    QAction *neu = m_leiste->addAction(text);
    neu->setEnabled(verfuegbar);
    neu->setToolTip(verfuegbar ? text : nichtVerfuegbarText());
    return neu;
}

// Null for a verb the window did not ask for, so the result needs a test. Pass exactly one verb:
// of several bits the lowest wins, and 0 would give 32, far outside the array.
QAction *Datensatzleiste::aktionFuerVerb(Verb verb) const
{
    return m_verben[std::countr_zero(unsigned(verb))];
}

// An Abort gives false without a message. Exceptions of types not listed here pass on to the
// caller.
bool Datensatzleiste::ausfuehren(const std::function<void()> &work)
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

void Datensatzleiste::zustandZeigen()
{
    const bool bearbeitet
        = m_daten->state() == DatasetState::Edit || m_daten->state() == DatasetState::Insert;
    if (QAction *speichern = aktionFuerVerb(Speichern))
        speichern->setEnabled(bearbeitet);
    if (QAction *abbrechen = aktionFuerVerb(Abbrechen))
        abbrechen->setEnabled(bearbeitet);
}

void gitterBinden(QTableView &gitter, kalvero::db::DatasetModel &quelle, bool bearbeitbar)
{
    // Must come first: setModel creates the selection model that the connections below use, and
    // setting another model later would leave them behind.
    gitter.setModel(&quelle);
    gitter.setSelectionBehavior(QAbstractItemView::SelectRows);
    gitter.setSelectionMode(QAbstractItemView::SingleSelection);
    gitter.verticalHeader()->setDefaultSectionSize(20);
    if (!bearbeitbar)
        gitter.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view posts its model whenever its current row changes, also when it follows a row that
    // was just appended; the move below posts a pending row only when the user leaves it.
    QObject::disconnect(gitter.selectionModel(), SIGNAL(currentRowChanged(QModelIndex, QModelIndex)), &quelle,
        SLOT(submit()));
    QObject::connect(gitter.selectionModel(), &QItemSelectionModel::currentRowChanged, &gitter,
        [&quelle](const QModelIndex &aktuell) {
            // Both directions compare the rows before they move. Without that, a move of the
            // dataset would select a row, which would move the dataset again.
            Dataset *daten = quelle.dataset();
            if (aktuell.isValid() && daten && daten->active() && daten->viewCurrentRow() != aktuell.row())
                Datensatzleiste::ausfuehren([&] { daten->moveToViewRow(aktuell.row()); });
        });
    QObject::connect(&quelle, &kalvero::db::DatasetModel::currentRowChanged, &gitter, [&gitter](int zeile) {
        if (zeile >= 0 && gitter.currentIndex().row() != zeile)
            gitter.selectRow(zeile);
    });
    QObject::connect(&quelle, &kalvero::db::DatasetModel::failed, &gitter,
        [](const QString &meldung) { meldungen().error(meldung); });
}

void oeffnenFallsNoetig(Dataset &daten)
{
    if (!daten.active())
        daten.open();
}
