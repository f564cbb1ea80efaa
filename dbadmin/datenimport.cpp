/*
 * Offers two ways of bringing contacts into the contact table: a spreadsheet or text file whose
 * columns the user assigns to targets, and a vCard or CSV file from Outlook. On the file page,
 * dateiLaden fills the grid model and Button2Click derives the row range from it;
 * btnimportstartenClick then gathers store, assignment, range and matching rule into one order for
 * kontakteImportieren and paints the returned marks. The Outlook page reads, imports and marks in
 * a single call of outlookImport. The file grid and its row range share one numbering, in which
 * the file's first line is 2, while the Outlook grid counts entries from 0 inside and from 1 on
 * screen. Exceptions are caught in the handlers and shown as messages.
 */
#include "dbadmin/datenimport.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/importziele.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace datenimportintern {

const QColor importGelb(255, 255, 0);
const QColor importRot(255, 0, 0);
const QColor importGruen(0, 128, 0);
const QColor importHimmelblau(166, 202, 240);

// Offen yields an invalid QColor, which data() turns into "no background". The switch has no
// default branch, so a compiler that checks enum switches can point out a marker added later
// without a colour.
QColor markenfarbe(Importmarke marke)
{
    switch (marke) {
    case Importmarke::KeinImport:
        return importRot;
    case Importmarke::Importiert:
        return importGruen;
    case Importmarke::Aktualisiert:
        return importHimmelblau;
    case Importmarke::Offen:
        break;
    }
    return {};
}

// The drop-down of the assignment row: the targets only, no free text.
class Zuweisungsauswahl : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Row 0 is the assignment row; for other rows the base class picks the editor, though
        // flags() makes none of them editable.
        if (index.row() != 0)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *auswahl = new QComboBox(parent);
        auswahl->addItems(importzielTexte());
        auswahl->setMaxVisibleItems(25);
        return auswahl;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // A cell text that is not among the targets gives findText -1; qMax turns that into entry
        // 0, so the box opens with a valid choice instead of a blank one.
        if (auto *auswahl = qobject_cast<QComboBox *>(editor))
            auswahl->setCurrentIndex(qMax(0, auswahl->findText(index.data().toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *auswahl = qobject_cast<QComboBox *>(editor))
            model->setData(index, auswahl->currentText());
    }
};

// The label has no parent yet; the layout it is added to hands it to the page. The style sheet
// takes the colour as hex text, so importHimmelblau (166, 202, 240) becomes "#a6caf0".
QLabel *importLegende(const QString &text, const QColor &farbe)
{
    auto *label = new QLabel(text);
    label->setAutoFillBackground(true);
    label->setStyleSheet(u"background-color: %1; padding: 2px 6px;"_s.arg(farbe.name()));
    return label;
}

// Start folder of both file dialogs and also the prefix of the Outlook key file. That name is
// appended without a separator, so the path has to end with one.
QString importOrdner()
{
    return pw().programmpfad;
}

void importFehlerZeigen(const std::exception &fehler)
{
    meldungen().error(kalvero::db::userMessage(fehler));
}

} // namespace datenimportintern

using namespace datenimportintern;

// ---- Grid model ------------------------------------------------------------------------------

void Importgittermodell::setZeilen(std::unique_ptr<kalvero::SheetRowStore> zeilen)
{
    // The store, the column count and the assignment change together between begin and end of the
    // reset, so that no view reads a new store with old dimensions. Without a store there are 0
    // columns and rowCount reports no rows at all.
    beginResetModel();
    m_zeilen = std::move(zeilen);
    m_spalten = m_zeilen ? m_zeilen->columnCount() : 0;
    // A new file starts with no column assigned; assignments and marks of the previous file would
    // point at unrelated columns and rows.
    m_zuweisung = QStringList(m_spalten, keinImportziel());
    m_beschriftung = u"Feldzuweisung"_s;
    m_marken.clear();
    endResetModel();
}

// The layout that feldzuweisungSpeichern writes and setZuweisungszeile takes back: the label
// first, so file column n (from 0) sits at element n + 1.
QStringList Importgittermodell::zuweisungszeile() const
{
    return QStringList { m_beschriftung } + m_zuweisung;
}

