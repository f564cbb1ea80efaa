/*
 * An editable task list over the table Notizen, in a window of its own. Aufgabenmodell turns the
 * stored numbers of priority and status into texts, Aufgabendelegate edits them through combo
 * boxes, and both work on the one TableDataset that TAufgaben owns. The constructor only wires
 * things up; showEvent() follows the current main connection, opens the table and sizes the
 * columns, and closeEvent() saves a pending edit before closing it. New tasks and the saving on
 * close go through the functions of aufgabenregeln.
 */
#include "correspondence/aufgaben/aufgaben.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "correspondence/aufgaben/aufgabenregeln.h"
#include "correspondence/berichtsknoepfe.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// Pairs of field name and column title. The constructor takes the grid's columns and the afterOpen
// handler the titles from here, so one entry serves both.
const QList<std::pair<QString, QString>> &aufgabenspalten()
{
    static const QList<std::pair<QString, QString>> spalten { { u"Complete"_s, u"erledigt"_s },
        { u"DueDate"_s, u"fällig am"_s }, { u"Priority"_s, u"Priorität"_s }, { u"Subject"_s, u"Betreff"_s },
        { u"Notes"_s, u"Notizen"_s }, { u"Status"_s, u"Status"_s }, { u"Completion"_s, u"Erled.grad"_s },
        { u"CompletionDate"_s, u"erledigt am"_s }, { u"CreationDate"_s, u"erstellt am"_s } };
    return spalten;
}

// The texts of priority and status for their numbers, and done tasks grey and struck through.
class Aufgabenmodell : public kalvero::db::DatasetModel
{
public:
    using DatasetModel::DatasetModel;

    const QStringList *auswahltexte(const QModelIndex &index) const
    {
        return auswahltexte(index.column());
    }
    // Decides by field name, not by position. A null result means an ordinary column; data() and
    // the delegate rely on that to fall back to the base class.
    const QStringList *auswahltexte(int spalte) const
    {
        const kalvero::db::Field *f = fieldAt(spalte);
        if (f && f->name().compare(u"Priority"_s, Qt::CaseInsensitive) == 0)
            return &aufgabePrioritaeten();
        if (f && f->name().compare(u"Status"_s, Qt::CaseInsensitive) == 0)
            return &aufgabeStatus();
        return nullptr;
    }

    // The text is built from ValueRole, the raw number: priority 2 shows as "Normal", status 3 as
    // "Zurückgestellt", and NULL or a number outside the list as an empty cell. Roles not handled
    // here go to DatasetModel.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (const QStringList *texte = auswahltexte(index); texte && role == Qt::DisplayRole)
            return aufgabeText(*texte, DatasetModel::data(index, ValueRole));
        if (auswahltexte(index) && role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole && erledigt(index))
            return QColor(Qt::gray);
        if (role == Qt::FontRole && erledigt(index)) {
            // Only the strike-out is set; the delegate resolves this font against the view's own,
            // so family and size stay those of the list.
            QFont schrift;
            schrift.setStrikeOut(true);
            return schrift;
        }
        return DatasetModel::data(index, role);
    }

private:
    // Reads Complete of the row being drawn, not of the dataset's current record. NULL counts as
    // not done, so the placeholder row is not struck through.
    bool erledigt(const QModelIndex &index) const
    {
        Dataset *daten = dataset();
        kalvero::db::Field *f = daten ? daten->findField(u"Complete"_s) : nullptr;
        return f && daten->viewValue(index.row(), f->index()).toBool();
    }
};

