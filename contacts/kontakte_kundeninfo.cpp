// The tabs "Kunden-Info" (follow-ups, activities, service matrix) and "Abschlüsse".

#include "contacts/kontakte.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/translation.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/fensterregister.h"
#include "core/organisation/datensatzleiste.h"
#include "correspondence/einzeltermin.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/displayformat.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;
using kalvero::db::DatasetState;

namespace {

// Builds two pages of the contact window and carries out their commands on datasets shared through
// DM2. Grids show these datasets, delegates colour cells and write edits back through the model,
// and command handlers mostly act on the dataset's current row rather than on an index passed to
// them. Handlers that add follow-ups, activities, contracts or depot positions call sichern()
// first and stop if it returns false. After changes to appointments or contracts, the totals are
// fetched again, shown below the grids and written to the contact. The page builders must run
// before the handlers, because they create the footer labels and set terminZeigen.
const QString loeschenFrage = u"Datensatz löschen?"_s;

// Delegates and click handlers decide by the field name behind an index, so moving or hiding
// header sections doesn't change what a column means to them.
QString feldDerSpalte(const QModelIndex &index)
{
    return index.data(kalvero::db::DatasetModel::FieldNameRole).toString();
}

// Red sits in the lowest byte and blue in the third, the reverse of the usual RGB notation. 255
// therefore gives pure red, and 15461355 (hex EBEBEB) gives 235 for all three parts, a light grey.
QColor ausBgrFarbe(qint64 wert)
{
    return QColor(int(wert & 0xFF), int((wert >> 8) & 0xFF), int((wert >> 16) & 0xFF));
}

// Follow-ups and activities: the staff columns in the row's staff colour, the link as a link.
class TerminzeilenDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option from the model first; anything set before this call
        // could be overwritten by it.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString feld = feldDerSpalte(index);
        if (feld == u"LinkText"_s) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, Qt::blue);
            return;
        }
        if (feld != u"Personalnummer"_s && feld != u"PNachname"_s && feld != u"PVorname"_s)
            return;
        // The cast is unchecked, so the view must sit directly on a DatasetModel. A proxy model in
        // between would make the pointer invalid.
        const auto *modell = static_cast<const kalvero::db::DatasetModel *>(index.model());
        const int spalte = modell->columnOf(u"PFarbe"_s);
        // Without a PFarbe field in the dataset the row simply stays untinted.
        if (spalte < 0)
            return;
        // The colour is read through the model, not the view, so it is found even where the PFarbe
        // column is hidden.
        const QVariant farbe = personalzellfarbe(
            modell->index(index.row(), spalte).data(kalvero::db::DatasetModel::ValueRole));
        // An invalid result means there is no colour for this value, and the default background
        // stays.
        if (farbe.isValid())
            option->backgroundBrush = farbe.value<QColor>();
    }

    // The hint of a cell: its whole text, word-wrapped at 400 pixels on light grey.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        // An empty cell also removes the tip still showing from the previous cell. Returning true
        // marks the event as handled, so the base class shows nothing of its own.
        if (text.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // The text is escaped because the tip is rich text: a "<" in a note would otherwise be
        // read as markup. Both placeholders are filled in one call, so a "%1" inside the note is
        // not replaced in turn.
        QToolTip::showText(event->globalPos(),
            u"<table width=\"400\" bgcolor=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(
                ausBgrFarbe(15461355).name(), text.toHtmlEscaped()),
            view);
        return true;
    }
};

// Activities: the contract an activity belongs to is chosen from the contact's contracts in a
// lookup of the column Abschlussreferenz; every other column is edited in the dialog.
class AktivitaetenDelegate : public TerminzeilenDelegate
{
public:
    using TerminzeilenDelegate::TerminzeilenDelegate;

    // Returning no editor keeps a cell from being edited in place. For the contract column it
    // builds a combo box whose drop-down is a table with several columns.
    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (feldDerSpalte(index) != u"Abschlussreferenz"_s)
            return nullptr;
        auto *auswahl = new QComboBox(parent);
        auswahl->setObjectName(u"AbschlussreferenzAuswahl"_s);
        // Model and combo box share one lifetime: the model is the box's child, and the view
        // deletes the box when editing ends.
        auto *modell = new QStandardItemModel(auswahl);
        TDatensatzleiste::ausfuehren([&] { vertragsauswahlFuellen(*DM2->tableabschl, *modell); });
        auto *ansicht = new QTableView;
        ansicht->setSelectionBehavior(QAbstractItemView::SelectRows);
        ansicht->verticalHeader()->hide();
        ansicht->setMinimumWidth(600);
        auswahl->setModel(modell);
        // The combo box takes ownership of the table view, which is why that is created without a
        // parent.
        auswahl->setView(ansicht);
        // Taking a contract from the list closes the lookup with it.
        auto *selbst = const_cast<AktivitaetenDelegate *>(this);
        // activated fires on a choice by the user, not when setEditorData sets the index, so
        // opening the lookup writes nothing. The commit must come before the close, while the
        // editor still holds the choice. The cast is needed because createEditor is const and the
        // two signals are not.
        QObject::connect(auswahl, &QComboBox::activated, selbst, [selbst, auswahl] {
            emit selbst->commitData(auswahl);
            emit selbst->closeEditor(auswahl);
        });
        return auswahl;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *auswahl = static_cast<QComboBox *>(editor);
        const QVariant nummer = index.data(kalvero::db::DatasetModel::ValueRole);
        // The items carry their number as double, so the search value is converted to double too.
        // A null reference, or one not among the listed contracts, gives index -1, and
        // setModelData then leaves the field alone.
        auswahl->setCurrentIndex(nummer.isNull() ? -1 : auswahl->findData(nummer.toDouble(), Qt::UserRole));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *auswahl = static_cast<QComboBox *>(editor);
        if (auswahl->currentIndex() < 0)
            return;
        const QVariant nummer = auswahl->currentData(Qt::UserRole);
        const QVariant bisher = index.data(kalvero::db::DatasetModel::ValueRole);
        // Compared as numbers, so a stored integer 17 equals the list's 17.0. Choosing the same
        // contract again thus doesn't put the activity into edit.
        if (!bisher.isNull() && bisher.toDouble() == nummer.toDouble())
            return;
        // The activity goes into edit and keeps the contract until it is saved or cancelled.
        model->setData(index, nummer);
    }