void Importgittermodell::setZuweisungszeile(const QStringList &zeile)
{
    m_beschriftung = zeile.value(0);
    // The number of columns in the grid decides, not the length of the line: with 4 columns and a
    // line of label plus 2 assignments, the last two columns become "no target", and surplus
    // elements are ignored.
    for (int spalte = 0; spalte < m_spalten; ++spalte)
        m_zuweisung[spalte] = zeile.value(spalte + 1, keinImportziel());
    // The label is shown as the vertical header of row 0, not as a cell, so it needs its own
    // signal beside dataChanged.
    emit headerDataChanged(Qt::Vertical, 0, 0);
    if (m_spalten > 0)
        emit dataChanged(index(0, 0), index(0, m_spalten - 1));
}

// The keys are the numbers of the row headers, not model rows: the file's first line is model row
// 1 and has key 2. The marks replace the earlier ones completely.
void Importgittermodell::setMarken(const QHash<int, Importmarke> &marken, int spalte)
{
    m_marken = marken;
    m_markenspalte = spalte;
    // Model rows 1 to zeilenzahl() are the file's rows. The whole width is repainted because the
    // marked column may differ from the one of the last run. An empty grid has no valid index to
    // report.
    if (zeilenzahl() > 0 && m_spalten > 0)
        emit dataChanged(index(1, 0), index(zeilenzahl(), m_spalten - 1), { Qt::BackgroundRole });
}

int Importgittermodell::rowCount(const QModelIndex &parent) const
{
    // The additional row is the assignment row. It appears only when there are columns, as it
    // would have no cells otherwise.
    return parent.isValid() || m_spalten == 0 ? 0 : zeilenzahl() + 1;
}

int Importgittermodell::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_spalten;
}

QVariant Importgittermodell::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.row() == 0) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_zuweisung.value(index.column());
        if (role == Qt::BackgroundRole)
            return importGelb;
        return {};
    }
    if (role == Qt::DisplayRole) {
        // Painting must not throw: a row that cannot be read back from the temporary file
        // shows empty.
        try {
            // Model row 1 is store row 0, since the assignment row comes first. The row is fetched
            // from the store at each call, so the model holds no copy of the file.
            return m_zeilen->row(index.row() - 1).value(index.column());
        } catch (const kalvero::SheetError &) {
            return {};
        }
    }
    if (role == Qt::BackgroundRole && index.column() == m_markenspalte) {
        // Model row to header number: model row 4 is "Zeile 5" and looks up key 5. Rows without a
        // mark count as Offen and keep the normal background.
        const QColor farbe = markenfarbe(m_marken.value(index.row() + 1, Importmarke::Offen));
        return farbe.isValid() ? QVariant(farbe) : QVariant();
    }
    return {};
}

bool Importgittermodell::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the assignment row can be written, and only with one of the known targets. Any other
    // text is refused with false and the old assignment stays, whichever way the text got here.
    if (!index.isValid() || index.row() != 0 || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    if (!importzielTexte().contains(text))
        return false;
    m_zuweisung[index.column()] = text;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags Importgittermodell::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.row() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant Importgittermodell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return u"Feld %1"_s.arg(section + 1);
    // Model row 1 reads "Zeile 2". The row range, the keys of the marks and the row number in
    // error messages all use this number, so a change here must be made in those places too.
    return section == 0 ? m_beschriftung : u"Zeile %1"_s.arg(section + 1);
}

// ---- Window ----------------------------------------------------------------------------------

