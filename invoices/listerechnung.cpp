/*
 * Shows the invoices of a period in an editable grid, optionally narrowed to a customer pattern,
 * and hands the same rows to the reports. The head fields hold the criteria, and neuLaden turns
 * them into statement, parameters and sort order whenever the list is fetched. The grouping field
 * is shared state: while it is set it replaces the report's sort order, and the cell delegate
 * reads it to tint and blank cells. Searches and the opening of an invoice run through function
 * members set in the constructor, and edits in the grid pass the dataset's hooks before they are
 * saved.
 */
#include "invoices/listerechnung.h"

#include "contacts/ergebnisschnellsuche.h"
#include "core/common/gf.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtskontext.h"
#include "core/report/berichtsnamen.h"
#include "invoices/filterdialog.h"
#include "invoices/rechnung.h"
#include "invoices/rechnungsregeln.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;
using kalvero::db::Dataset;

namespace rechnungsliste {

// The caller has to bind :kunde exactly when mitKunde is true, since the placeholder exists only
// then. The end of the period is exclusive because Datum can carry a time of day.
QString listenSql(bool mitKunde)
{
    QString sql = u"SELECT * FROM Rechnung WHERE Datum >= :von AND Datum < :bisAusschliesslich"_s;
    // The inner cast drops the fraction before the number becomes text, so a customer number held
    // as 1234.0 is compared as "1234" and matches both "1234" and "12%".
    if (mitKunde)
        sql += u" AND CAST(CAST(Kundennummer AS BIGINT) AS VARCHAR(20)) LIKE :kunde"_s;
    return sql;
}

// Turns the customer field into a LIKE pattern: " 12* " becomes "12%", while an empty field, "*"
// and "%" give no pattern at all. Leaving the condition out is more than a shortcut, as LIKE is
// not true for a null Kundennummer and "%" would hide those invoices.
std::optional<QString> kundenmuster(const QString &feld)
{
    QString muster = feld.trimmed();
    muster.replace(u'*', u'%');
    if (muster.isEmpty() || muster == u"%"_s)
        return std::nullopt;
    return muster;
}

// The two named reports need their rows ordered by customer or by Umsatzsteuerausweis first, so
// that rows of one group lie together. Any other name, an empty one included, gets the newest
// invoices first.
QString sortierung(const QString &berichtsname)
{
    if (berichtsname.compare(u"RechnungslisteNachKunden"_s, Qt::CaseInsensitive) == 0)
        return u"Kundennummer, Jahr, Nummerkomplett"_s;
    if (berichtsname.compare(u"RechnungslisteUSTSummen"_s, Qt::CaseInsensitive) == 0)
        return u"Umsatzsteuerausweis, Jahr, Nummerkomplett"_s;
    return u"Jahr DESC, Nummerkomplett DESC"_s;
}

QPixmap statusbild(int status)
{
    static const QList<QColor> farben { QColor(0x90, 0x90, 0x90), QColor(0x1E, 0x64, 0xC8),
        QColor(0xF0, 0x9A, 0x1E), QColor(0x2E, 0xA0, 0x3C) };
    QPixmap bild(14, 14);
    bild.fill(Qt::transparent);
    // An unknown status, or a null one read as 0, yields a fully transparent picture of the same
    // size. The check also guards the index status - 1 into the four colours.
    if (status < 1 || status > 4)
        return bild;
    QPainter maler(&bild);
    maler.setRenderHint(QPainter::Antialiasing);
    maler.setPen(Qt::NoPen);
    maler.setBrush(farben.at(status - 1));
    // Partly paid shows half a disc, fully paid a whole one: the pictures differ in shape too.
    if (status == 3) {
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: starting
        // at 90 degrees and spanning 180 fills the left half. The outline drawn afterwards
        // completes the circle.
        maler.drawPie(QRectF(1, 1, 12, 12), 90 * 16, 180 * 16);
        maler.setPen(QPen(farben.at(2), 1.5));
        maler.setBrush(Qt::NoBrush);
        maler.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    } else if (status == 1) {
        maler.drawRect(QRectF(2, 2, 10, 10));
    } else {
        maler.drawEllipse(QRectF(1, 1, 12, 12));
    }
    return bild;
}

} // namespace rechnungsliste