private:
    // The contact's contracts with the columns of the lookup; each row carries its Nummer.
    static void vertragsauswahlFuellen(kalvero::db::Dataset &abschl, QStandardItemModel &modell)
    {
        // With the contracts closed the lookup stays empty, without headings.
        if (!abschl.active())
            return;
        QList<kalvero::db::Field *> felder;
        QStringList titel;
        for (const auto &[feld, ueberschrift] : vertragsauswahlSpalten()) {
            // Fields the dataset lacks are skipped in both lists together, so headings and cells
            // keep the same positions.
            if (kalvero::db::Field *f = abschl.findField(feld)) {
                felder << f;
                titel << (ueberschrift.isEmpty() ? feld : ueberschrift);
            }
        }
        modell.setHorizontalHeaderLabels(titel);
        abschl.forEachRow(felder, [&](const QVariantList &werte) {
            QList<QStandardItem *> zeile;
            for (qsizetype i = 0; i < felder.size(); ++i) {
                const kalvero::db::ColumnType typ = felder.at(i)->type();
                // forEachRow hands over raw values; they are converted by column type before being
                // turned into text.
                const QVariant wert = kalvero::db::fromDb(werte.at(i), typ);
                auto *zelle = new QStandardItem(kalvero::db::plainText(wert, typ));
                zelle->setEditable(false);
                // The combo box reads its data from column 0, so the key is attached there. That
                // requires the first field found from vertragsauswahlSpalten() to be Nummer; a
                // change to the order of that list would change the key being stored.
                if (i == 0)
                    zelle->setData(wert.toDouble(), Qt::UserRole);
                zeile << zelle;
            }
            modell.appendRow(zeile);
        });
    }
};

// The service matrix: the status painted by its first character; the service kind and the
// status chosen from their lists.
class LeistungenDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (feldDerSpalte(index) != u"Status"_s)
            return;
        const auto farbe = leistungsstatusFarbe(index.data(Qt::DisplayRole).toString());
        // A status without a colour of its own keeps the normal look.
        if (!farbe)
            return;
        option->palette.setColor(QPalette::Text, farbe->text);
        // A highlighted cell keeps the highlight.
        if (!(option->state & QStyle::State_Selected))
            option->backgroundBrush = farbe->grund;
    }

    // Three columns get a combo box with a list of values, and the others the standard editor.
    // setEditorData and setModelData tell the two apart by the editor's type, so a new list column
    // needs an entry here but no change there.
    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString feld = feldDerSpalte(index);
        QStringList werte;
        // The leading digit is part of the stored value and picks the cell's colour, so rewording
        // an entry must keep its first character.
        if (feld == u"Status"_s)
            werte = { u"1) bei uns"_s, u"2) bei Institut"_s, u"3) Kunde will"_s, u"4) Potential"_s,
                u"5) fragen"_s, u"6) will nicht"_s, u"7) passt nicht"_s, u"8) früher bei uns"_s };
        else if (feld == u"Leistungsart"_s)
            werte = spaltenwerte(*DM2->tableLeistungsart, u"Leistungsart"_s);
        else if (feld == u"Institut"_s)
            werte = spaltenwerte(*DM2->tableInstitut, u"Institut"_s);
        else
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *auswahl = new QComboBox(parent);
        auswahl->setObjectName(feld == u"Status"_s ? u"StatusAuswahl"_s : feld);
        // The status is limited to its list, while a service kind or institute may also be typed
        // in freely.
        auswahl->setEditable(feld != u"Status"_s);
        auswahl->addItems(werte);
        return auswahl;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *auswahl = qobject_cast<QComboBox *>(editor))
            auswahl->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *auswahl = qobject_cast<QComboBox *>(editor);
        if (!auswahl) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QString feld = feldDerSpalte(index);
        const QString neu = auswahl->currentText();
        // Confirming the same text leaves the row out of edit and its Statusdatum as it is.
        if (neu == index.data(Qt::EditRole).toString())
            return;
        // The model writes the edited cell first; the fields below then go to the dataset's
        // current row, which therefore has to be the row of this index.
        model->setData(index, neu);
        if (feld == u"Status"_s)
            return;
        // A changed kind or institute dates the status anew; a kind brings its key.
        TDatensatzleiste::ausfuehren([&] {
            auto &leistung = *DM2->tableleistungen;
            leistung.setValue(u"Statusdatum"_s, QDateTime(kalvero::Clock::today(), QTime(0, 0)));
            // locate moves the list of kinds to the matching row, from which Key is then read. A
            // freely typed kind that is not in the list keeps the row's previous Key, and for an
            // institute the search is not run at all.
            if (feld == u"Leistungsart"_s && DM2->tableLeistungsart->locate(u"Leistungsart"_s, neu))
                leistung.setValue(u"Key"_s, DM2->tableLeistungsart->value(u"Key"_s));
        });
    }

