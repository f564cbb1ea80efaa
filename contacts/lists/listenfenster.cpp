/*
 * Gives the contact list windows a shared grid model, tool bar and menu actions, and the steps
 * that carry rows from a grid to reports, Excel, the mail merge or the contact window.
 * Listenmodell sits on a Dataset and answers paint requests from a colour callback, link columns
 * and an alternate row colour; it later supplies field values by row and name. auswahlmenue sets
 * the selection mode that serienbriefErstellen tests, so the hand-over finds rows once multiple
 * selection is on. DM2, GF and Form1 may be null and are tested where they are used.
 */
#include "contacts/lists/listenfenster.h"

#include "contacts/kontakte.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "core/common/gf.h"
#include "core/common/gridconfig.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/mainwindow/form1.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "correspondence/berichtsknoepfe.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QTabWidget>
#include <QTableView>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

Listenmodell::Listenmodell(Dataset *daten, QObject *parent)
    : DatasetModel(daten, parent)
{ }

void Listenmodell::setZellfarbe(Zellfarbe farbe)
{
    m_zellfarbe = std::move(farbe);
}

void Listenmodell::setLinks(const QStringList &felder)
{
    m_links = felder;
}

bool Listenmodell::istLink(const QModelIndex &index) const
{
    return m_links.contains(feldname(index), Qt::CaseInsensitive);
}

void Listenmodell::setNurLesen(const QStringList &felder)
{
    m_nurLesen = felder;
}

void Listenmodell::setWechselfarbe(const QColor &farbe)
{
    m_wechselfarbe = farbe;
}

QString Listenmodell::feldname(const QModelIndex &index) const
{
    const kalvero::db::Field *f = fieldAt(index.column());
    return f ? f->name() : QString();
}

QVariant Listenmodell::zeilenwert(int zeile, const QString &feld) const
{
    Dataset *daten = dataset();
    kalvero::db::Field *f = daten ? daten->findField(feld) : nullptr;
    return f ? daten->viewValue(zeile, f->index()) : QVariant();
}

QVariant Listenmodell::data(const QModelIndex &index, int role) const
{
    // The first match decides: the callback's colour, then link blue or the alternate row colour,
    // then the base model's answer. Counting from 0, rows 1, 3 and 5 take the alternate colour.
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
        const Listenzellfarbe farbe = m_zellfarbe ? m_zellfarbe(*this, index) : Listenzellfarbe {};
        if (role == Qt::BackgroundRole && farbe.hintergrund)
            return *farbe.hintergrund;
        if (role == Qt::ForegroundRole && farbe.text)
            return *farbe.text;
        if (role == Qt::ForegroundRole && istLink(index))
            return QColor(Qt::blue);
        if (role == Qt::BackgroundRole && m_wechselfarbe.isValid() && index.row() % 2 == 1)
            return m_wechselfarbe;
    }
    if (role == Qt::FontRole && istLink(index)) {
        QFont schrift;
        schrift.setUnderline(true);
        return schrift;
    }
    if (role == Qt::ToolTipRole) {
        // A text of 40 characters gets no hint, one of 41 does. Escaping keeps angle brackets in
        // the data from being read as markup inside the hint.
        const QString text = DatasetModel::data(index, Qt::DisplayRole).toString();
        // Long texts wrap in the hint instead of running off the screen.
        return text.size() > 40
            ? u"<div style='background:#EBEBEB; width:400px'>%1</div>"_s.arg(text.toHtmlEscaped())
            : QVariant();
    }
    return DatasetModel::data(index, role);
}

Qt::ItemFlags Listenmodell::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = DatasetModel::flags(index);
    // Both flags go: without the second a check box column could still be toggled by a click.
    if (m_nurLesen.contains(feldname(index), Qt::CaseInsensitive))
        f &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    return f;
}

// An empty result lets data() go on to the alternate row colour. The text colour stays unset even
// on a match, so a link column keeps its blue.
Listenzellfarbe mitarbeiterfarbe(const Listenmodell &modell, const QModelIndex &index)
{
    static const QStringList felder { u"Personalnummer"_s, u"PNachname"_s, u"PVorname"_s };
    if (!felder.contains(modell.feldname(index), Qt::CaseInsensitive))
        return {};
    const QVariant farbe = personalzellfarbe(modell.zeilenwert(index.row(), u"PFarbe"_s));
    if (!farbe.isValid())
        return {};
    return { farbe.value<QColor>(), std::nullopt };
}