TDatenimport::TDatenimport(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_tabelle(new QTableView)
    , m_felder(new QLabel)
    , m_zeilen(new QLabel)
    , m_von(new QComboBox)
    , m_bis(new QComboBox)
    , m_abgleich(new QButtonGroup(this))
{
    setObjectName(u"Datenimport"_s);
    setWindowTitle(u"Datenimport"_s);
    // Both dialogs are replaceable functions that return an empty string when cancelled; the click
    // handlers rely on that to stop without a message.
    dateiOeffnen = [this](const QString &filter, const QString &endung) {
        QFileDialog dialog(this, QString(), importOrdner(), filter);
        dialog.setDefaultSuffix(endung);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dateiSpeichern = [this](const QString &filter, const QString &endung) {
        QFileDialog dialog(this, QString(), importOrdner(), filter);
        dialog.setDefaultSuffix(endung);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    auto *layout = new QVBoxLayout(this);
    auto *leiste = new QToolBar;
    QAction *hilfe = leiste->addAction(u"Hilfe"_s);
    connect(hilfe, &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"datenimport.htm"_s);
    });
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    layout->addWidget(leiste);
    auto *seiten = new QTabWidget;
    seiten->addTab(dateiseite(), u"Import aus Datei"_s);
    seiten->addTab(outlookseite(), u"Import aus Outlook"_s);
    layout->addWidget(seiten, 1);
    resize(1400, 850);
    // Called last, so that the window handed over already contains both pages.
    if (GF)
        GF->translation(this);
}

TDatenimport::~TDatenimport() = default;

QWidget *TDatenimport::dateiseite()
{
    auto *seite = new QWidget;
    auto *layout = new QVBoxLayout(seite);
    auto *knoepfe = new QHBoxLayout;
    const auto knopf = [&](const QString &name, const QString &text, void (TDatenimport::*handler)()) {
        auto *button = new QPushButton(text);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, handler);
        knoepfe->addWidget(button);
    };
    knopf(u"btnimportdatei"_s, u"Datei auswählen und öffnen..."_s, &TDatenimport::btnimportdateiClick);
    knopf(u"btnfeldzuweisung1"_s, u"Einstellung von Feldzuweisung laden"_s,
        &TDatenimport::btnfeldzuweisung1Click);
    knopf(u"btnfeldzuweisung2"_s, u"Einstellung Feldzuweisung speichern"_s,
        &TDatenimport::btnfeldzuweisung2Click);
    knopf(u"btnimportstarten"_s, u"Import starten..."_s, &TDatenimport::btnimportstartenClick);
    knoepfe->addStretch();
    layout->addLayout(knoepfe);

    auto *einstellungen = new QHBoxLayout;
    auto *bereich = new QGridLayout;
    m_von->setObjectName(u"combozeilevon"_s);
    m_bis->setObjectName(u"combozeilebis"_s);
    for (QComboBox *auswahl : { m_von, m_bis }) {
        auswahl->setEditable(true);
        auswahl->setMinimumWidth(110);
        // The width is not measured over every row number of a long file.
        auswahl->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        auswahl->setMinimumContentsLength(8);
        // Both boxes use the same member model, so one setLetzteZeile call renews both lists. The
        // boxes do not own it.
        auswahl->setModel(&m_zeilennummern);
    }
    bereich->addWidget(new QLabel(u"von dieser Datenzeile"_s), 0, 0);
    bereich->addWidget(m_von, 0, 1);
    bereich->addWidget(new QLabel(u"bis zu dieser Datenzeile"_s), 1, 0);
    bereich->addWidget(m_bis, 1, 1);
    bereich->addWidget(m_felder, 2, 0, 1, 2);
    bereich->addWidget(m_zeilen, 3, 0, 1, 2);
    einstellungen->addLayout(bereich);

    auto *abgleich = new QGroupBox(u"Datenabgleich anhand von Feld"_s);
    abgleich->setObjectName(u"awIndexfeld"_s);
    auto *abgleichLayout = new QVBoxLayout(abgleich);
    const QStringList regeln { u"Referenz (Prim.Schlüssel=eindeutig)"_s, u"Kundennummer *"_s,
        u"kein Abgleich (alle importieren)"_s };
    // The button id is the position in the list, and btnimportstartenClick casts it to Abgleich.
    // The order of the texts must therefore match the values of that enum; setAbgleich uses the
    // same ids.
    for (int i = 0; i < regeln.size(); ++i) {
        auto *wahl = new QRadioButton(regeln.at(i));
        m_abgleich->addButton(wahl, i);
        abgleichLayout->addWidget(wahl);
    }
    m_abgleich->button(0)->setChecked(true);
    auto *hinweis = new QLabel(u"*) ohne Berücksichtigung von mehrfach vorkommenden / identischen Kd.Nrn."_s);
    hinweis->setWordWrap(true);
    abgleichLayout->addWidget(hinweis);
    einstellungen->addWidget(abgleich);

    auto *farben = new QVBoxLayout;
    farben->addWidget(importLegende(u"kein Import"_s, importRot));
    farben->addWidget(importLegende(u"importiert"_s, importGruen));
    farben->addWidget(importLegende(u"aktualisiert"_s, importHimmelblau));
    farben->addStretch();
    einstellungen->addLayout(farben);
    einstellungen->addStretch();
    layout->addLayout(einstellungen);

    m_tabelle->setObjectName(u"AdvStringGrid1"_s);
    m_tabelle->setModel(&m_modell);
    // The view does not take ownership of a delegate, so the table is also given as its parent to
    // have it deleted.
    m_tabelle->setItemDelegate(new Zuweisungsauswahl(m_tabelle));
    // With all triggers a single click opens the drop-down of the assignment row. The file's rows
    // stay read-only nevertheless, because flags() marks only row 0 as editable.
    m_tabelle->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_tabelle->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tabelle->verticalHeader()->setMinimumWidth(100);
    m_tabelle->horizontalHeader()->setDefaultSectionSize(130);
    layout->addWidget(m_tabelle, 1);
    // Sets the labels and the range for the still empty grid, so that the page shows defined
    // values before a file is loaded.
    Button2Click();
    return seite;
}