// Priority and status are picked from their texts; the percentage is drawn as a bar.
class Aufgabendelegate : public QStyledItemDelegate
{
public:
    explicit Aufgabendelegate(Aufgabenmodell *modell, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_modell(modell)
    { }

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QStringList *texte = m_modell->auswahltexte(index);
        if (!texte)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *auswahl = new QComboBox(parent);
        auswahl->addItems(*texte);
        return auswahl;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Qt's own editor for a bool is a combo box as well, so the cast alone does not tell the
        // two apart; the column has to be one with texts.
        if (auto *auswahl = qobject_cast<QComboBox *>(editor); auswahl && m_modell->auswahltexte(index)) {
            auswahl->setCurrentIndex(index.data(kalvero::db::DatasetModel::ValueRole).toInt());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *auswahl = qobject_cast<QComboBox *>(editor); auswahl && m_modell->auswahltexte(index)) {
            // The base class would write the combo box's text, but the field holds the number,
            // which is the entry's index: picking "Hoch" stores 3.
            model->setData(index, auswahl->currentIndex());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    // A Completion of NULL is painted like an ordinary cell, so a missing percentage is not shown
    // as 0 %.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const kalvero::db::Field *f = m_modell->fieldAt(index.column());
        const QVariant wert = index.data(kalvero::db::DatasetModel::ValueRole);
        if (!f || f->name().compare(u"Completion"_s, Qt::CaseInsensitive) != 0 || wert.isNull()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar balken;
        balken.rect = option.rect.adjusted(2, 2, -2, -2);
        balken.minimum = 0;
        balken.maximum = 100;
        // Bar and label both use the limited number: a stored 130 is drawn as 100 %, a -5 as 0 %.
        balken.progress = std::clamp(wert.toInt(), 0, 100);
        balken.text = u"%1 %"_s.arg(balken.progress);
        balken.textVisible = true;
        balken.state = option.state | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &balken, painter);
    }

private:
    Aufgabenmodell *m_modell;
};

// Priority and status as wide as their longest text, so that a task added or changed after the
// list was sized is not cut off.
void auswahlspaltenWeiten(QTableView &liste)
{
    const auto *modell = dynamic_cast<const Aufgabenmodell *>(liste.model());
    if (!modell)
        return;
    const QFontMetrics masse(liste.font());
    // The room the cell leaves beside its text, as for the column's title.
    const int rand = 2 * liste.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &liste) + 8;
    for (int spalte = 0; spalte < modell->columnCount(); ++spalte) {
        const QStringList *texte = modell->auswahltexte(spalte);
        if (!texte)
            continue;
        // With a longest text of 90 pixels and a focus margin of 2 the column needs 90 + 2 * 2 + 8
        // = 102; one that is already 120 wide keeps its 120.
        int breite = 0;
        for (const QString &text : *texte)
            breite = std::max(breite, masse.horizontalAdvance(text) + rand);
        liste.setColumnWidth(spalte, std::max(liste.columnWidth(spalte), breite));
    }
}

} // namespace

TAufgaben::TAufgaben(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_notizen(std::make_unique<kalvero::db::TableDataset>(std::move(verbindung)))
    , m_liste(new QTableView)
{
    using D = Datensatzknopf;
    setObjectName(u"Aufgaben"_s);
    setWindowTitle(u"Aufgaben"_s);
    m_notizen->setObjectName(u"tableNotizen"_s);
    m_notizen->setTableName(u"Notizen"_s);
    m_notizen->afterOpen = [](Dataset &daten) {
        for (const auto &[feld, titel] : aufgabenspalten())
            daten.field(feld).setDisplayLabel(titel);
    };

    m_liste->setObjectName(u"TodoList"_s);
    auto *modell = new Aufgabenmodell(m_notizen.get(), this);
    gitterBinden(*m_liste, *modell, true);
    QStringList felder;
    for (const auto &spalte : aufgabenspalten())
        felder << spalte.first;
    gitterSpalten(*m_liste, felder);
    m_liste->setItemDelegate(new Aufgabendelegate(modell, m_liste));
    // The row header is the list's handle column.
    m_liste->verticalHeader()->setVisible(true);
    m_liste->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Ticking Complete changes the look of the whole row, but a view by itself repaints only the
    // cells reported as changed. The full repaint brings the rest of the row in line.
    connect(modell, &QAbstractItemModel::dataChanged, m_liste, [this] { m_liste->viewport()->update(); });

    m_leiste = new TDatensatzleiste({ D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Bearbeiten,
        D::Loeschen, D::Uebernehmen, D::Abbrechen });
    m_leiste->setDataset(m_notizen.get());
    QAction *neu = m_leiste->aktion(u"Neue Aufgabe"_s);
    neu->setToolTip(u"Neue Aufgabe anlegen"_s);
    connect(neu, &QAction::triggered, this, &TAufgaben::btnNeuClick);
    berichtsknoepfeAnfuegen(*m_leiste,
        { Berichtsverb::Bearbeitung, Berichtsverb::Vorschau, Berichtsverb::Druck, Berichtsverb::Export },
        [this] { return berichtVorbereiten(); });
    QAction *hilfe = m_leiste->addAction(u"Hilfe"_s);
    hilfe->setToolTip(u"zur Hilfe zu diesem Formular"_s);
    connect(hilfe, &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"aufgaben.htm"_s);
    });
    QAction *schliessen = m_leiste->addAction(u"Schließen"_s);
    schliessen->setToolTip(u"Fenster schließen"_s);
    connect(schliessen, &QAction::triggered, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_leiste);
    layout->addWidget(m_liste, 1);
    resize(1000, 500);
    if (GF)
        GF->translation(this);
}