void berichtUndExport(TDatensatzleiste &leiste, QTableView &gitter, const QString &exportname,
    const std::function<bool()> &vorbereiten)
{
    berichtsknoepfeAnfuegen(leiste,
        { Berichtsverb::Vorschau, Berichtsverb::Druck, Berichtsverb::Export, Berichtsverb::Bearbeitung },
        vorbereiten);
    QAction *excel = leiste.addAction(u"Excel"_s);
    excel->setObjectName(u"actExcel"_s);
    excel->setToolTip(u"Bericht in Excel exportieren"_s);
    QObject::connect(excel, &QAction::triggered, &gitter, [&gitter, exportname] {
        wwgridexcelexport(gitter, exportname, programmExportwege(gitter.window()));
    });
}

QAction *serienbriefAktion(TDatensatzleiste &leiste)
{
    QAction *serienbrief = leiste.addAction(u"Serienbrief"_s);
    serienbrief->setObjectName(u"actSerienbrief"_s);
    serienbrief->setToolTip(u"Serienbrief erstellen"_s);
    return serienbrief;
}

bool verbindungNachziehen(std::shared_ptr<kalvero::db::Connection> &verbindung,
    std::initializer_list<kalvero::db::Dataset *> daten)
{
    // The shared pointers are compared, so the datasets are touched only when the connection
    // object is another one. If the data module has none, the one already held stays and the
    // result is still true.
    if (DM2 && DM2->ADOConnection1 && DM2->ADOConnection1 != verbindung) {
        verbindung = DM2->ADOConnection1;
        for (kalvero::db::Dataset *datensatz : daten)
            datensatz->setConnection(verbindung);
    }
    return verbindung != nullptr;
}

void hilfeUndSchliessen(TDatensatzleiste &leiste, QWidget &fenster, const QString &hilfeseite)
{
    QAction *hilfe = leiste.addAction(u"Hilfe"_s);
    hilfe->setToolTip(u"Hilfe zu diesem Formular anzeigen"_s);
    QObject::connect(hilfe, &QAction::triggered, &fenster, [hilfeseite] {
        if (GF)
            GF->hilfeaufruf(hilfeseite);
    });
    QAction *schliessen = leiste.addAction(u"Schließen"_s);
    schliessen->setToolTip(u"Fenster schließen"_s);
    QObject::connect(schliessen, &QAction::triggered, &fenster, &QWidget::close);
}

