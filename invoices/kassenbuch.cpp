/*
 * Shows the cash book for a period, with the balance carried forward, and passes the same data to
 * reports, the Excel export and the filter dialog. Saving or deleting a voucher fires hooks on
 * m_liste that recompute the balances in the database and then reload both datasets through
 * KalkKassenbuch. Changes of the period end in that same method. The first showing loads the data,
 * while done stores a pending voucher and closes the list. The delegate for the grid's cells
 * colours amounts and offers values already used.
 */
#include "invoices/kassenbuch.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "invoices/filterdialog.h"
#include "invoices/kassenbuch_regeln.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;

namespace {

const QColor kassenHimmelblau(0xA6, 0xCA, 0xF0);

// Cells are recognised by field name instead of position or heading, so moving columns or
// translating headings does not affect the rules below.
QString kassenfeldname(const kalvero::db::DatasetModel &model, int spalte)
{
    return model.headerData(spalte, Qt::Horizontal, kalvero::db::DatasetModel::FieldNameRole).toString();
}

// The look of the cash-book grid and its three lookup boxes, whose lists are read afresh
// every time a box opens, so values typed in earlier rows are offered at once.
class KassenbuchZellen : public QStyledItemDelegate
{
public:
    // Neither the model nor the connection is owned. Without a connection the lookup columns fall
    // back to the plain editor.
    KassenbuchZellen(kalvero::db::DatasetModel &model, kalvero::db::Connection *db, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_db(db)
    { }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString feld = kassenfeldname(m_model, index.column());
        // The edit value is the number itself, not its formatted text. Zero and cells that hold no
        // number count as not negative and come out blue where the field is coloured.
        const bool negativ = index.data(Qt::EditRole).toDouble() < 0;
        if (feld.compare(u"Saldo"_s, Qt::CaseInsensitive) == 0) {
            option->backgroundBrush = kassenHimmelblau;
            option->palette.setColor(QPalette::Text, negativ ? Qt::red : Qt::blue);
        } else if (feld.compare(u"Betrag"_s, Qt::CaseInsensitive) == 0) {
            option->palette.setColor(QPalette::Text, negativ ? Qt::red : Qt::blue);
        } else if (feld.compare(u"Belegnummer"_s, Qt::CaseInsensitive) == 0) {
            option->backgroundBrush = kassenHimmelblau;
        }
    }

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString feld = kassenfeldname(m_model, index.column());
        if (!m_db || !istAuswahlfeld(feld))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        // Editable, so a new account or category can be typed that no voucher has used yet.
        box->setEditable(true);
        try {
            if (feld.compare(u"Unterkategorie"_s, Qt::CaseInsensitive) == 0) {
                QSqlQuery abfrage = m_db->exec(u"SELECT DISTINCT Unterkategorie FROM Kassenbuch"
                                               " WHERE Unterkategorie IS NOT NULL ORDER BY Unterkategorie"_s);
                while (abfrage.next())
                    box->addItem(abfrage.value(0).toString());
            } else {
                // Account and category come as pairs; either box offers both.
                const bool konto = feld.compare(u"Konto"_s, Qt::CaseInsensitive) == 0;
                QSqlQuery abfrage = m_db->exec(u"SELECT DISTINCT Konto, Kategorie FROM Kassenbuch"
                                               " WHERE Konto IS NOT NULL OR Kategorie IS NOT NULL"
                                               " ORDER BY Kategorie, Konto"_s);
                while (abfrage.next()) {
                    // The value of the edited column comes first, in the label as well as in the
                    // stored pair. For account 4920 with category Telefon the Konto box shows
                    // "4920  –  Telefon" and the Kategorie box "Telefon  –  4920", and
                    // setModelData can take the first half in both cases.
                    const QString eigen = abfrage.value(konto ? 0 : 1).toString();
                    const QString anderes = abfrage.value(konto ? 1 : 0).toString();
                    box->addItem(eigen + u"  –  "_s + anderes, QStringList { eigen, anderes });
                }
            }
        } catch (const kalvero::db::DbError &) {
            // Without a list the box still takes any value.
        }
        return box;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // A filled box would otherwise start on its first entry. Clearing the choice and
            // setting the text shows the cell's own value, even one that is not in the list.
            box->setCurrentIndex(-1);
            box->setEditText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = qobject_cast<QComboBox *>(editor);
        if (!box) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QString text = box->currentText();
        // Only a text equal to a whole entry counts as picked. Picking "4920  –  Telefon" under
        // Konto writes 4920 here and Telefon into Kategorie; typing just 4920 finds no entry, is
        // stored as typed and leaves the other column alone. Entries for Unterkategorie carry no
        // pair, so their text is stored.
        const int gewaehlt = box->findText(text);
        const QStringList paar = gewaehlt >= 0 ? box->itemData(gewaehlt).toStringList() : QStringList();
        model->setData(index, paar.isEmpty() ? text : paar.value(0));
        const QString feld = kassenfeldname(m_model, index.column());
        if (paar.size() == 2 && feld.compare(u"Unterkategorie"_s, Qt::CaseInsensitive) != 0) {
            const bool konto = feld.compare(u"Konto"_s, Qt::CaseInsensitive) == 0;
            const int andere = m_model.columnOf(konto ? u"Kategorie"_s : u"Konto"_s);
            // The partner column may be absent from the model, in which case only the edited cell
            // is written.
            if (andere >= 0)
                model->setData(index.siblingAtColumn(andere), paar.value(1));
        }
    }

private:
    static bool istAuswahlfeld(const QString &feld)
    {
        for (const QString &name : { u"Konto"_s, u"Kategorie"_s, u"Unterkategorie"_s })
            if (feld.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    kalvero::db::DatasetModel &m_model;
    kalvero::db::Connection *m_db;
};

} // namespace

// The datasets belong to the dialog through unique_ptr, while the widgets get their Qt parents
// when aufbauen puts them into layouts. The queries are only prepared here; their date parameters
// are set by KalkKassenbuch, which therefore has to run before the list is used.
TKassenbuch::TKassenbuch(QWidget *parent)
    : QDialog(parent)
    , m_liste(std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1))
    , m_vortrag(std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1))
    , m_gitter(new QTableView)
    , m_leiste(new TDatensatzleiste({ D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Einfuegen,
          D::Loeschen, D::Bearbeiten, D::Uebernehmen, D::Abbrechen }))
    , m_von(new QDateEdit)
    , m_bis(new QDateEdit)
    , m_vortragDatum(new QLineEdit)
    , m_vortragSaldo(new QLineEdit)
    , m_wege(programmExportwege(this))
{
    setObjectName(u"Kassenbuch"_s);
    setWindowTitle(u"Kassenbuch"_s);
    setLocale(QLocale(QLocale::German, QLocale::Germany));

    m_liste->setObjectName(u"tablekassenbuch"_s);
    m_liste->setSql(kassenbuchZeitraumSql());
    m_liste->setUpdateTable(u"Kassenbuch"_s);
    // The hooks apply the cash-book rules wherever a voucher is entered or changed, in the grid or
    // through the button bar. Defaults are filled in on a new row, the check before saving may
    // stop it by an exception, and both saving and deleting lead to nachSpeichern because either
    // one shifts later balances.
    m_liste->onNewRecord = [](kalvero::db::Dataset &beleg) { kassenbelegVorbelegen(beleg); };
    m_liste->beforePost = [](kalvero::db::Dataset &beleg) { kassenbelegVorDemSpeichern(beleg); };
    m_liste->afterPost = [this](kalvero::db::Dataset &) { nachSpeichern(); };
    m_liste->afterDelete = [this](kalvero::db::Dataset &) { nachSpeichern(); };
    m_vortrag->setObjectName(u"tablesaldovortrag"_s);
    m_vortrag->setSql(saldovortragSql());

    const QDate heute = kalvero::Clock::today();
    // The period starts as the whole current month; daysInMonth gives the right last day, 28 or 29
    // in February.
    m_von->setDate(QDate(heute.year(), heute.month(), 1));
    m_bis->setDate(QDate(heute.year(), heute.month(), heute.daysInMonth()));
    aufbauen();
    if (GF)
        GF->translation(this);
}