namespace {

// The order here is the order of the grid's columns. gruppierungAufheben walks the same list to
// put the columns back, so a field added or moved here changes both.
const QStringList listenspalten { u"Status"_s, u"Nummerkomplett"_s, u"Datum"_s, u"Kundennummer"_s,
    u"Nachname"_s, u"Vorname"_s, u"Auftragsbezeichnung"_s, u"Nettosumme"_s, u"Mehrwertsteuer"_s,
    u"Bruttosumme"_s, u"Zahlungsbetrag"_s, u"Zahlungsdatum"_s, u"Restbetrag"_s, u"ZahlungsbedingungText"_s,
    u"Transportbedingung"_s, u"AuftragnummerKunde"_s, u"BestelldatumKunde"_s, u"Versanddatum"_s, u"Jahr"_s,
    u"Kalenderwoche"_s, u"Skonto"_s, u"Kürzung"_s, u"Mahnung1Datum"_s, u"Mahnung2Datum"_s, u"Mahnung3Datum"_s,
    u"Schreibzeichen"_s, u"Unterzeichner"_s, u"USTID"_s, u"Umsatzsteuerausweis"_s, u"gebucht"_s,
    u"ZEgebucht"_s, u"Lieferdatum"_s, u"GSRENrn"_s, u"SammelRENummer"_s, u"SammelREDatum"_s,
    u"Wareneinsatz"_s, u"Fälligkeit"_s, u"TageZiel"_s, u"ReferenzAngebot"_s, u"ReferenzAuftragbest"_s,
    u"ReferenzLieferschein"_s };

const QColor gruppenfarbe(0xFF, 0xDF, 0xDF);

// The status as a picture, and the grouped column's cells: tinted, the value only where a new
// group begins.
class Listenzellen : public QStyledItemDelegate
{
public:
    // The grouping field is taken by reference and must be a member that lives as long as cells
    // are painted; a temporary passed here would dangle.
    Listenzellen(const QString &gruppenfeld, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_gruppenfeld(gruppenfeld)
    { }

protected:
    // The base class fills the option from the model first, and the special cases then overwrite
    // parts of it. Only the painted option changes, so the model's values stay whole for sorting,
    // editing and grouping.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The cell is recognised by its field name, which keeps working whatever position the
        // column has in the query or the grid.
        const QString feld = index.data(kalvero::db::DatasetModel::FieldNameRole).toString();
        if (feld.compare(u"Status"_s, Qt::CaseInsensitive) == 0) {
            option->text.clear();
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = QIcon(rechnungsliste::statusbild(index.data(Qt::EditRole).toInt()));
            option->decorationSize = QSize(14, 14);
            option->decorationAlignment = Qt::AlignCenter;
        }
        if (!m_gruppenfeld.isEmpty() && feld.compare(m_gruppenfeld, Qt::CaseInsensitive) == 0) {
            option->backgroundBrush = gruppenfarbe;
            // The tint is light whatever the palette, so the text is set to black to stay readable
            // under a dark theme as well.
            option->palette.setColor(QPalette::Text, Qt::black);
            // Comparing with the row above works only because the list is sorted by the grouping
            // field: 7, 7, 9, 9 is shown as 7, blank, 9, blank. Row 0 has no predecessor and keeps
            // its text.
            if (index.row() > 0
                && index.siblingAtRow(index.row() - 1).data(Qt::EditRole) == index.data(Qt::EditRole))
                option->text.clear();
        }
    }

private:
    // A reference rather than a copy, so setting or clearing the window's field reaches the
    // delegate at the next repaint without a further call.
    const QString &m_gruppenfeld;
};

QString deutschesDatum(const QDate &datum)
{
    return datum.toString(u"dd.MM.yyyy"_s);
}

} // namespace