private:
    // Collects one column by walking the whole list, which is opened first if needed. The walk
    // moves the list's own cursor and leaves it past the last row, so callers can't count on its
    // position afterwards. If reading fails, the values gathered so far are returned.
    static QStringList spaltenwerte(kalvero::db::Dataset &liste, const QString &spalte)
    {
        QStringList werte;
        TDatensatzleiste::ausfuehren([&] {
            oeffnenFallsNoetig(liste);
            for (liste.first(); !liste.eof(); liste.next())
                werte.append(liste.value(spalte).toString());
        });
        return werte;
    }
};

// A grid's columns: field and title (empty: the field's name).
using Spaltenfolge = QList<QPair<QString, QString>>;

// The order of the pairs is the order on screen. The list is static because spaltenAnordnen keeps
// a reference to it in its connections, long after the call has returned; a temporary list would
// be left dangling. The same holds for the three lists that follow.
const Spaltenfolge &wiedervorlagespalten()
{
    static const Spaltenfolge spalten { { u"Personalnummer"_s, {} }, { u"BeginnDatum"_s, u"Datum"_s },
        { u"BeginnUhrzeit"_s, u"Uhrzeit"_s }, { u"Betreff"_s, {} }, { u"TerminNotiz"_s, {} },
        { u"TerminErledigt"_s, {} }, { u"LinkText"_s, {} }, { u"Protokoll"_s, {} }, { u"PNachname"_s, {} },
        { u"PVorname"_s, {} }, { u"PFarbe"_s, {} } };
    return spalten;
}

// PFarbe is left out here, so the first arrangement hides it, while the delegate can still read it
// for the tint of Personalnummer.
const Spaltenfolge &aktivitaetsspalten()
{
    static const Spaltenfolge spalten { { u"Personalnummer"_s, {} }, { u"BeginnDatum"_s, u"Datum"_s },
        { u"BeginnUhrzeit"_s, u"Uhrzeit"_s }, { u"Kontaktart"_s, {} }, { u"Betreff"_s, {} },
        { u"TerminNotiz"_s, {} }, { u"DauerStunden"_s, {} }, { u"LinkText"_s, {} }, { u"verteilt"_s, {} },
        { u"Abschlussreferenz"_s, {} }, { u"gefahreneKM"_s, {} }, { u"Stundensatz"_s, {} },
        { u"Aufwand"_s, {} }, { u"StundensatzKunde"_s, {} }, { u"Erloes"_s, {} }, { u"abgerechnet"_s, {} },
        { u"EndeDatum"_s, {} }, { u"EndeUhrzeit"_s, {} }, { u"Location"_s, {} }, { u"Beginn"_s, {} } };
    return spalten;
}

// Leistungsart, Status and Institut are also the names LeistungenDelegate looks for, so renaming
// one here alone would leave its column out of the grid.
const Spaltenfolge &leistungsspalten()
{
    static const Spaltenfolge spalten { { u"Key"_s, {} }, { u"Leistungsart"_s, {} }, { u"Status"_s, {} },
        { u"Statusdatum"_s, {} }, { u"Institut"_s, {} }, { u"Ablaufdatum"_s, {} },
        { u"Wiedervorlagedatum"_s, u" WV-Datum"_s }, { u"Bemerkung"_s, {} }, { u"Volumen"_s, {} },
        { u"Versicherungsnehmer"_s, {} }, { u"VersichertePerson"_s, {} }, { u"ID"_s, {} },
        { u"Referenz"_s, {} } };
    return spalten;
}

// The titles change the heading and nothing else: a click on "StatistikDatum" still sorts by the
// field Datum.
const Spaltenfolge &vertragsspalten()
{
    static const Spaltenfolge spalten { { u"Jahr"_s, {} }, { u"Datum"_s, u"StatistikDatum"_s },
        { u"Vertragsdatum"_s, {} }, { u"Produktschluessel"_s, u"P.Schl."_s }, { u"Beschreibung"_s, {} },
        { u"UmsatzEuro"_s, u"UmsatzEUR"_s }, { u"ProvEuro"_s, u"ProvEUR"_s },
        { u"Neugeschaeft"_s, u"Neugesch."_s }, { u"Fonds"_s, u"Fonds/Wertpapier"_s },
        { u"Reserve1"_s, u"BSV-/LV-Nr"_s }, { u"Abgerechnet"_s, {} }, { u"ProvGebEuro"_s, {} },
        { u"GBM"_s, {} }, { u"druckdatum"_s, {} }, { u"RateEUR"_s, {} }, { u"BGEUR"_s, {} },
        { u"ProvBankEUR"_s, {} }, { u"BonusEUR"_s, {} }, { u"DifferenzEUR"_s, {} }, { u"FG"_s, {} },
        { u"Bearbeitungsgebuehr"_s, {} }, { u"Differenz"_s, {} }, { u"Einstand"_s, {} },
        { u"Laufzeit"_s, {} }, { u"MargeBank"_s, {} }, { u"Nachname"_s, {} }, { u"Nominalmarge"_s, {} },
        { u"Nummer"_s, {} }, { u"Prolongation"_s, {} }, { u"Referenz"_s, {} }, { u"SonstigerText"_s, {} },
        { u"Unterkonto"_s, {} }, { u"Verbuchungsdatum"_s, {} }, { u"Vorname"_s, {} },
        { u"ProspektDWS"_s, {} }, { u"Bewertung"_s, {} }, { u"ProvisionAnVermittler"_s, {} },
        { u"Zusatzprovision"_s, {} }, { u"BAVNameAN"_s, {} }, { u"AB_IBAN"_s, {} } };
    return spalten;
}