QWidget *TDatenimport::outlookseite()
{
    auto *seite = new QWidget;
    auto *layout = new QVBoxLayout(seite);
    auto *zeile = new QHBoxLayout;
    m_aktualisieren = new QCheckBox(u"auch geänderte Kontaktdaten aktualisieren"_s);
    m_aktualisieren->setObjectName(u"wwCheckBox5"_s);
    auto *laden = new QPushButton(u"Kontakte aus Outlook importieren "_s);
    laden->setObjectName(u"btnKontakteausOutlookladen"_s);
    laden->setToolTip(u"Visitenkarten (.vcf) oder den CSV-Export von Outlook einlesen und übernehmen"_s);
    connect(laden, &QPushButton::clicked, this, &TDatenimport::btnKontakteausOutlookladenClick);
    zeile->addWidget(m_aktualisieren);
    zeile->addWidget(laden);
    zeile->addStretch();
    zeile->addWidget(importLegende(u"unplausibel"_s, importGelb));
    zeile->addWidget(importLegende(u"aktualisiert"_s, importHimmelblau));
    zeile->addWidget(importLegende(u"kein Import"_s, importRot));
    zeile->addWidget(importLegende(u"importiert"_s, importGruen));
    layout->addLayout(zeile);
    auto *gitter = new QTableView;
    gitter->setObjectName(u"AdvStringGrid3"_s);
    gitter->setModel(&m_outlookmodell);
    // Column 0 already shows "Zeile n", so the view's own row header would repeat it.
    gitter->verticalHeader()->hide();
    gitter->horizontalHeader()->setDefaultSectionSize(130);
    layout->addWidget(gitter, 1);
    return seite;
}

void TDatenimport::btnKontakteausOutlookladenClick()
{
    const QString datei = dateiOeffnen(
        u"Outlook-Kontakte (*.vcf *.csv);;Visitenkarten (*.vcf);;CSV-Export (*.csv);;Alle Dateien (*)"_s,
        u"vcf"_s);
    if (!datei.isEmpty())
        outlookImport(datei);
}

void TDatenimport::outlookImport(const QString &datei)
{
    try {
        QList<Outlookeintrag> eintraege = outlookdateiLesen(datei);
        // The entries are shown before the import, so that they remain visible, unmarked, if the
        // import throws.
        m_outlookmodell.setEintraege(eintraege);
        Outlookschluessel schluessel(importOrdner() + u"Outlookschluessel.txt"_s);
        const Outlookergebnis ergebnis = outlookImportieren(
            m_db, eintraege, m_aktualisieren->isChecked(), schluessel, programmumgebung());
        // The model holds its own list, so the entries are handed over again to show them as they
        // stand after the import. The marks must follow, because setEintraege clears them.
        m_outlookmodell.setEintraege(eintraege);
        m_outlookmodell.setMarken(ergebnis.marken);
        if (!ergebnis.fehler.isEmpty()) {
            // fehlerzeile counts from 0 here, unlike in the file import; adding 1 gives the number
            // in column 0 of the grid. The marks are already set at this point, so they show even
            // when the import failed.
            meldungen().error(u"Zeile %1 kann nicht importiert werden: %2\nEs wurde nichts übernommen."_s
                                  .arg(ergebnis.fehlerzeile + 1)
                                  .arg(ergebnis.fehler));
            return;
        }
        meldungen().information(u"Ihre Kontaktdaten wurden abgeglichen / übernommen."_s);
    } catch (const std::exception &fehler) {
        importFehlerZeigen(fehler);
    }
}