// Sets up the dataset's hooks, the search functions, the grid and the head, in that order, and
// fills in default criteria. It does not load the list; neuLaden does that with whatever the head
// fields hold by then.
TListeRechnung::TListeRechnung(QWidget *parent)
    : TVertragslistenfenster(new kalvero::db::QueryDataset(DM2->ADOConnection1),
        { u"ListeRechnung"_s, u"ListeRechnung"_s, QString(), u"ListeRechnung.htm"_s,
            berichtsnamen::rechnungslisten(), QString(), u"ListeRechnung.xls"_s,
            { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Uebernehmen, D::Abbrechen }, true },
        parent)
    , m_von(new QDateEdit)
    , m_bis(new QDateEdit)
    , m_kundennummer(new QLineEdit)
    , m_kundenname(new QLineEdit)
    , m_aufheben(new QPushButton(u"aufheben"_s))
    , m_gruppentext(new QLabel)
{
    liste()->setObjectName(u"queryliste"_s);
    // The list comes from a free SELECT, so the table to write to and the key that identifies a
    // row have to be named for edits to be saved.
    liste()->setUpdateTable(u"Rechnung"_s);
    liste()->setKeyFields({ u"Nummerkomplett"_s });
    // Edits in the grid go through the invoice rules: a locked invoice stays as it is, and what
    // derives from the amounts and dates is computed again before the row is saved.
    liste()->beforeEdit = [](Dataset &rechnung) {
        if (gespeichertGesperrt(rechnung))
            kalvero::db::abort();
    };
    // The lock is tested ahead of the recalculation, because the latter writes to the row. The
    // payment term's target days are looked up at each save, so a term changed in the grid counts
    // at once.
    liste()->beforePost = [](Dataset &rechnung) {
        if (gespeichertGesperrt(rechnung))
            kalvero::db::abort();
        rechnungVorDemSpeichern(rechnung,
            tageZielDerZahlungsbedingung(*rechnung.connection(), rechnung.value(u"Zahlungsbedingung"_s)));
    };
    // Formats are set after each opening, when the fields exist. findField returning null just
    // skips a name the result does not have.
    liste()->afterOpen = [](Dataset &rechnung) {
        for (const QString &name : { u"Nettosumme"_s, u"Mehrwertsteuer"_s, u"Bruttosumme"_s,
                 u"Zahlungsbetrag"_s, u"Restbetrag"_s, u"Skonto"_s, u"Kürzung"_s, u"Wareneinsatz"_s })
            if (kalvero::db::Field *feld = rechnung.findField(name))
                feld->setDisplayFormat(u"#,##0.00"_s);
        // The invoice's days are days: a time of day stored with them is not shown.
        for (const QString &name :
            { u"Datum"_s, u"Versanddatum"_s, u"Zahlungsdatum"_s, u"Fälligkeit"_s, u"Lieferdatum"_s,
                u"Mahnung1Datum"_s, u"Mahnung2Datum"_s, u"Mahnung3Datum"_s, u"SammelREDatum"_s })
            if (kalvero::db::Field *feld = rechnung.findField(name))
                feld->setDisplayFormat(u"dd.MM.yyyy"_s);
    };
    // This function and the two below separate the window from the dialogs it uses. Their callers
    // test them for being empty, and an empty result means nothing was chosen.
    kundensuche = [](const QString &text) -> std::optional<std::pair<double, QString>> {
        const std::optional<double> referenz = kontaktImSchnellsuchfenster(text);
        if (!referenz)
            return std::nullopt;
        const QVariant name = DM2->ADOConnection1->scalar(
            u"SELECT Nachname FROM stamm WHERE Referenz = :r"_s, { { u"r"_s, *referenz } });
        return std::pair { *referenz, name.toString() };
    };
    rechnungssuche = [](const QString &text) -> std::optional<QString> {
        Dataset *treffer = schnellsucheTreffer(u"SucheRechnung"_s,
            { u"Nummerkomplett"_s, u"Nachname"_s, u"Auftragsbezeichnung"_s, u"AuftragnummerKunde"_s }, text);
        return treffer ? std::optional(treffer->value(u"Nummerkomplett"_s).toString()) : std::nullopt;
    };
    rechnungOeffnen = [this](const QString &nummer) { rechnungZeigen(nummer, parentWidget()); };

    gitter()->setItemDelegate(new Listenzellen(m_gruppenfeld, this));
    gitterSpalten(*gitter(), listenspalten);
    // A newly chosen report re-sorts the open list, but not while it is grouped, since another
    // order would scatter the groups. With the list closed nothing is lost, as neuLaden reads the
    // chosen report itself.
    connect(berichtsauswahl(), &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (m_gruppenfeld.isEmpty() && liste()->active())
            TDatensatzleiste::ausfuehren([&] { liste()->setSort(rechnungsliste::sortierung(name)); });
    });
    QAction *neu = leiste()->aktion(u"Neue Rechnung"_s);
    neu->setObjectName(u"btnNeueRechnung"_s);
    connect(neu, &QAction::triggered, this, &TListeRechnung::neueRechnung);
    QAction *filtern = leiste()->aktion(u"Liste filtern"_s);
    connect(filtern, &QAction::triggered, this, &TListeRechnung::listeFiltern);

    // The base class has to have built its layout by now, with a QVBoxLayout at the top. The head
    // goes in behind the first two entries.
    auto *spalte = qobject_cast<QVBoxLayout *>(layout());
    spalte->insertWidget(2, kopfBauen());
    // The default period runs from 1 January of the current year to today, so on 15 March it
    // covers 1 January to 15 March.
    setZeitraum(QDate(kalvero::Clock::today().year(), 1, 1), kalvero::Clock::today());
    m_kundennummer->setText(u"%"_s);
}