// Shows the grid's columns with their titles, and in the given order with the others hidden
// whenever the grid gets its columns afresh (all shown); a layout the user arranged stays
// with the common look, which restores it. The titles are set in either case: a layout
// restored at the start of the program has hidden columns before the first arrangement.
void spaltenAnordnen(QTableView &gitter, const Spaltenfolge &spalten)
{
    auto *modell = static_cast<kalvero::db::DatasetModel *>(gitter.model());
    // Runs once at once and again after each rebuild of the columns. It captures the grid and the
    // column list by reference, so both must outlive the connections; the grid does, as it is
    // their context object.
    const auto anordnen = [&gitter, modell, &spalten] {
        QHeaderView *kopf = gitter.horizontalHeader();
        for (const auto &[feld, titel] : spalten)
            if (const int spalte = modell->columnOf(feld); spalte >= 0 && !titel.isEmpty())
                modell->fieldAt(spalte)->setDisplayLabel(titel);
        // While the dataset is closed there may be no columns to arrange. A single hidden section
        // is taken as the sign of an existing layout, which is then left untouched.
        if (modell->columnCount() == 0 || kopf->hiddenSectionCount() > 0)
            return;
        // Hiding everything first means that fields not in the list, such as ones later added to
        // the query, stay out of sight.
        for (int spalte = 0; spalte < modell->columnCount(); ++spalte)
            kopf->setSectionHidden(spalte, true);
        int stelle = 0;
        for (const auto &[feld, titel] : spalten) {
            const int spalte = modell->columnOf(feld);
            if (spalte < 0)
                continue;
            kopf->setSectionHidden(spalte, false);
            // moveSection works with visual positions, so the current one is looked up anew after
            // each move. With model columns Key, ID, Status and the list Key, Status, Key goes
            // from 0 to 0 and Status from 2 to 1, leaving the hidden ID last. The target position
            // counts found fields only, so a missing field leaves no gap.
            kopf->moveSection(kopf->visualIndex(spalte), stelle++);
        }
    };
    // After the view has rebuilt its header for the new columns.
    QObject::connect(modell, &QAbstractItemModel::modelReset, &gitter, anordnen, Qt::QueuedConnection);
    QObject::connect(modell, &QAbstractItemModel::columnsInserted, &gitter, anordnen, Qt::QueuedConnection);
    // Covers a dataset that is already open, for which no reset signal may follow.
    anordnen();
}

// Formats with German separators and two decimals, whatever the system's language: 1234.5 with the
// unit "€" becomes "1.234,50 €", and without a unit "1.234,50".
QString betrag(double wert, const QString &einheit = {})
{
    const QString text = QLocale(QLocale::German, QLocale::Germany).toString(wert, 'f', 2);
    return einheit.isEmpty() ? text : text + u' ' + einheit;
}

// The context menu of a grid: its commands, one unavailable one shown disabled.
void kontextmenue(
    QTableView &gitter, const QString &text, const std::function<void()> &ausfuehren, const QString &spaeter)
{
    auto *menue = new QMenu(&gitter);
    QObject::connect(menue->addAction(text), &QAction::triggered, &gitter, ausfuehren);
    QAction *gesperrt = menue->addAction(spaeter);
    gesperrt->setEnabled(false);
    gesperrt->setToolTip(nichtVerfuegbarText());
    gitter.setContextMenuPolicy(Qt::CustomContextMenu);
    // A table view reports the click position relative to its viewport, so it is mapped from
    // there; mapping from the grid itself would shift the menu by the size of the headers. The
    // custom policy set above is what makes the grid emit this signal.
    QObject::connect(&gitter, &QWidget::customContextMenuRequested, menue,
        [menue, &gitter](const QPoint &punkt) { menue->popup(gitter.viewport()->mapToGlobal(punkt)); });
}

// An insert of the window's own, in front of "Datensatz löschen".
void eigenesEinfuegen(TDatensatzleiste &leiste, const std::function<void()> &einfuegen, QObject *kontext)
{
    // Meant for bars built without their standard insert button, which would otherwise appear
    // twice. The bar must contain the delete button, since that marks the place. The connection
    // ends when the context object is destroyed.
    auto *neu = new QAction(datensatzknopfText(D::Einfuegen), &leiste);
    neu->setObjectName(u"actEinfuegen"_s);
    neu->setToolTip(datensatzknopfHinweis(D::Einfuegen));
    QObject::connect(neu, &QAction::triggered, kontext, einfuegen);
    leiste.insertAction(leiste.aktion(D::Loeschen), neu);
}

// A record tool bar with its help page and an insert of the window's own.
TDatensatzleiste *terminleiste(kalvero::db::Dataset &daten, const QString &hilfe, const QString &mail,
    const std::function<void()> &einfuegen, QObject *kontext)
{
    // The bar has no parent yet; it gets one when the caller adds it to a layout.
    auto *leiste = new TDatensatzleiste({ D::Vorheriger, D::Naechster, D::Loeschen, D::Abbrechen });
    leiste->setDataset(&daten);
    leiste->hilfe(hilfe);
    eigenesEinfuegen(*leiste, einfuegen, kontext);
    leiste->aktion(mail, false);
    return leiste;
}