// ---- Row numbers of the row range ----------------------------------------------------------

void Zeilennummernmodell::setLetzteZeile(int letzte)
{
    beginResetModel();
    m_letzte = letzte;
    endResetModel();
}

int Zeilennummernmodell::rowCount(const QModelIndex &parent) const
{
    // For a file of 10 rows the last grid number is 11, which gives 10 entries, 2 to 11. The
    // initial value 1 gives an empty list.
    return parent.isValid() ? 0 : qMax(m_letzte - 1, 0);
}

QVariant Zeilennummernmodell::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return QString::number(index.row() + 2);
}

// ---- Outlook grid model -----------------------------------------------------------------------

void Outlookgittermodell::setEintraege(const QList<Outlookeintrag> &eintraege)
{
    beginResetModel();
    m_eintraege = eintraege;
    m_marken.clear();
    endResetModel();
}

void Outlookgittermodell::setMarken(const QHash<int, Outlookmarke> &marken)
{
    m_marken = marken;
    if (!m_eintraege.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), { Qt::BackgroundRole });
}

int Outlookgittermodell::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_eintraege.size());
}

int Outlookgittermodell::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : OUTLOOKFELD_LAST + 2;
}

QVariant Outlookgittermodell::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return u"Zeile %1"_s.arg(index.row() + 1);
        return m_eintraege.at(index.row()).value(index.column() - 1);
    }
    if (role == Qt::BackgroundRole) {
        // The Outlook marks are keyed by the entry's position from 0, which equals the model row.
        // An entry without a mark yields a default one.
        const Outlookmarke marke = m_marken.value(index.row());
        // Column 0 holds the line number, so a property is found one column to the right of its
        // own index.
        if (index.column() == 1 + CustomerID && marke.marke.isValid())
            return marke.marke;
        if (index.column() == 1 + Lastname && marke.nachnameGelb)
            return importGelb;
    }
    return {};
}

QVariant Outlookgittermodell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Section 0 asks for element -1, for which value() returns an empty text: the line number
    // column has no title.
    return outlookUeberschriften().value(section - 1);
}

void TDatenimport::setAbgleich(Abgleich abgleich)
{
    m_abgleich->button(int(abgleich))->setChecked(true);
}

void TDatenimport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window. The
    // default contact group is only ensured when the program itself shows the window; a failure is
    // reported but leaves the window open.
    if (event->spontaneous())
        return;
    try {
        standardkontaktgruppeSicherstellen(*m_db);
    } catch (const std::exception &fehler) {
        importFehlerZeigen(fehler);
    }
}

bool TDatenimport::dateiLaden(const QString &datei)
{
    try {
        // The new store is filled and flushed completely before the model gets it. If reading
        // fails, the exception skips setZeilen and the grid keeps the previous file with its
        // assignment.
        auto zeilen = std::make_unique<kalvero::SheetRowStore>();
        kalvero::readSheetFileRows(datei, zeilen->sink());
        zeilen->flush();
        m_modell.setZeilen(std::move(zeilen));
    } catch (const std::exception &fehler) {
        importFehlerZeigen(fehler);
        return false;
    }
    Button2Click();
    return true;
}

void TDatenimport::btnimportdateiClick()
{
    const QString datei = dateiOeffnen(
        u"Excel-Dateien (*.xlsx *.xls);;CSV-Dateien (;) (*.csv *.txt);;Alle Dateien (*)"_s, u"xlsx"_s);
    if (!datei.isEmpty())
        dateiLaden(datei);
}

void TDatenimport::Button2Click()
{
    const int zeilen = m_modell.zeilenzahl();
    m_felder->setText(u"Anzahl Felder in einer Zeile: %1"_s.arg(m_modell.spaltenzahl()));
    m_zeilen->setText(u"Anzahl Datenzeilen: %1"_s.arg(zeilen));
    // Widens narrow columns to 130 but never shrinks one the user has made wider.
    for (int spalte = 0; spalte < m_modell.spaltenzahl(); ++spalte)
        m_tabelle->setColumnWidth(spalte, qMax(130, m_tabelle->columnWidth(spalte)));
    // The model reset clears the text of both editable boxes, so the texts have to be set after
    // it. A file of 10 rows gives the range 3 to 11, which leaves out the file's first line,
    // number 2.
    m_zeilennummern.setLetzteZeile(zeilen + 1);
    m_von->setCurrentText(u"3"_s);
    m_bis->setCurrentText(QString::number(zeilen + 1));
}