// Several of these widgets are created without a parent in the constructor's initialiser list;
// adding them to the grid layout gives them to the head widget, which then owns them. The result
// has no parent until the caller inserts it into the window.
QWidget *TListeRechnung::kopfBauen()
{
    auto *kopf = new QWidget;
    auto *raster = new QGridLayout(kopf);
    raster->setContentsMargins(0, 0, 0, 0);
    for (QDateEdit *datum : { m_von, m_bis }) {
        datum->setCalendarPopup(true);
        datum->setDisplayFormat(u"dd.MM.yyyy"_s);
    }
    m_von->setObjectName(u"datumvon"_s);
    m_bis->setObjectName(u"datumbis"_s);
    raster->addWidget(new QLabel(u"Datum von"_s), 0, 0);
    raster->addWidget(m_von, 0, 1);
    raster->addWidget(new QLabel(u"Datum bis"_s), 0, 2);
    raster->addWidget(m_bis, 0, 3);
    auto *abrufen = new QPushButton(u"Daten gemäß Einstellungen abrufen"_s);
    abrufen->setObjectName(u"btnAbrufen"_s);
    connect(abrufen, &QPushButton::clicked, this, &TListeRechnung::datenAbrufen);
    raster->addWidget(abrufen, 0, 4, 1, 2);

    raster->addWidget(new QLabel(u"Kunde Nummer/Name"_s), 1, 0);
    m_kundennummer->setObjectName(u"edtKundennummer"_s);
    m_kundenname->setObjectName(u"edtKundenname"_s);
    raster->addWidget(m_kundennummer, 1, 1);
    raster->addWidget(m_kundenname, 1, 2, 1, 2);
    // editingFinished comes with Return and also when the focus leaves, so without the modified
    // flag merely tabbing through would start a search. The flag is cleared even when nothing was
    // found, so that leaving the field does not ask again for the same text.
    for (QLineEdit *feld : { m_kundennummer, m_kundenname })
        connect(feld, &QLineEdit::editingFinished, this, [this, feld] {
            if (feld->isModified())
                kundeSuchen(feld);
            feld->setModified(false);
        });
    auto *alle = new QPushButton(u"alle Kunden"_s);
    alle->setObjectName(u"btnAlleKunden"_s);
    connect(alle, &QPushButton::clicked, this, &TListeRechnung::alleKunden);
    raster->addWidget(alle, 1, 4);

    auto *nummer = new QLineEdit;
    nummer->setObjectName(u"edtSucheNummer"_s);
    auto *auftrag = new QLineEdit;
    auftrag->setObjectName(u"edtSucheAuftrag"_s);
    raster->addWidget(new QLabel(u"Suche Rechnung Nr.: "_s), 2, 0);
    raster->addWidget(nummer, 2, 1);
    raster->addWidget(new QLabel(u"Suche Auftragsbezeichnung:"_s), 2, 2);
    raster->addWidget(auftrag, 2, 3);
    // returnPressed is used here rather than editingFinished, so leaving a field with text in it
    // opens nothing.
    for (QLineEdit *feld : { nummer, auftrag })
        connect(feld, &QLineEdit::returnPressed, this, [this, feld] { rechnungSuchen(feld->text()); });

    auto *gruppieren = new QPushButton(u"Gruppieren"_s);
    gruppieren->setObjectName(u"btnGruppieren"_s);
    gruppieren->setToolTip(u"Gruppieren: in Spalte klicken und Button Gruppieren anklicken."_s);
    connect(gruppieren, &QPushButton::clicked, this, &TListeRechnung::gruppieren);
    m_aufheben->setObjectName(u"btnAufheben"_s);
    m_aufheben->setVisible(false);
    connect(m_aufheben, &QPushButton::clicked, this, &TListeRechnung::gruppierungAufheben);
    m_gruppentext->setObjectName(u"labelGruppieren"_s);
    m_gruppentext->setText(gruppieren->toolTip());
    raster->addWidget(gruppieren, 2, 4);
    raster->addWidget(m_aufheben, 2, 5);
    raster->addWidget(m_gruppentext, 2, 6);

    auto *legende = new QHBoxLayout;
    legende->addWidget(new QLabel(u"Status:"_s));
    // The texts stand in the order of the status values 1 to 4, and the pictures come from the
    // function the grid uses, so legend and cells agree.
    const QStringList texte { u"in Bearbeitung"_s, u"verschickt"_s, u"teilbezahlt"_s, u"vollbezahlt"_s };
    for (int status = 1; status <= 4; ++status) {
        auto *bild = new QLabel;
        bild->setPixmap(rechnungsliste::statusbild(status));
        legende->addWidget(bild);
        legende->addWidget(new QLabel(texte.at(status - 1)));
    }
    legende->addStretch();
    raster->addLayout(legende, 3, 0, 1, 7);
    raster->setColumnStretch(6, 1);
    return kopf;
}