TKassenbuch::~TKassenbuch() = default;

void TKassenbuch::aufbauen()
{
    auto *model = new kalvero::db::DatasetModel(m_liste.get(), this);
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *model, true);
    // A view does not take ownership of its delegate, so the dialog is given as its parent.
    m_gitter->setItemDelegate(new KassenbuchZellen(*model, DM2->ADOConnection1.get(), this));
    m_leiste->setDataset(m_liste.get());
    gitterSpalten(*m_gitter,
        { u"Belegnummer"_s, u"Beleg"_s, u"Datum"_s, u"Konto"_s, u"Kategorie"_s, u"Unterkategorie"_s,
            u"Betrag"_s, u"Saldo"_s });
    // The voucher number is given by the database; the cursor moves on to the voucher text.
    connect(m_gitter->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this, model](const QModelIndex &aktuell) {
            if (kassenfeldname(*model, aktuell.column()).compare(u"Belegnummer"_s, Qt::CaseInsensitive) != 0)
                return;
            const int beleg = model->columnOf(u"Beleg"_s);
            if (beleg >= 0)
                m_gitter->setCurrentIndex(aktuell.siblingAtColumn(beleg));
        });

    auto *berichte = new QToolBar;
    // The report buttons differ only in the TGF method they hand to bericht, so a further output
    // needs one more button and no new preparation.
    const auto knopf = [berichte](const QString &text, const QString &hinweis) {
        QAction *aktion = berichte->addAction(text);
        aktion->setToolTip(hinweis);
        return aktion;
    };
    connect(knopf(u"PDF"_s, u"Bericht in PDF exportieren"_s), &QAction::triggered, this,
        [this] { bericht(&TGF::BerichtsExport); });
    connect(knopf(u"Drucken"_s, u"Bericht drucken"_s), &QAction::triggered, this,
        [this] { bericht(&TGF::BerichtsDruck); });
    connect(knopf(u"Vorschau"_s, u"Berichtsvorschau öffnen"_s), &QAction::triggered, this,
        [this] { bericht(&TGF::BerichtsVorschau); });
    connect(knopf(u"Layout"_s, u"Berichtslayout im FastReport anpassen"_s), &QAction::triggered, this,
        [this] { bericht(&TGF::BerichtsBearbeitung); });
    connect(knopf(u"Excel"_s, u"Excel-Export"_s), &QAction::triggered, this,
        [this] { wwgridexcelexport(*m_gitter, u"Kassenbuch.xls"_s, m_wege); });
    connect(knopf(u"Filter"_s, u"Filterdialog einschalten"_s), &QAction::triggered, this, [this] {
        // The dialog filters m_liste itself, so the grid shows the result directly. The fields
        // offered are the columns visible at that moment.
        TFilterdialog(*m_liste, exportfelder(*m_gitter), this).exec();
    });

    auto *zeitraum = new QHBoxLayout;
    for (QDateEdit *datum : { m_von, m_bis }) {
        datum->setCalendarPopup(true);
        datum->setDisplayFormat(u"dd.MM.yyyy"_s);
        // One change of date can reach KalkKassenbuch more than once, for instance by a click in
        // the calendar and again on leaving the field. That costs a reload but changes no data.
        connect(datum, &QDateEdit::editingFinished, this, &TKassenbuch::KalkKassenbuch);
        // A day picked in the calendar pop-up counts at once, not only when the field is left.
        connect(datum->calendarWidget(), &QCalendarWidget::clicked, this, &TKassenbuch::KalkKassenbuch);
        connect(datum->calendarWidget(), &QCalendarWidget::activated, this, &TKassenbuch::KalkKassenbuch);
    }
    m_von->setObjectName(u"datumvon"_s);
    m_bis->setObjectName(u"datumbis"_s);
    zeitraum->addWidget(new QLabel(u"Datum von"_s));
    zeitraum->addWidget(m_von);
    zeitraum->addWidget(new QLabel(u"Datum bis"_s));
    zeitraum->addWidget(m_bis);
    zeitraum->addSpacing(20);
    zeitraum->addWidget(new QLabel(u"Saldovortrag"_s));
    for (QLineEdit *feld : { m_vortragDatum, m_vortragSaldo }) {
        feld->setReadOnly(true);
        zeitraum->addWidget(feld);
    }
    m_vortragDatum->setObjectName(u"vortragDatum"_s);
    m_vortragSaldo->setObjectName(u"vortragSaldo"_s);
    zeitraum->addStretch();

    // This call sets up the dialog's layout and must come before the cast below, which relies on
    // it being a QVBoxLayout. The report bar and the period are then put above what it arranged.
    auto *schliessen = listenfensterAnordnen(*this, m_leiste, m_gitter, u"Kassenbuch.htm"_s);
    schliessen->setToolTip(u"Fenster schließen"_s);
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    layout->insertWidget(0, berichte);
    layout->insertLayout(1, zeitraum);
    resize(900, 560);
}