void TDatenimport::btnfeldzuweisung2Click()
{
    const QString datei = dateiSpeichern(u"Feldzuweisungen (*.fz5)"_s, u"fz5"_s);
    if (datei.isEmpty())
        return;
    try {
        feldzuweisungSpeichern(datei, m_modell.zuweisungszeile());
    } catch (const std::exception &fehler) {
        importFehlerZeigen(fehler);
    }
}

void TDatenimport::btnfeldzuweisung1Click()
{
    const QString datei = dateiOeffnen(u"Feldzuweisungen (*.fz5)"_s, u"fz5"_s);
    if (datei.isEmpty())
        return;
    try {
        // Reading and fitting to the current column count happen before the model is touched, so a
        // failure in either leaves the present assignment as it is.
        m_modell.setZuweisungszeile(feldzuweisungAnwenden(feldzuweisungLesen(datei), m_modell.spaltenzahl()));
    } catch (const std::exception &fehler) {
        importFehlerZeigen(fehler);
    }
}

void TDatenimport::btnimportstartenClick()
{
    bool vonOk = false;
    bool bisOk = false;
    Importauftrag auftrag;
    // The boxes accept free text, so the numbers are parsed here. Empty or non-numeric input
    // clears the flag and ends the start before anything is imported.
    auftrag.vonZeile = m_von->currentText().trimmed().toInt(&vonOk);
    auftrag.bisZeile = m_bis->currentText().trimmed().toInt(&bisOk);
    if (!vonOk || !bisOk) {
        meldungen().error(u"Bitte geben Sie die Zeilen des Imports als ganze Zahlen an."_s);
        return;
    }
    // The order refers to the model's store without owning it; the store must not be replaced by
    // loading another file until the import has returned.
    auftrag.ablage = m_modell.zeilen();
    auftrag.zuweisung = m_modell.zuweisung();
    auftrag.abgleich = Abgleich(m_abgleich->checkedId());
    Importergebnis ergebnis;
    try {
        // Failures arrive in two ways: an exception ends here and leaves the marks untouched,
        // while a row that cannot be imported is reported in the result, together with marks and
        // row number.
        ergebnis = kontakteImportieren(m_db, auftrag, programmumgebung());
    } catch (const std::exception &fehler) {
        importFehlerZeigen(fehler);
        return;
    }
    m_modell.setMarken(ergebnis.marken, ergebnis.markenspalte);
    if (!ergebnis.fehler.isEmpty()) {
        // Header number to model row: an error in "Zeile 5" scrolls to model row 4.
        m_tabelle->scrollTo(m_modell.index(ergebnis.fehlerzeile - 1, ergebnis.markenspalte));
        meldungen().error(
            u"Zeile %1 kann nicht importiert werden: %2\nEs wurde nichts aus der Datei übernommen."_s
                .arg(ergebnis.fehlerzeile)
                .arg(ergebnis.fehler));
        return;
    }
    // The contact window's list shows the stored rows; a failure there leaves the import stored.
    try {
        // The list is read again only if the data module and its data set exist and the set is
        // open.
        if (DM2 && DM2->tablestamm && DM2->tablestamm->active())
            DM2->tablestamm->requery();
    } catch (const std::exception &fehler) {
        importFehlerZeigen(fehler);
    }
    QString meldung = u"Ihre Kontaktdaten wurden abgeglichen / übernommen"_s;
    // At most 15 hints are listed to keep the message readable; with 18 hints the text ends with
    // "… und 3 weitere".
    if (!ergebnis.hinweise.isEmpty())
        meldung += u"\n\nHinweise:\n"_s + QStringList(ergebnis.hinweise.mid(0, 15)).join(u'\n')
            + (ergebnis.hinweise.size() > 15 ? u"\n… und %1 weitere"_s.arg(ergebnis.hinweise.size() - 15)
                                             : QString());
    meldungen().information(meldung);
}