// Only sets the two date fields; a list already loaded keeps its rows until it is fetched again.
void TListeRechnung::setZeitraum(const QDate &von, const QDate &bis)
{
    m_von->setDate(von);
    m_bis->setDate(bis);
}

// Rebuilds the query from the head fields. One pattern decides both whether the customer condition
// is in the statement and whether its parameter is bound, so the two cannot disagree.
void TListeRechnung::neuLaden()
{
    const std::optional<QString> muster = rechnungsliste::kundenmuster(m_kundennummer->text());
    liste()->close();
    liste()->setSql(rechnungsliste::listenSql(muster.has_value()));
    // The previous statement may have had a :kunde that this one lacks, so the old parameters go
    // before new ones are set.
    liste()->clearParams();
    liste()->setParam(u"von"_s, QDateTime(m_von->date(), QTime(0, 0)));
    // The day after the last day at midnight is the exclusive bound: with "bis" 31 March, an
    // invoice stamped 31 March 17:30 is below 1 April 00:00 and stays in.
    liste()->setParam(u"bisAusschliesslich"_s, QDateTime(m_bis->date().addDays(1), QTime(0, 0)));
    if (muster)
        liste()->setParam(u"kunde"_s, *muster);
    // A grouping survives the reload because its field is used as the sort order again; the
    // delegate depends on that.
    liste()->setSort(m_gruppenfeld.isEmpty() ? rechnungsliste::sortierung(berichtsauswahl()->currentText())
                                             : m_gruppenfeld);
    liste()->open();
}

// Qt stacks override cursors, so each one set needs its own restore, whether or not the loading
// inside succeeded.
void TListeRechnung::datenAbrufen()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([this] { neuLaden(); });
    QApplication::restoreOverrideCursor();
}

// Fills both fields from one customer, so number and name belong together. setText also resets the
// modified flag, which keeps this from setting off another search, and the list itself waits for
// the next fetch.
void TListeRechnung::kundeGewaehlt(double referenz, const QString &nachname)
{
    m_kundennummer->setText(kalvero::db::formatKey(referenz));
    m_kundenname->setText(nachname);
}

void TListeRechnung::alleKunden()
{
    m_kundennummer->setText(u"%"_s);
    m_kundenname->clear();
    datenAbrufen();
}

// Serves both customer fields, so the text may be a number or a name. A blank or "%" stands for no
// particular customer and is not searched, and a search without a choice leaves the fields as
// typed.
void TListeRechnung::kundeSuchen(QLineEdit *feld)
{
    const QString text = feld->text().trimmed();
    if (text.isEmpty() || text == u"%"_s || !kundensuche)
        return;
    if (const auto kunde = kundensuche(text))
        kundeGewaehlt(kunde->first, kunde->second);
}

// A blank text, or a search or open function that is not set, ends this quietly, as does a search
// that returns no number.
void TListeRechnung::rechnungSuchen(const QString &text)
{
    if (text.trimmed().isEmpty() || !rechnungssuche || !rechnungOeffnen)
        return;
    if (const std::optional<QString> nummer = rechnungssuche(text.trimmed()))
        rechnungOeffnen(*nummer);
}

void TListeRechnung::kontaktZeigen()
{
    // The order of the tests matters: the list must be open before it is asked for rows, and there
    // must be a current row before it is saved. If saving fails the invoice is not opened, so the
    // invoice window does not show a state older than the grid.
    if (!liste()->active() || liste()->isEmpty() || !offeneZeileSpeichern(*liste()) || !rechnungOeffnen)
        return;
    rechnungOeffnen(liste()->value(u"Nummerkomplett"_s).toString());
}