void TKassenbuch::setZeitraum(const QDate &von, const QDate &bis)
{
    m_von->setDate(von);
    m_bis->setDate(bis);
    // Setting a date from code does not emit editingFinished, so the reload has to be called here.
    KalkKassenbuch();
}

void TKassenbuch::KalkKassenbuch()
{
    const QDate von = m_von->date();
    m_liste->setParam(u"von"_s, QDateTime(von, QTime(0, 0)));
    // The upper bound is midnight after the last day. With the 31st chosen it is the 1st at 0:00,
    // so a voucher of the 31st at 15:30 still lies before it.
    m_liste->setParam(u"bisAusschliesslich"_s, QDateTime(m_bis->date().addDays(1), QTime(0, 0)));
    // The balance brought forward gets the same start as the list, so the two meet without a gap
    // or an overlap.
    m_vortrag->setParam(u"von"_s, QDateTime(von, QTime(0, 0)));
    try {
        // The first call opens the datasets; later ones read them again with the new parameters.
        if (m_liste->active())
            m_liste->requery();
        else
            m_liste->open();
        // The newest rows are what the user works on, so the cursor goes to the end after each
        // reload, also after saving.
        m_liste->last();
        if (m_vortrag->active())
            m_vortrag->requery();
        else
            m_vortrag->open();
    } catch (const kalvero::db::DbError &fehler) {
        // The fields for the balance brought forward keep their former text when reading fails.
        meldungen().error(fehler.message());
        return;
    }
    // With nothing to bring forward both fields are emptied, so no balance of an earlier period
    // stays visible. The amount is written the German way whatever the system's settings: 1234.5
    // becomes "1.234,50 €".
    const bool mitVortrag = !m_vortrag->isEmpty();
    m_vortragDatum->setText(
        mitVortrag ? m_vortrag->value(u"Datum"_s).toDateTime().date().toString(u"dd.MM.yyyy"_s) : QString());
    m_vortragSaldo->setText(mitVortrag
            ? QLocale(QLocale::German).toString(m_vortrag->value(u"Saldo"_s).toDouble(), 'f', 2) + u" €"_s
            : QString());
}