// A title click on the contract grid: the contracts by the contact's key and that column.
void vertragsgitterSortieren(QTableView &gitter, int spalte)
{
    auto *modell = static_cast<kalvero::db::DatasetModel *>(gitter.model());
    kalvero::db::Field *feld = modell->fieldAt(spalte);
    kalvero::db::Dataset *abschl = modell->dataset();
    // A calculated field exists only in the program; the database cannot sort by it.
    if (!feld || feld->calculated() || !abschl || !abschl->active())
        return;
    // The new order is derived from the one in force and the clicked field, so it has to be worked
    // out before setSort replaces the old one.
    const QString sortierung = vertragssortierung(abschl->sort(), feld->name());
    // If sorting fails, the arrow stays where it was and doesn't announce an order the rows don't
    // have.
    if (!TDatensatzleiste::ausfuehren([&] { abschl->setSort(sortierung); }))
        return;
    // The arrow follows the end of the sort string: one ending in "Datum DESC" shows descending,
    // one ending in "Datum" ascending.
    gitter.horizontalHeader()->setSortIndicator(
        spalte, sortierung.endsWith(u" DESC"_s) ? Qt::DescendingOrder : Qt::AscendingOrder);
}

} // namespace

QWidget *TKontakte::kundenInfoBauen()
{
    // The handlers below open an appointment through this function object, so it must be set
    // before any of them can run.
    terminZeigen = [this](const QVariant &uid) { einzelterminOeffnen(uid.toString(), this); };
    // The page is returned without a parent, and the caller has to place it in a window that owns
    // it.
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);

    auto *wiedervorlagen = new QGroupBox(u"Wiedervorlagen"_s);
    wiedervorlagen->setObjectName(u"panelWiedervorlagen"_s);
    auto *wv = new QVBoxLayout(wiedervorlagen);
    wv->addWidget(terminleiste(
        *DM2->tablewiedervorlagen, u"wiedervorlagen.htm"_s, u"Wiedervorlageinfo per Mail versenden"_s,
        [this] { wiedervorlageEinfuegen(); }, this));
    checkerledigteWV = new QCheckBox(u"auch erledigte Wiedervorlagen anzeigen"_s);
    checkerledigteWV->setObjectName(u"checkerledigteWV"_s);
    connect(checkerledigteWV, &QCheckBox::toggled, this, &TKontakte::kalkstatus);
    wv->addWidget(checkerledigteWV);
    QTableView *wvGitter = gitter(u"gridWiedervorlagen"_s, DM2->sourcewiedervorlagen);
    wvGitter->setItemDelegate(new TerminzeilenDelegate(wvGitter));
    spaltenAnordnen(*wvGitter, wiedervorlagespalten());
    connect(wvGitter, &QTableView::doubleClicked, this, &TKontakte::wiedervorlageOeffnen);
    // A single click on the link follows it. The handler gets no index, because linkOeffnen reads
    // the dataset's current row; true means the link starts from a follow-up.
    connect(wvGitter, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (feldDerSpalte(index) == u"LinkText"_s)
            linkOeffnen(true);
    });
    kontextmenue(
        *wvGitter, u"Aktivität auf Basis diese Eintrages erstellen"_s,
        [this] { aktivitaetAusWiedervorlageClick(); },
        u"Info über Wiedervorlage per Mail an Betreuer versenden"_s);
    wv->addWidget(wvGitter);
    spalte->addWidget(wiedervorlagen, 1);

    auto *aktivitaeten = new QGroupBox(u"Aktivitäten"_s);
    aktivitaeten->setObjectName(u"panelAktivitaeten"_s);
    auto *akt = new QVBoxLayout(aktivitaeten);
    akt->addWidget(terminleiste(
        *DM2->tablegespr, u"aktivitaeten.htm"_s, u"Gesprächsinfo per Mail versenden"_s,
        [this] { aktivitaetEinfuegen(); }, this));
    QTableView *aktGitter = gitter(u"gridAktivitaeten"_s, DM2->sourcegespraeche);
    aktGitter->setItemDelegate(new AktivitaetenDelegate(aktGitter));
    // Double click is deliberately absent from the triggers, since it opens the appointment. The
    // contract lookup opens by a click on an already selected cell or by the edit key.
    aktGitter->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    spaltenAnordnen(*aktGitter, aktivitaetsspalten());
    connect(aktGitter, &QTableView::doubleClicked, this, &TKontakte::aktivitaetOeffnen);
    connect(aktGitter, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (feldDerSpalte(index) == u"LinkText"_s)
            linkOeffnen(false);
    });
    kontextmenue(
        *aktGitter, u"Wiedervorlage auf Basis dieses Eintrages anlegen"_s,
        [this] { wiedervorlageAusAktivitaetClick(); }, u"Email mit Gesprächsinhalt an Betreuer senden"_s);
    akt->addWidget(aktGitter);
    m_fussAktivitaeten = new QLabel;
    m_fussAktivitaeten->setObjectName(u"fussAktivitaeten"_s);
    akt->addWidget(m_fussAktivitaeten);
    spalte->addWidget(aktivitaeten, 1);

    auto *akquisition = new QGroupBox(u"Akquisition"_s);
    akquisition->setObjectName(u"panelAkquisition"_s);
    auto *akq = new QVBoxLayout(akquisition);
    auto *leiste = new TDatensatzleiste(
        { D::Vorheriger, D::Naechster, D::Loeschen, D::Abbrechen, D::Erster, D::Letzter, D::Uebernehmen });
    leiste->setObjectName(u"leisteLeistungen"_s);
    leiste->setDataset(DM2->tableleistungen);
    QTableView *lGitter = gitter(u"gridLeistungen"_s, DM2->sourceleistungen);
    // The new row is typed into the grid: the focus goes there first.
    eigenesEinfuegen(
        *leiste,
        [lGitter] {
            auto &leistungen = *DM2->tableleistungen;
            // Without an open dataset there is nothing to insert into, and the focus stays where
            // it is.
            if (!leistungen.active())
                return;
            lGitter->setFocus(Qt::OtherFocusReason);
            TDatensatzleiste::ausfuehren([&] { datensatzknopfAusfuehren(leistungen, D::Einfuegen); });
        },
        this);
    for (const QString &bericht : { u"PDF-Export"_s, u"Drucken"_s, u"Vorschau"_s, u"Design"_s })
        leiste->aktion(bericht, false);
    const QStringList werkzeuge { u"kompl. LP "_s, u"LP lt. Voreinstell."_s, u"LP löschen"_s };
    // The position in the list is the command number: 0 adds the whole range, 1 adds it by the
    // presets, 2 deletes it. leistungspaletteClick uses the same numbers for its questions, so
    // both lists must keep the same order.
    for (int art = 0; art < werkzeuge.size(); ++art)
        connect(leiste->aktion(werkzeuge.at(art)), &QAction::triggered, this,
            [this, art] { leistungspaletteClick(art); });
    leiste->hilfe(u"wiedervorlagen.htm"_s);
    connect(leiste->aktion(u"Leistungsarten"_s), &QAction::triggered, this, [this] {
        // Exceptions must not leave a slot and pass through Qt's event loop, so a failed opening
        // is reported here.
        try {
            fensterregister().oeffnen(u"TLeistungsarten"_s, Lebensdauer::Modal, this);
        } catch (const std::exception &fehler) {
            meldungen().error(fehlertext(fehler));
        }
    });
    akq->addWidget(leiste);
    auto *spiegel = new QCheckBox(u"Leistungsspiegel anzeigen"_s);
    spiegel->setObjectName(u"Leistungsspiegel"_s);
    m_bindung->binde(spiegel, u"Leistungsspiegel"_s);
    // clicked reacts to the user alone. The box is bound to a field, and toggled would also fire
    // whenever the binding sets it for another contact.
    connect(spiegel, &QCheckBox::clicked, this, &TKontakte::kalkstatus);
    akq->addWidget(spiegel);
    // Rows here are edited in the grid itself, so double click and plain typing start an editor,
    // unlike in the activities grid.
    lGitter->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    lGitter->setItemDelegate(new LeistungenDelegate(lGitter));
    spaltenAnordnen(*lGitter, leistungsspalten());
    akq->addWidget(lGitter);
    spalte->addWidget(akquisition, 1);
    return seite;
}