// Defined here because the header only forward-declares TableDataset, and unique_ptr needs the
// complete type to delete it.
TAufgaben::~TAufgaben() = default;

kalvero::db::TableDataset &TAufgaben::tableNotizen() const
{
    return *m_notizen;
}

QTableView &TAufgaben::TodoList() const
{
    return *m_liste;
}

TDatensatzleiste &TAufgaben::leiste() const
{
    return *m_leiste;
}

// Stops when the row still being edited cannot be saved, so that append() does not meet a
// half-finished one. Without a connection nothing happens either, as neueAufgabe() needs one.
void TAufgaben::btnNeuClick()
{
    if (!m_notizen->connection() || !offeneZeileSpeichern(*m_notizen))
        return;
    TDatensatzleiste::ausfuehren([this] {
        oeffnenFallsNoetig(*m_notizen);
        neueAufgabe(*m_notizen, kalvero::Clock::now());
    });
    m_liste->setFocus();
    const int zeile = m_notizen->viewCurrentRow();
    // The new task becomes the current row. The column the user was in is kept; with no current
    // cell, column -1, the first one is taken.
    if (zeile >= 0)
        m_liste->setCurrentIndex(m_liste->model()->index(
            zeile, m_liste->currentIndex().column() < 0 ? 0 : m_liste->currentIndex().column()));
}

// Uses GF directly, since the handler in berichtsknoepfeAnfuegen() tests it before calling here.
// Slot 1 takes tablesysdat, or null without DM2, slot 2 the task table itself.
bool TAufgaben::berichtVorbereiten()
{
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = berichtsnamen::aufgaben;
    kontext.setBerichtsdaten(1, DM2 ? DM2->tablesysdat : nullptr);
    kontext.setBerichtsdaten(2, m_notizen.get());
    return true;
}

void TAufgaben::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window lives for the run; the main database may have been changed or disconnected.
    if (DM2 && DM2->ADOConnection1 != m_notizen->connection())
        m_notizen->setConnection(DM2->ADOConnection1);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window; the table and the column widths are left alone then.
    if (!event->spontaneous() && m_notizen->connection()
        && TDatensatzleiste::ausfuehren([this] { oeffnenFallsNoetig(*m_notizen); })) {
        // Automatic sizing comes first: auswahlspaltenWeiten() takes the widths it finds as a
        // minimum, and in the other order its work could be undone.
        wwgridautosize(*m_liste);
        auswahlspaltenWeiten(*m_liste);
    }
}

// A task that cannot be saved is reported and stays in edit, instead of being lost with the
// closing window.
void TAufgaben::closeEvent(QCloseEvent *event)
{
    // An empty text means saved or nothing pending, and only then are the window and the table
    // closed.
    const QString meldung = aufgabeSpeichern(*m_notizen);
    if (!meldung.isEmpty()) {
        meldungen().error(meldung);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    m_notizen->close();
}