// Groups by the column of the current cell. Sorting comes first, and if it fails the function
// leaves before the grouping field or the head changes, so the view never claims a grouping the
// rows do not have.
void TListeRechnung::gruppieren()
{
    const QModelIndex zelle = gitter()->currentIndex();
    if (!zelle.isValid())
        return;
    const QString feld = zelle.data(kalvero::db::DatasetModel::FieldNameRole).toString();
    if (feld.isEmpty() || !TDatensatzleiste::ausfuehren([&] { liste()->setSort(feld); }))
        return;
    m_gruppenfeld = feld;
    QHeaderView *kopf = gitter()->horizontalHeader();
    // moveSection expects visual positions while the cell gives the logical column, hence the
    // conversion: logical column 4 standing third from the left is moved from 2 to 0.
    kopf->moveSection(kopf->visualIndex(zelle.column()), 0);
    gitter()->setColumnWidth(zelle.column(), 20 * gitter()->fontMetrics().averageCharWidth());
    m_aufheben->setVisible(true);
    m_gruppentext->setText(u"Klicken Sie den Button \"Aufheben\", um die Gruppierung aufzuheben."_s);
    // The sort ran before the grouping field was set, so the cells are painted once more to get
    // the tint and blanks.
    gitter()->viewport()->update();
}

// Undoes gruppieren. The field is cleared first, so that the delegate and the report selection
// treat the list as ungrouped from here on.
void TListeRechnung::gruppierungAufheben()
{
    m_gruppenfeld.clear();
    m_aufheben->setVisible(false);
    m_gruppentext->setText(u"Gruppieren: in Spalte klicken und Button Gruppieren anklicken."_s);
    gitterSpalten(*gitter(), listenspalten);
    QHeaderView *kopf = gitter()->horizontalHeader();
    // Works from left to right, so positions before i are already settled. From Datum, Status,
    // Nummerkomplett the first step moves Status to 0 and the second Nummerkomplett to 1, which
    // leaves Datum at 2. A field without a column gives a negative index and is skipped.
    for (int i = 0; i < listenspalten.size(); ++i) {
        const int spalte
            = qobject_cast<kalvero::db::DatasetModel *>(gitter()->model())->columnOf(listenspalten.at(i));
        if (spalte >= 0)
            kopf->moveSection(kopf->visualIndex(spalte), i);
    }
    TDatensatzleiste::ausfuehren(
        [this] { liste()->setSort(rechnungsliste::sortierung(berichtsauswahl()->currentText())); });
    gitter()->viewport()->update();
}

void TListeRechnung::listeFiltern()
{
    // The dialog works directly on the list's dataset and is offered the grid's export fields. It
    // is a temporary that exec keeps alive until it is closed.
    TFilterdialog(*liste(), exportfelder(*gitter()), this).exec();
}

// An invoice window that is already open is brought forward and reused; otherwise one is opened,
// and a null result ends the function without a new invoice.
void TListeRechnung::neueRechnung()
{
    TRechnung *fenster = Rechnung;
    if (fenster) {
        nachVorne(*fenster);
    } else {
        fenster = rechnungsfensterOeffnen(parentWidget());
        if (!fenster)
            return;
    }
    // A window on an empty table has its new invoice already.
    if (DM2->tableRechnung->state() != kalvero::db::DatasetState::Insert)
        fenster->speedbutton1Click();
}

bool TListeRechnung::berichtVorbereiten()
{
    // The row being edited is saved first so the report prints what the grid shows. On false the
    // report context is untouched, as both tests come before its first assignment.
    if (!GF || !offeneZeileSpeichern(*liste()))
        return false;
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = berichtsauswahl()->currentText();
    berichtsdatenSetzen(kontext);
    return true;
}

// Datasets go to numbered slots, so their numbers are part of the contract with the report
// layouts.
void TListeRechnung::berichtsdatenSetzen(Berichtskontext &kontext)
{
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    kontext.setBerichtsdaten(2, liste());
    // The context is shared with other reports, so unused slots are cleared; otherwise a dataset
    // bound for an earlier report would still be attached.
    for (int slot = 3; slot <= 10; ++slot)
        kontext.setBerichtsdaten(slot, nullptr);
    kontext.setBerichtsvariable(1, deutschesDatum(m_von->date()));
    kontext.setBerichtsvariable(2, deutschesDatum(m_bis->date()));
}