// The standard insert button is used here, unlike on the other page, where inserting takes extra
// steps.
QWidget *TKontakte::abschluesseBauen()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *leiste = new TDatensatzleiste({ D::Vorheriger, D::Naechster, D::Loeschen, D::Abbrechen, D::Erster,
        D::Letzter, D::Uebernehmen, D::Einfuegen });
    leiste->setObjectName(u"leisteAbschluesse"_s);
    leiste->setDataset(DM2->tableabschl);
    auto *duplizieren = new QAction(u"duplizieren"_s, leiste);
    duplizieren->setObjectName(u"actDuplizieren"_s);
    connect(duplizieren, &QAction::triggered, this, &TKontakte::vertragDuplizierenClick);
    leiste->insertAction(leiste->aktion(D::Vorheriger), duplizieren);
    // The contract window opens once it is registered; until then the command waits disabled.
    QAction *oeffnen = leiste->aktion(u"Vertrag öffnen"_s);
    oeffnen->setObjectName(u"actVertragOeffnen"_s);
    verfuegbarMitFenster(*oeffnen, u"TEinzelabschluss"_s);
    connect(oeffnen, &QAction::triggered, this, &TKontakte::vertragOeffnen);
    spalte->addWidget(leiste);
    checkBetreuer = new QCheckBox(u"bei Neuerfassung Geschäft [Betreuer] in [Abschl.Mitarbeit] übernehmen"_s);
    checkBetreuer->setObjectName(u"checkBetreuer"_s);
    checkBetreuer->setChecked(true);
    spalte->addWidget(checkBetreuer);
    QTableView *vGitter = gitter(u"gridAbschluesse"_s, DM2->sourceabschl);
    spaltenAnordnen(*vGitter, vertragsspalten());
    // Marks the grid as doing its own sorting: the rows are reordered by the dataset in
    // vertragsgitterSortieren, not by the view.
    vGitter->setProperty(fensterlook::eigeneSortierung, true);
    vGitter->horizontalHeader()->setSectionsClickable(true);
    vGitter->horizontalHeader()->setSortIndicatorShown(true);
    connect(vGitter->horizontalHeader(), &QHeaderView::sectionClicked, vGitter,
        [vGitter](int spalte) { vertragsgitterSortieren(*vGitter, spalte); });
    connect(vGitter, &QTableView::doubleClicked, this, &TKontakte::vertragOeffnen);
    spalte->addWidget(vGitter, 1);
    // Filled by fusszeilenAuffrischen, which writes to this label and m_fussAktivitaeten without
    // testing them, so both pages must exist before it runs for a contact.
    m_fussAbschluesse = new QLabel;
    m_fussAbschluesse->setObjectName(u"fussAbschluesse"_s);
    spalte->addWidget(m_fussAbschluesse);
    return seite;
}

// ---- Follow-ups and activities --------------------------------------------------------------

