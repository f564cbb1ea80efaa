/*
 * Shows recorded activities together with their contacts' columns in a read-only grid, with
 * navigation, report, export and column choice on the toolbar. The constructor wires dataset,
 * model and grid but gives the dataset no statement. showEvent sets the statement and opens the
 * list, and closeEvent closes it again, so the rows are held from a showing to the next close
 * while the widgets stay. A double-click passes the row's Referenz on to open the contact.
 */
#include "contacts/lists/aktivitaetenstammdaten.h"

#include "contacts/lists/listenfenster.h"
#include "contacts/lists/terminlistenregeln.h"
#include "core/common/gf.h"
#include "core/common/gridconfig.h"
#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsnamen.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TAktivitaetenStammdaten::TAktivitaetenStammdaten(
    std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(verbindung)
    , m_liste(std::make_unique<kalvero::db::QueryDataset>(verbindung))
{
    setObjectName(u"AktivitaetenStammdaten"_s);
    setWindowTitle(u"Aktivitaeten Stammdaten: Zusammenfassung aller Aktivitäten, Gespräche & Stammdaten"_s);
    m_liste->setObjectName(u"tablekontaktgespr"_s);
    m_liste->setReadOnly(true);

    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter });
    leiste->setDataset(m_liste.get());
    m_gitter = new QTableView;
    m_gitter->setObjectName(u"wwDBGrid6"_s);
    m_gitter->setToolTip(u"Mit Doppelklick auf eine Zeile gelangen Sie zum Kunden"_s);
    auto *modell = new Listenmodell(m_liste.get(), this);
    gitterBinden(*m_gitter, *modell, false);
    gitterSpalten(*m_gitter,
        { u"KontaktErhVon"_s, u"KontaktErhAm"_s, u"Abschlussreferenz"_s, u"Filialnummer"_s, u"Kontaktart"_s,
            u"gefahreneKM"_s, u"BeginnDatum"_s, u"Betreff"_s, u"TerminNotiz"_s, u"Kundennummer"_s,
            u"Anrede"_s, u"Titel"_s, u"Vorname"_s, u"Nachname"_s, u"Namenzeile2"_s, u"StrasseHausNr"_s,
            u"PLZ"_s, u"Ort"_s, u"Land"_s, u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s,
            u"Telefax"_s, u"Email"_s, u"Geburtsdatum"_s, u"Familienstand"_s, u"NachnameLebenspartner"_s,
            u"VornameLebenspartner"_s, u"Bankname"_s, u"Bankleitzahl"_s, u"Kontonummer"_s,
            u"Steuernummer"_s });
    // The report context is set in a callback rather than here, because the dataset has neither a
    // statement nor rows until the first showing.
    berichtUndExport(*leiste, *m_gitter, u"AktivitaetenStammdaten.xls"_s,
        [this] { return berichtskontextSetzen(berichtsnamen::kontakteGespraeche, m_liste.get()); });
    QAction *filter = leiste->addAction(u"Filter"_s);
    filter->setToolTip(nichtVerfuegbarText());
    filter->setEnabled(false);
    auto *spaltenwahl = leiste->addAction(u"Spalten"_s);
    spaltenwahl->setToolTip(u"Tabellenspalten auswählen"_s);
    connect(spaltenwahl, &QAction::triggered, this, [this] { wwgridconfig(*m_gitter); });
    hilfeUndSchliessen(*leiste, *this, u"analysealleraktivitaten.htm"_s);
    // Only the row of the clicked index counts, so a double-click in any column opens the same
    // contact.
    connect(m_gitter, &QTableView::doubleClicked, this, [modell](const QModelIndex &index) {
        kontaktOeffnen(modell->zeilenwert(index.row(), u"Referenz"_s), true);
    });

    auto *hinweis
        = new QLabel(u"Diese Liste bildet sich aus den erfassten Aktivitäten, Gesprächen und sonst. "
                     "Leistungen nebst den dazugehörigen Kundendaten."_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addWidget(hinweis);
    layout->addWidget(m_gitter, 1);
    resize(1200, 700);
    if (GF)
        GF->translation(this);
}

// Defined here, where dataset.h is included: the unique_ptr can delete a QueryDataset only where
// the type is complete, and the header merely declares it.
TAktivitaetenStammdaten::~TAktivitaetenStammdaten() = default;

kalvero::db::QueryDataset &TAktivitaetenStammdaten::tablekontaktgespr() const
{
    return *m_liste;
}

QTableView &TAktivitaetenStammdaten::wwDBGrid6() const
{
    return *m_gitter;
}

void TAktivitaetenStammdaten::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They must not read the list again under the user.
    if (event->spontaneous())
        return;
    if (!verbindungNachziehen(m_verbindung, { m_liste.get() }))
        return;
    // The list is closed first because the window can be shown again after a plain hide, which
    // does not pass through closeEvent and leaves the dataset open.
    TDatensatzleiste::ausfuehren([this] {
        m_liste->close();
        terminlisten::abfrageSetzen(*m_liste, terminlisten::aktivitaeten());
        m_liste->open();
    });
}

void TAktivitaetenStammdaten::closeEvent(QCloseEvent *event)
{
    // The rows are given up at closing; the next showEvent sets the statement and reads them
    // again.
    QWidget::closeEvent(event);
    m_liste->close();
}
