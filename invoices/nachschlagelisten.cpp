/*
 * Shows a small lookup table for editing as a grid with a record bar, both bound to one shared
 * dataset. The base class builds the window from a description record, and the two subclasses hand
 * it nothing but that record and a table of DM2. Binding happens in the constructor; opening the
 * table, titles and width follow when the window is shown, and closing first saves the pending
 * row. The dataset is held by reference and is not closed here, so it must outlive the dialog, and
 * DM2 must exist before either subclass is constructed.
 */
#include "invoices/nachschlagelisten.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"

#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;

TRechnungsnachschlageliste::TRechnungsnachschlageliste(
    const Aufbau &aufbau, kalvero::db::Dataset &daten, QWidget *parent)
    : QDialog(parent)
    , m_aufbau(aufbau)
    , m_daten(daten)
    , m_gitter(new QTableView)
    , m_leiste(new TDatensatzleiste(aufbau.mitBearbeiten
              ? QList<D> { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Einfuegen, D::Loeschen,
                  D::Bearbeiten, D::Uebernehmen, D::Abbrechen }
              : QList<D> { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Einfuegen, D::Loeschen,
                  D::Uebernehmen, D::Abbrechen }))
{
    setObjectName(aufbau.name);
    setWindowTitle(aufbau.caption);
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *new kalvero::db::DatasetModel(&m_daten, this), true);
    m_leiste->setDataset(&m_daten);
    listenfensterAnordnen(*this, m_leiste, m_gitter, aufbau.hilfe);
    if (GF)
        GF->translation(this);
}

void TRechnungsnachschlageliste::showEvent(QShowEvent *ereignis)
{
    // A table that is already open keeps its state. A failed open is reported and the window still
    // appears, so the steps below must cope with missing fields.
    if (!m_daten.active()) {
        try {
            m_daten.open();
        } catch (const kalvero::db::DbError &fehler) {
            meldungen().error(fehler.message());
        }
    }
    for (const auto &[feld, titel] : m_aufbau.titel)
        if (kalvero::db::Field *spalte = m_daten.findField(feld))
            spalte->setDisplayLabel(titel);
    listenfensterVorbereiten(*this, *m_gitter, m_aufbau.spalten);
    // Wide enough for every column the list shows, so none is cut off.
    const QMargins rand = layout()->contentsMargins();
    // Column widths plus row header, both frame edges, scroll bar and margins: 600 + 20 + 2 * 1 +
    // 16 + 9 + 9 gives 656.
    const int noetig = m_gitter->horizontalHeader()->length() + m_gitter->verticalHeader()->sizeHint().width()
        + 2 * m_gitter->frameWidth() + m_gitter->verticalScrollBar()->sizeHint().width() + rand.left()
        + rand.right();
    // Widens only: a window of 800 stays at 800 when 656 is needed.
    resize(std::max(width(), noetig), height());
    QDialog::showEvent(ereignis);
}

void TRechnungsnachschlageliste::done(int ergebnis)
{
    // Returning without the base call keeps the dialog open with the unsaved row; accept() and
    // reject() both end up here.
    if (!offeneZeileSpeichern(m_daten))
        return;
    QDialog::done(ergebnis);
}

// The false leaves out the edit button; the last list shortens one column title.
TZahlungsbedingungen::TZahlungsbedingungen(QWidget *parent)
    : TRechnungsnachschlageliste(
        { u"Zahlungsbedingungen"_s, u"Zahlungsbedingungen"_s, u"zahlungsbedingungen.htm"_s,
            { { u"Zahlungsbedingung"_s, 5 }, { u"ZahlungsbedingungText"_s, 50 }, { u"TageZiel"_s, 8 },
                { u"TageMahnung1"_s, 8 }, { u"TageMahnung2"_s, 8 }, { u"TageMahnung3"_s, 8 },
                { u"Skontosatz"_s, 8 } },
            false, { { u"Zahlungsbedingung"_s, u"ZB"_s } } },
        *DM2->tablezahlungsbedingungen, parent)
{ }

TMengenarten::TMengenarten(QWidget *parent)
    : TRechnungsnachschlageliste(
        { u"Mengenarten"_s, u"Mengenarten"_s, u"mengenarten.htm"_s, { { u"ArtderMenge"_s, 40 } }, true, {} },
        *DM2->tablemengenarten, parent)
{ }