QAction *auswahlmenue(QTableView &gitter, const QString &mehrfachText, const QList<QAction *> &weitere)
{
    gitter.setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *mehrfach = new QAction(mehrfachText, &gitter);
    mehrfach->setCheckable(true);
    QObject::connect(mehrfach, &QAction::toggled, &gitter, [&gitter](bool an) {
        gitter.setSelectionMode(an ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
        if (!an)
            gitter.clearSelection();
    });
    auto *alle = new QAction(u"alle auswählen"_s, &gitter);
    QObject::connect(alle, &QAction::triggered, &gitter, [&gitter, mehrfach] {
        // The switch comes first because selectAll() does nothing in single selection;
        // setChecked() runs the toggled handler at once, so the mode has changed before the next
        // line.
        mehrfach->setChecked(true);
        gitter.selectAll();
    });
    auto *aufheben = new QAction(u"Auswahl aufheben"_s, &gitter);
    QObject::connect(aufheben, &QAction::triggered, &gitter, [&gitter] { gitter.clearSelection(); });
    auto *breite = new QAction(u"Optimale Spaltenbreite"_s, &gitter);
    QObject::connect(breite, &QAction::triggered, &gitter, [&gitter] { wwgridautosize(gitter); });
    auto *spalten = new QAction(u"Tabellenspalten auswählen"_s, &gitter);
    QObject::connect(spalten, &QAction::triggered, &gitter, [&gitter] { wwgridconfig(gitter); });
    gitter.addActions({ mehrfach, alle, aufheben });
    gitter.addActions(weitere);
    gitter.addActions({ breite, spalten });
    return mehrfach;
}

bool berichtskontextSetzen(const QString &berichtsname, Dataset *liste, Dataset *dritte)
{
    if (!GF)
        return false;
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = berichtsname;
    kontext.setBerichtsdaten(1, DM2 ? DM2->tablesysdat : nullptr);
    kontext.setBerichtsdaten(2, liste);
    kontext.setBerichtsdaten(3, dritte);
    // The context outlives one report, so slots a former report may have filled are emptied; slot
    // 3 is emptied by the null default of dritte.
    for (int slot = 4; slot <= 10; ++slot)
        kontext.setBerichtsdaten(slot, nullptr);
    return true;
}

int serienbriefErstellen(QTableView &gitter, const QStringList &felder,
    const std::function<QString(const QString &)> &spalte, const QString &einmalNach)
{
    auto *modell = qobject_cast<Listenmodell *>(gitter.model());
    Dataset *daten = modell ? modell->dataset() : nullptr;
    QList<int> zeilen;
    // Without multiple selection the highlighted current row is no selection. The rows come
    // from the selection's ranges: asking the model about every cell of thousands of selected
    // rows (selectedRows) took seconds.
    if (gitter.selectionModel() && gitter.selectionMode() == QAbstractItemView::MultiSelection) {
        // A row with separately marked cells lies in several ranges: columns 0 and 3 of row 5 give
        // two, yet row 5 must go over once. The list keeps the order of the ranges, not that of
        // the grid.
        QSet<int> gesehen;
        for (const QItemSelectionRange &bereich : gitter.selectionModel()->selection())
            for (int zeile = bereich.top(); zeile <= bereich.bottom(); ++zeile)
                if (!gesehen.contains(zeile)) {
                    gesehen.insert(zeile);
                    zeilen << zeile;
                }
    }
    // Single selection mode also ends here, since zeilen was never filled.
    if (!daten || !daten->active() || zeilen.isEmpty()) {
        meldungen().information(serienbrief::keineAuswahlText);
        return 0;
    }
    // Counted before einmalNach thins the rows out, and the hand-over goes on after the warning:
    // 2000 rows pass silently, 2001 warn even if they belong to few contacts.
    if (zeilen.size() > serienbrief::mengengrenze)
        meldungen().warning(serienbrief::mengenwarnungText);
    if (!einmalNach.isEmpty()) {
        QSet<QString> schon;
        // The predicate remembers the values met so far: 7, 7, 9 leaves the first 7 and the 9.
        // Empty and null values count as one value, so a single row of them remains.
        zeilen.removeIf([&](int zeile) {
            const QString wert = modell->zeilenwert(zeile, einmalNach).toString();
            if (schon.contains(wert))
                return true;
            schon.insert(wert);
            return false;
        });
    }
    // Runs ahead of the hand-over, so a mail-merge window opened here can already receive
    // ersetzt() below. A disabled or absent command does not stop the hand-over.
    if (QAction *vorlagen = Form1 ? Form1->aktion(u"ActSerienbriefvorlagen"_s) : nullptr;
        vorlagen && vorlagen->isEnabled())
        vorlagen->trigger();

    serienbrief::Uebergabeergebnis ergebnis;
    // A false result returns with the selection kept and no ersetzt() sent, so the user can try
    // again with the same rows.
    const bool gelungen = TDatensatzleiste::ausfuehren([&] {
        kalvero::db::Connection &db = *daten->connection();
        serienbrief::empfaengertabelleSicherstellen(db);
        ergebnis = serienbrief::empfaengerUebergeben(
            db, serienbrief::arbeitsplatz(), felder, [&](const auto &empfaenger) {
                // Values are read from the list while the transaction runs, by the row numbers
                // gathered above, so the list must not be reloaded or sorted until it ends.
                // Without spalte the recipient field's name is also the column's.
                for (const int zeile : zeilen)
                    empfaenger([&](const QString &feld) {
                        return modell->zeilenwert(zeile, spalte ? spalte(feld) : feld);
                    });
            });
    });
    if (!gelungen)
        return 0;
    // Sent even when each row failed, because the former recipients are gone in that case too.
    emit serienbrief::empfaengermeldung().ersetzt();
    if (!ergebnis.fehler.isEmpty())
        meldungen().warning(u"Diese Kontakte konnten nicht in den Serienbrief übernommen werden:\n"_s
            + ergebnis.fehler.join(u'\n'));
    gitter.clearSelection();
    return ergebnis.uebernommen;
}

void kontaktOeffnen(const QVariant &referenz, bool kundenInfo)
{
    if (referenz.isNull() || referenz.toString().isEmpty())
        return;
    QAction *kontakte = Form1 ? Form1->aktion(u"ActKontaktverwaltung"_s) : nullptr;
    if (!kontakte || !kontakte->isEnabled())
        return;
    // Set before the trigger so the action finds the key in place. A key read as a Double becomes
    // text without decimals, 4711.0 giving "4711"; a disabled command above leaves the former key
    // untouched.
    pw().aktuelleReferenz = referenz.typeId() == QMetaType::Double
        ? kalvero::db::formatKey(referenz.toDouble())
        : referenz.toString();
    kontakte->trigger();
    if (kundenInfo && Kontakte && Kontakte->AdvKundenInfo)
        Kontakte->AdvOfficePager1->setCurrentWidget(Kontakte->AdvKundenInfo);
}