QString TKassenbuch::saldovortragDatum() const
{
    // Returns the text as shown, empty if there is nothing to bring forward.
    return m_vortragDatum->text();
}

QString TKassenbuch::saldovortragSaldo() const
{
    return m_vortragSaldo->text();
}

void TKassenbuch::nachSpeichern()
{
    // Recomputing comes first; the reload would otherwise show balances from before the change. It
    // works on the connection and not through m_liste, so the hooks are not fired again.
    kassenbuchberechnen(*DM2->ADOConnection1);
    KalkKassenbuch();
}

bool TKassenbuch::berichtVorbereiten()
{
    // Without GF there is no report context to fill, and bericht then stops before it uses GF.
    if (!GF)
        return false;
    return TDatensatzleiste::ausfuehren([&] {
        // Balances are recomputed before output as well, so a report does not depend on the last
        // change having come from this window.
        kassenbuchberechnen(*DM2->ADOConnection1);
        KalkKassenbuch();
        Berichtskontext &kontext = GF->berichte().kontext;
        kontext.berichtsname = berichtsnamen::kassenbuch;
        kontext.setBerichtsdaten(1, DM2->tablesysdat);
        // The context is given the dialog's own datasets, not copies, so they have to stay open
        // while the report runs. The slot numbers are fixed places the report refers to, so a
        // change here has to be matched in its layout.
        kontext.setBerichtsdaten(2, m_liste.get());
        kontext.setBerichtsdaten(3, m_vortrag.get());
        kontext.setBerichtsvariable(1, m_von->date().toString(u"dd.MM.yyyy"_s));
        kontext.setBerichtsvariable(2, m_bis->date().toString(u"dd.MM.yyyy"_s));
    });
}

void TKassenbuch::bericht(void (TGF::*verb)())
{
    if (!berichtVorbereiten())
        return;
    // The method runs from a button's signal, and an exception must not escape into Qt's event
    // loop; it is shown as a message instead.
    try {
        (GF->*verb)();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TKassenbuch::showEvent(QShowEvent *ereignis)
{
    // Loads on the first showing only; showing the dialog again keeps the period and the rows. The
    // flag is set before loading, so a failed attempt is not repeated at the next showing.
    if (!m_geladen) {
        m_geladen = true;
        KalkKassenbuch();
    }
    QDialog::showEvent(ereignis);
}

void TKassenbuch::done(int ergebnis)
{
    // Closing never stops at a voucher that cannot be saved: the dialog closes as it was asked.
    try {
        // Accepting, rejecting and closing the window all arrive at done, which makes it the one
        // place to store a pending voucher. A successful save still runs the afterPost hook, so
        // the list must not be closed before this.
        if (m_liste->active())
            m_liste->post();
    } catch (const std::exception &) { }
    m_liste->close();
    QDialog::done(ergebnis);
}