void TKontakte::terminlisteNeuLaden(kalvero::db::Dataset &liste, const QString &sortierung)
{
    // Closing and opening again reads the rows afresh, including what the appointment window has
    // stored. The sort order is set after opening; an empty string leaves the order that opening
    // gives. The footers are refreshed even if the reload fails.
    TDatensatzleiste::ausfuehren([&] {
        liste.close();
        liste.open();
        if (!sortierung.isEmpty())
            liste.setSort(sortierung);
    });
    fusszeilenAuffrischen();
}

void TKontakte::wiedervorlageOeffnen()
{
    auto &wv = *DM2->tablewiedervorlagen;
    // The UID is what the appointment window is opened with, so a row without one can't be shown.
    if (!wv.active() || wv.isEmpty() || wv.value(u"UID"_s).isNull())
        return;
    terminZeigen(wv.value(u"UID"_s));
    terminlisteNeuLaden(wv, u"TerminErledigt, Beginn"_s);
}

void TKontakte::aktivitaetOeffnen()
{
    auto &gespr = *DM2->tablegespr;
    if (!gespr.active() || gespr.isEmpty() || gespr.value(u"UID"_s).isNull())
        return;
    terminZeigen(gespr.value(u"UID"_s));
    terminlisteNeuLaden(gespr, u"Beginn DESC"_s);
}

// Follows a link to the opposite list: from a follow-up to its activity, or the other way round.
// locate makes the linked row current, and the open method called at the end then works on that
// row.
void TKontakte::linkOeffnen(bool ausWiedervorlage)
{
    auto &quelle = ausWiedervorlage ? *DM2->tablewiedervorlagen : *DM2->tablegespr;
    auto &ziel = ausWiedervorlage ? *DM2->tablegespr : *DM2->tablewiedervorlagen;
    // A link whose row is gone, or a list that cannot be read, opens nothing.
    try {
        const QVariant uid = quelle.active() && !quelle.isEmpty() ? quelle.value(u"LinkUID"_s) : QVariant();
        // A null LinkUID turns into an empty text here, so rows without a link end at the first
        // test.
        if (uid.toString().isEmpty() || !ziel.active() || !ziel.locate(u"UID"_s, uid))
            return;
    } catch (const std::exception &) {
        return;
    }
    if (ausWiedervorlage)
        aktivitaetOeffnen();
    else
        wiedervorlageOeffnen();
}

void TKontakte::wiedervorlageEinfuegen()
{
    // The contact is saved before a row is attached to it, and without a displayed contact there
    // is nothing to attach it to.
    if (!sichern() || m_gezeigterSchluessel.isNull())
        return;
    auto &wv = *DM2->tablewiedervorlagen;
    QVariant uid;
    if (!TDatensatzleiste::ausfuehren([&] {
            wv.append();
            wv.post();
            // Read after posting, so that a key assigned while saving is picked up too.
            uid = wv.value(u"UID"_s);
        }))
        return;
    terminZeigen(uid);
    // No sort order is given, unlike after opening an existing follow-up.
    terminlisteNeuLaden(wv, QString());
}

void TKontakte::aktivitaetEinfuegen()
{
    if (!sichern() || m_gezeigterSchluessel.isNull())
        return;
    auto &gespr = *DM2->tablegespr;
    QVariant uid;
    // A kind not chosen, or any other failure, leaves the list as it was.
    try {
        gespr.append();
        // append can return without a new row when no kind was chosen; posting then would have
        // nothing to save.
        if (gespr.state() != DatasetState::Insert)
            return;
        gespr.post();
        uid = gespr.value(u"UID"_s);
    } catch (const std::exception &) {
        // Discards the half-filled row, but only while it is still being inserted: an error after
        // a successful post must not cancel anything.
        if (gespr.state() == DatasetState::Insert)
            gespr.cancel();
        return;
    }
    terminZeigen(uid);
    terminlisteNeuLaden(gespr, u"Beginn DESC"_s);
}

void TKontakte::neuerTermin(bool aktivitaet)
{
    // The insert methods save again themselves; this first call keeps the page from changing when
    // the contact can't be saved.
    if (!sichern())
        return;
    AdvOfficePager1->setCurrentWidget(AdvKundenInfo);
    if (!aktivitaet) {
        wiedervorlageEinfuegen();
        return;
    }
    // The grid is looked up by its object name. If it isn't found only the focus is skipped, and
    // the insert still runs.
    if (auto *aktGitter = findChild<QTableView *>(u"gridAktivitaeten"_s))
        aktGitter->setFocus(Qt::OtherFocusReason);
    aktivitaetEinfuegen();
}

void TKontakte::aktivitaetAusWiedervorlageClick()
{
    auto &wv = *DM2->tablewiedervorlagen;
    // sichern() stands last, so the contact is saved only when there is a follow-up to work from.
    if (!wv.active() || wv.isEmpty() || !sichern())
        return;
    TDatensatzleiste::ausfuehren([&] { aktivitaetAusWiedervorlage(wv, *DM2->tablegespr); });
    if (auto *aktGitter = findChild<QTableView *>(u"gridAktivitaeten"_s))
        aktGitter->setFocus();
}

void TKontakte::wiedervorlageAusAktivitaetClick()
{
    auto &gespr = *DM2->tablegespr;
    if (!gespr.active() || gespr.isEmpty() || !sichern())
        return;
    auto &wv = *DM2->tablewiedervorlagen;
    // On success the new follow-up is opened straight away. wiedervorlageOeffnen takes the current
    // row, so wiedervorlageAusAktivitaet has to leave the dataset on the row it created.
    if (!TDatensatzleiste::ausfuehren([&] { wiedervorlageAusAktivitaet(gespr, wv); }))
        return;
    wiedervorlageOeffnen();
}

// ---- Footers ----------------------------------------------------------------------------------

void TKontakte::fusszeilenAuffrischen()
{
    auto &stamm = *DM2->tablestamm;
    // Without a connection or a displayed contact the labels keep their previous text.
    if (!DM2->ADOConnection1 || m_gezeigterSchluessel.isNull() || !stamm.active() || stamm.isEmpty())
        return;
    const double referenz = m_gezeigterSchluessel.toDouble();
    try {
        // The sums are requested by connection and contact key rather than added up from the rows
        // loaded in the grids.
        const Aktivitaetssummen a = aktivitaetssummen(*DM2->ADOConnection1, referenz);
        m_fussAktivitaeten->setText(
            u"Dauer: %1   Aufwand: %2"_s.arg(betrag(a.stunden, u"h"_s), betrag(a.aufwand, u"€"_s)));
        const Vertragssummen v = vertragssummen(*DM2->ADOConnection1, referenz);
        m_fussAbschluesse->setText(
            u"Anzahl: %1   UmsatzEUR: %2   ProvEUR: %3   Bewertung: %4   "
            u"ProvisionAnVermittler: %5"_s.arg(
                QLocale(QLocale::German, QLocale::Germany).toString(qRound64(v.anzahl)),
                betrag(v.umsatz, u"€"_s), betrag(v.provision, u"€"_s), betrag(v.bewertung),
                betrag(v.kostenVermittler)));
        // The key figures are written last, once both sums are there. If the contract sums fail,
        // the activities footer is already new, but the contact's figures remain unchanged.
        kennzahlenSchreiben(stamm, *DM2->ADOConnection1,
            { { u"Kosten"_s, a.aufwand }, { u"Ertrag"_s, v.provision },
                { u"KostenVermittler"_s, v.kostenVermittler } });
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

// ---- Service matrix ---------------------------------------------------------------------------

void TKontakte::leistungspaletteClick(int art)
{
    static const QStringList fragen { u"Wirklich die komplette Leistungspalette anfügen?"_s,
        u"Die Leistungspalette gemäß Ihrer Voreinstellungen anfügen?"_s,
        u"Wirklich die komplette Leistungspalette löschen?"_s };
    // The question is asked only when a contact is displayed, and a "no" ends the command before
    // any row is touched.
    if (m_gezeigterSchluessel.isNull() || !meldungen().ask(fragen.value(art)))
        return;
    TDatensatzleiste::ausfuehren([&] {
        // Commands 0 and 1 share one function and differ in the flag that limits the range to the
        // presets; today's date is passed along for the new rows.
        if (art == 2)
            leistungspaletteLoeschen(*DM2->tableleistungen);
        else
            leistungspaletteAnfuegen(
                *DM2->tableleistungen, *DM2->tableLeistungsart, art == 1, kalvero::Clock::today());
    });
}

// ---- Contracts --------------------------------------------------------------------------------

// The data module's new-contract rule fills the row and shows the contract window.
void TKontakte::neuerVertrag()
{
    if (!sichern())
        return;
    AdvOfficePager1->setCurrentWidget(AdvAbschluesse);
    // The footers are refreshed afterwards whether or not the contract was kept.
    TDatensatzleiste::ausfuehren([] { DM2->tableabschl->append(); });
    fusszeilenAuffrischen();
}

void TKontakte::neuerDepoteintrag()
{
    if (!sichern() || !DM2->tablestamm->active() || DM2->tablestamm->isEmpty())
        return;
    AdvOfficePager1->setCurrentWidget(AdvDepot);
    auto &positionen = *DM2->tabledepbew;
    // The data module's new-position rule shows the editor, which saves or discards the row.
    TDatensatzleiste::ausfuehren([&] {
        // Positions are loaded on demand for the depot chosen in the combo box, since a row can't
        // be appended to a closed dataset.
        if (!positionen.active())
            m_lader.depotsLaden(auswahldepotname->currentText());
        positionen.append();
        // A row still in insert state after append returns was neither saved nor discarded, so it
        // is cancelled and no empty position stays behind.
        if (positionen.state() == DatasetState::Insert)
            positionen.cancel();
    });
}

void TKontakte::depotpositionOeffnen()
{
    auto &positionen = *DM2->tabledepbew;
    // As long as the window isn't registered, the command does nothing and gives no message.
    if (!fensterregister().vorhanden(u"TDepotEinzelwert"_s) || !positionen.active() || positionen.isEmpty())
        return;
    try {
        fensterregister().oeffnen(u"TDepotEinzelwert"_s, Lebensdauer::Modal, this);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TKontakte::vertragOeffnen()
{
    auto &abschl = *DM2->tableabschl;
    if (!fensterregister().vorhanden(u"TEinzelabschluss"_s) || !abschl.active() || abschl.isEmpty())
        return;
    try {
        fensterregister().oeffnen(u"TEinzelabschluss"_s, Lebensdauer::Modal, this);
        // The window is modal, so this line runs after it has closed. Changes still pending in the
        // row are saved here, inside the try block, so a failed save is reported like a failed
        // opening. A row in insert state is not posted.
        if (abschl.state() == DatasetState::Edit)
            abschl.post();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
    // Reached after an error as well, so the totals reflect whatever has been stored by then.
    fusszeilenAuffrischen();
}

void TKontakte::vertragDuplizierenClick()
{
    auto &abschl = *DM2->tableabschl;
    if (!abschl.active() || abschl.isEmpty())
        return;
    // Copies the current contract; the footers are then recalculated even if copying failed.
    TDatensatzleiste::ausfuehren([&] { vertragDuplizieren(abschl); });
    fusszeilenAuffrischen();
}
