/*
 * Runs a modal-style search over one table profile and leaves the picked row in the dataset
 * ostrelsearch. vorbereiten stores connection, profile, field and text; showing the window then
 * starts the first search by timer. suchen builds the query from the combo field and the extra
 * fields in pw(), opens the dataset and hands over to ergebnisZeigen, which updates result line,
 * grid and field list. Closing runs through done, which saves the grid settings per profile and
 * closes the dataset unless a row was accepted. An open, filled dataset is therefore the sign of a
 * pick, and schnellsucheTreffer relies on it.
 */
#include "contacts/ergebnisschnellsuche.h"

#include "contacts/schnellsuchabfrage.h"
#include "core/common/gf.h"
#include "core/common/gitterlayout.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/common/translation.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/ini/inifile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetModel;

// The dialog that schnellsucheTreffer reads after a search; null while none exists. The destructor
// resets it, so it does not outlive the object it points to.
TErgebnisSchnellsuche *ErgebnisSchnellsuche = nullptr;

namespace {

// The grid's rows alternate with this colour ($ECECE5 in the window's notation).
const QColor wechselfarbe(0xE5, 0xEC, 0xEC);
// Key of the row height in percent; the profile name is the section.
const QString zeilenhoeheSchluessel = u"RH"_s;
constexpr int startverzoegerungMs = 50;

// Paints every cell after the quick search's colour rules.
class Zellmaler : public QStyledItemDelegate
{
public:
    explicit Zellmaler(TErgebnisSchnellsuche &dialog)
        : QStyledItemDelegate(&dialog)
        , m_dialog(dialog)
    { }

protected:
    // The base call must come first: it fills option->text, which the colour rules take as input,
    // and it would overwrite colours set earlier.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const schnellsuche::Zellfarbe farbe
            = schnellsuche::zellfarbe(index.data(DatasetModel::FieldNameRole).toString(),
                index.data(DatasetModel::ValueRole), option->text, m_dialog.gesuchterText(),
                m_dialog.hervorhebungsfelder(), option->state.testFlag(QStyle::State_Selected));
        if (farbe.hintergrund)
            option->backgroundBrush = *farbe.hintergrund;
        // Text and HighlightedText both get the colour, because a selected cell is drawn with the
        // second role and would otherwise lose it.
        if (farbe.text) {
            option->palette.setColor(QPalette::Text, *farbe.text);
            option->palette.setColor(QPalette::HighlightedText, *farbe.text);
        }
    }

private:
    TErgebnisSchnellsuche &m_dialog;
};

// Takes effect only on a label that fills its own background, which aufbauen switches on for the
// result line.
void zeilenfarbe(QLabel &zeile, const QColor &farbe)
{
    QPalette palette = zeile.palette();
    palette.setColor(QPalette::Window, farbe);
    zeile.setPalette(palette);
}

// Returns copies, so suchen can still use the names after weitereSuchfelderLeeren has emptied the
// originals.
QStringList weitereSuchfelder()
{
    return { pw().suchfeld2, pw().suchfeld3, pw().suchfeld4, pw().suchfeld5 };
}

// The extra fields are good for one search: suchen calls this at its end, and eventFilter calls it
// when the mouse pointer moves onto START, so a search started by clicking uses the combo field
// alone.
void weitereSuchfelderLeeren()
{
    pw().suchfeld2.clear();
    pw().suchfeld3.clear();
    pw().suchfeld4.clear();
    pw().suchfeld5.clear();
}

} // namespace

// The window flags leave a title bar without a close button, in line with the empty reject.
// Dataset and model must exist before aufbauen, which binds the grid to the model and asks the
// dataset for its state. The dataset starts without a connection; vorbereiten supplies it.
TErgebnisSchnellsuche::TErgebnisSchnellsuche(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"ErgebnisSchnellsuche"_s);
    setWindowTitle(u"Schnellsuche"_s);
    setMinimumSize(900, 600);
    ostrelsearch = new kalvero::db::QueryDataset(nullptr, this);
    ostrelsearch->setObjectName(u"ostrelsearch"_s);
    ostrelsearch->setReadOnly(true);
    m_model = new DatasetModel(ostrelsearch, this);
    aufbauen();
    if (GF)
        GF->translation(this);
    // After the common look, which gives grids with a context menu its own hint.
    m_gitter->setToolTip(u"Doppelklick auf die Zeile führt direkt die Aktion aus."_s);
}

// The check keeps a second dialog's destruction from clearing a pointer that refers to another
// instance.
TErgebnisSchnellsuche::~TErgebnisSchnellsuche()
{
    if (ErgebnisSchnellsuche == this)
        ErgebnisSchnellsuche = nullptr;
}

void TErgebnisSchnellsuche::aufbauen()
{
    m_ergebniszeile = new QLabel(schnellsuche::anfangstext, this);
    m_ergebniszeile->setObjectName(u"labelErgebnis"_s);
    m_ergebniszeile->setAutoFillBackground(true);
    // The colour for one hit serves as the starting colour until a search has delivered a count.
    zeilenfarbe(*m_ergebniszeile, schnellsuche::ergebniszeile(1).farbe);

    m_profil = new QLabel(this);
    m_profil->setObjectName(u"labelTabelle"_s);
    QFont fett = m_profil->font();
    fett.setBold(true);
    m_profil->setFont(fett);

    m_feld = new QComboBox(this);
    m_feld->setObjectName(u"comboFeld"_s);
    m_feld->setEditable(true);
    m_feld->setMaxVisibleItems(20);
    // Typed field names stay in the edit line and are not added to the list when Enter is pressed.
    m_feld->setInsertPolicy(QComboBox::NoInsert);
    m_feld->setToolTip(u"Wählen Sie hier das Datenbankfeld in welchem Sie suchen wollen"_s);
    // In an editable combo box the inner line edit can receive the focus instead of the box, so
    // both are watched for the event that loads the column list.
    m_feld->installEventFilter(this);
    m_feld->lineEdit()->installEventFilter(this);

    m_nurAmAnfang = new QCheckBox(u"Uebereinstimmung nur am Anfang"_s, this);
    m_nurAmAnfang->setObjectName(u"checkAnfang"_s);
    m_autoclose = new QCheckBox(u"Flag Autoclose"_s, this);
    m_autoclose->setObjectName(u"checkAutoclose"_s);
    // Never visible to the user: it carries the autosearch argument of vorbereiten to
    // ergebnisZeigen, which closes the dialog on a single hit.
    m_autoclose->setVisible(false);

    m_suchtext = new QLineEdit(this);
    m_suchtext->setObjectName(u"editSuche"_s);
    m_suchtext->setToolTip(
        u"Tragen Sie den gesuchten Wert (oder einen Teil davon) ein und drücken Sie <ENTER> / <RETURN>"_s);
    connect(m_suchtext, &QLineEdit::returnPressed, this, &TErgebnisSchnellsuche::btnstartClick);

    m_start = new QPushButton(u"START"_s, this);
    m_start->setObjectName(u"btnstart"_s);
    m_start->setToolTip(u"Die Suche starten"_s);
    m_start->installEventFilter(this);
    connect(m_start, &QPushButton::clicked, this, &TErgebnisSchnellsuche::btnstartClick);
    auto *abbrechen = new QPushButton(u"Abbrechen"_s, this);
    abbrechen->setObjectName(u"btnAbbrechen"_s);
    // Calls done directly, since reject does nothing in this dialog.
    connect(abbrechen, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Enter belongs to the search edit and the grid, never to a default button.
    for (QPushButton *knopf : { m_start, abbrechen }) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the search
        // edit would then click one of them in addition to returnPressed.
        knopf->setAutoDefault(false);
        knopf->setDefault(false);
    }

    auto *werkzeuge = new QToolBar(this);
    werkzeuge->setObjectName(u"werkzeuge"_s);
    const auto aktion = [&](QStyle::StandardPixmap bild, const QString &name, const QString &hinweis,
                            const std::function<void()> &tun) {
        QAction *a = werkzeuge->addAction(style()->standardIcon(bild), hinweis);
        a->setObjectName(name);
        a->setToolTip(hinweis);
        connect(a, &QAction::triggered, this, tun);
        return a;
    };
    m_erster = aktion(QStyle::SP_MediaSkipBackward, u"actErster"_s, u"Erster Datensatz"_s,
        [this] { ostrelsearch->first(); });
    m_vorheriger = aktion(QStyle::SP_ArrowLeft, u"actVorheriger"_s, u"Vorheriger Datensatz"_s,
        [this] { ostrelsearch->prior(); });
    m_naechster = aktion(
        QStyle::SP_ArrowRight, u"actNaechster"_s, u"Nächster Datensatz"_s, [this] { ostrelsearch->next(); });
    m_letzter = aktion(QStyle::SP_MediaSkipForward, u"actLetzter"_s, u"Letzter Datensatz"_s,
        [this] { ostrelsearch->last(); });
    werkzeuge->addSeparator();
    aktion(QStyle::SP_DialogHelpButton, u"actHilfe"_s, u"Hilfe"_s, [] {
        if (GF)
            GF->hilfeaufruf(u"Schnellsuche.htm"_s);
    });
    aktion(QStyle::SP_DialogCancelButton, u"actAbbrechen"_s, u"Abbrechen"_s,
        [this] { done(QDialog::Rejected); });

    // The grid keeps its layout per profile in a file of its own, so it carries no name
    // that would bind it to the common grid-layout file as well.
    m_gitter = new QTableView(this);
    gitterBinden(*m_gitter, *m_model, false);
    m_gitter->setItemDelegate(new Zellmaler(*this));
    m_gitter->setAlternatingRowColors(true);
    QPalette palette = m_gitter->palette();
    palette.setColor(QPalette::AlternateBase, wechselfarbe);
    m_gitter->setPalette(palette);
    m_gitter->installEventFilter(this);
    m_gitter->viewport()->installEventFilter(this);
    m_gitter->horizontalHeader()->setSectionsClickable(true);
    m_gitter->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow until the user clicks a header.
    m_gitter->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_gitter->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int spalte) { wwgridsortier(*m_gitter, spaltenfeld(*m_model, spalte)); });
    // Read before setzeZeilenhoehe changes the default size, because this height is the 100
    // percent that later values refer to.
    m_grundhoehe = m_gitter->verticalHeader()->defaultSectionSize();
    // Dragging one row sets the height of all rows. With a base of 30 pixels, a row dragged to 45
    // gives 45 * 100 / 30 = 150 percent.
    connect(m_gitter->verticalHeader(), &QHeaderView::sectionResized, this,
        [this](int, int, int neu) { setzeZeilenhoehe(qMax(1, neu * 100 / qMax(1, m_grundhoehe))); });
    m_gitter->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *optimal = new QAction(u"Optimale Spaltenbreite"_s, m_gitter);
    connect(optimal, &QAction::triggered, this, &TErgebnisSchnellsuche::wwgridautosize);
    auto *einzeilig = new QAction(u"auf einzeilig zurücksetzen"_s, m_gitter);
    connect(einzeilig, &QAction::triggered, this, [this] { setzeZeilenhoehe(100); });
    m_gitter->addActions({ optimal, einzeilig });

    connect(m_model, &DatasetModel::currentRowChanged, this, &TErgebnisSchnellsuche::navigationPruefen);

    m_felder = new QLabel(this);
    m_felder->setObjectName(u"labelFelder"_s);

    auto *kopf = new QHBoxLayout;
    kopf->addWidget(new QLabel(u"Suche in Tabelle"_s, this));
    kopf->addWidget(m_profil);
    kopf->addSpacing(20);
    kopf->addWidget(new QLabel(u"Suche in Feld:"_s, this));
    kopf->addWidget(m_feld, 1);
    kopf->addWidget(m_nurAmAnfang);
    kopf->addWidget(m_autoclose);
    auto *suche = new QHBoxLayout;
    suche->addWidget(m_suchtext, 1);
    suche->addWidget(m_start);
    suche->addWidget(abbrechen);
    auto *fuss = new QHBoxLayout;
    fuss->addWidget(new QLabel(u"Suche bezieht sich auf folgende Feldnamen"_s, this));
    fuss->addWidget(m_felder, 1);

    auto *spalte = new QVBoxLayout(this);
    spalte->addWidget(m_ergebniszeile);
    spalte->addLayout(kopf);
    spalte->addLayout(suche);
    spalte->addWidget(werkzeuge);
    spalte->addWidget(m_gitter, 1);
    spalte->addWidget(
        new QLabel(u"Mit einem Doppelklick auf eine Zeile übernehmen Sie die Auswahl."_s, this));
    spalte->addLayout(fuss);
    navigationPruefen();
}

// Only stores the inputs; no query runs here. The dataset is closed before its connection is
// exchanged, so no result of the old connection stays open.
void TErgebnisSchnellsuche::vorbereiten(std::shared_ptr<kalvero::db::Connection> verbindung,
    const QString &profil, const QString &feldname, const QString &wert, bool autosearch)
{
    ostrelsearch->close();
    ostrelsearch->setConnection(std::move(verbindung));
    m_suchtext->setText(wert);
    m_profil->setText(profil);
    m_feld->setEditText(feldname);
    m_autoclose->setChecked(autosearch);
}

QString TErgebnisSchnellsuche::profil() const
{
    return m_profil->text();
}

// Set by suchen and read by Zellmaler while painting, so it describes the last search and not what
// the user is typing now.
QStringList TErgebnisSchnellsuche::hervorhebungsfelder() const
{
    return m_hervorhebung;
}

QString TErgebnisSchnellsuche::gesuchterText() const
{
    return m_gesucht;
}

int TErgebnisSchnellsuche::zeilenhoehe() const
{
    return m_zeilenhoehe;
}

// Takes percent of the base height, with at least 1 percent and 1 pixel. Integer division rounds
// down: with a base of 30, 133 percent gives 3990 / 100 = 39 pixels.
void TErgebnisSchnellsuche::setzeZeilenhoehe(int prozent)
{
    m_zeilenhoehe = qMax(1, prozent);
    QHeaderView *zeilen = m_gitter->verticalHeader();
    const int hoehe = qMax(1, m_grundhoehe * m_zeilenhoehe / 100);
    // Without the blocker each resizeSection would emit sectionResized, whose handler in aufbauen
    // calls this method again.
    const QSignalBlocker still(zeilen);
    zeilen->setDefaultSectionSize(hoehe);
    for (int zeile = 0; zeile < zeilen->count(); ++zeile)
        zeilen->resizeSection(zeile, hoehe);
}

// Shared by the START button, Enter in the search edit and the timer in showEvent. With an empty
// text the window opens without searching; a text of blanks counts as a text.
void TErgebnisSchnellsuche::btnstartClick()
{
    if (m_suchtext->text().isEmpty())
        return;
    suchen();
}

void TErgebnisSchnellsuche::suchen()
{
    // Takes the user's column layout before the dataset is closed, so that ergebnisZeigen can
    // apply it to the new result. An empty layout, as before the first search, does not replace
    // the one loaded from the file.
    if (const Gitterlayout jetzt = Gitterlayout::vonGitter(*m_gitter); !jetzt.leer())
        m_layout = jetzt.text();
    ostrelsearch->close();
    // Copied now because the extra fields are emptied further down, while the query and the
    // highlighting both need them.
    const QStringList weitere = weitereSuchfelder();
    // The query gets the names at their positions, blank ones included; only the label below the
    // grid drops blanks and surrounding spaces.
    QStringList felder { m_feld->currentText() };
    felder << weitere;
    QStringList genannt;
    for (const QString &feld : std::as_const(felder))
        if (!feld.trimmed().isEmpty())
            genannt << feld.trimmed();
    m_felder->setText(genannt.join(u", "_s));

    // Both values are set before the dataset opens, since the delegate reads them as soon as the
    // new rows are painted.
    m_hervorhebung = QStringList { pw().suchfeld1 } + weitere;
    m_gesucht = m_suchtext->text();
    // A failure does not leave the method: Abort passes silently, other errors are shown, and the
    // steps after the block run in every one of these cases with the dataset left to tell whether
    // there is a result.
    try {
        // Thrown as a DbError so that a missing connection is reported the same way as a failed
        // query.
        if (!ostrelsearch->connection())
            throw kalvero::db::DbError(u"Es besteht keine Verbindung zur Datenbank."_s);
        const schnellsuche::Anfrage anfrage = schnellsuche::bauen(
            *ostrelsearch->connection(), profil(), felder, m_gesucht, m_nurAmAnfang->isChecked());
        ostrelsearch->setSql(schnellsuche::anzeigeSql(*ostrelsearch->connection(), anfrage));
        // The number and names of the parameters depend on the search, so those of the previous
        // one must go first.
        ostrelsearch->clearParams();
        for (auto it = anfrage.parameter.cbegin(); it != anfrage.parameter.cend(); ++it)
            ostrelsearch->setParam(it.key(), it.value());
        ostrelsearch->open();
    } catch (const kalvero::db::Abort &) {
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(fehler.message());
    } catch (const std::exception &fehler) {
        meldungen().error(QString::fromUtf8(fehler.what()));
    }
    weitereSuchfelderLeeren();
    ergebnisZeigen();
    // Sent after failed searches too, and after the dialog has already been accepted if
    // ergebnisZeigen closed it on a single hit.
    emit gesucht();
}

// The navigation buttons are updated even without a result. If the search failed, the method stops
// there, and result line and field list keep their previous content.
void TErgebnisSchnellsuche::ergebnisZeigen()
{
    navigationPruefen();
    if (!ostrelsearch->active())
        return;
    const int anzahl = ostrelsearch->recordCount();
    const schnellsuche::Ergebniszeile zeile = schnellsuche::ergebniszeile(anzahl);
    m_ergebniszeile->setText(zeile.text);
    zeilenfarbe(*m_ergebniszeile, zeile.farbe);
    // Layout and row height are applied again after each opening, because the new result brings
    // its own columns and rows.
    gitterlayoutAnwenden();
    setzeZeilenhoehe(m_zeilenhoehe);
    // The current view row may be negative; the first row is selected then.
    if (anzahl > 0)
        m_gitter->setCurrentIndex(m_model->index(qMax(0, ostrelsearch->viewCurrentRow()), 0));

    QStringList spalten;
    for (const kalvero::db::Field *feld : ostrelsearch->fields())
        spalten << feld->name();
    // Clearing the combo box also clears its edit line, so the typed field name is saved and put
    // back. The blocker hides the intermediate states from listeners.
    const QString text = m_feld->currentText();
    const QSignalBlocker still(m_feld);
    m_feld->clear();
    m_feld->addItems(schnellsuche::feldauswahl(profil(), spalten));
    m_feld->setEditText(text);

    // accept ends in done, which keeps the dataset open here because it holds a row.
    if (anzahl == 1 && m_autoclose->isChecked())
        accept();
}

// Runs when the field box gets the focus and offers the table's columns even before any search. It
// replaces the list that ergebnisZeigen built from the result columns.
void TErgebnisSchnellsuche::feldlisteAusKatalog()
{
    const std::shared_ptr<kalvero::db::Connection> verbindung = ostrelsearch->connection();
    if (!verbindung)
        return;
    // The names are collected before the combo box is touched, so a failed lookup leaves the old
    // list in place.
    QStringList spalten;
    try {
        for (const kalvero::db::ColumnInfo &spalte : verbindung->liveTable(profil()).columns)
            spalten << spalte.name;
    } catch (const kalvero::db::DbError &) {
        // An unknown profile has no columns to offer; the user may still type a field.
        return;
    }
    const QString text = m_feld->currentText();
    const QSignalBlocker still(m_feld);
    m_feld->clear();
    m_feld->addItems(spalten);
    m_feld->setEditText(text);
}

// Record numbers count from 1. On record 3 of 3 only first and previous are enabled; with a single
// record, or without a result, all four are disabled.
void TErgebnisSchnellsuche::navigationPruefen()
{
    const bool zeilen = ostrelsearch->active() && !ostrelsearch->isEmpty();
    const int nummer = zeilen ? ostrelsearch->recNo() : 0;
    const int anzahl = zeilen ? ostrelsearch->recordCount() : 0;
    m_erster->setEnabled(zeilen && nummer > 1);
    m_vorheriger->setEnabled(zeilen && nummer > 1);
    m_naechster->setEnabled(zeilen && nummer < anzahl);
    m_letzter->setEnabled(zeilen && nummer < anzahl);
}

void TErgebnisSchnellsuche::gitterlayoutAnwenden()
{
    if (!m_layout.isEmpty())
        Gitterlayout::ausText(m_layout).anwenden(*m_gitter);
}

// Starts at column 1, so the first column keeps its width.
void TErgebnisSchnellsuche::wwgridautosize()
{
    for (int spalte = 1; spalte < m_model->columnCount(); ++spalte)
        m_gitter->resizeColumnToContents(spalte);
}

// Both files keep one section per profile; without a program folder or a profile there is
// nothing to keep.
QString TErgebnisSchnellsuche::layoutdatei() const
{
    // The file name is appended directly, so programmpfad has to end with a separator for the file
    // to land in that folder.
    return pw().programmpfad.isEmpty() || profil().isEmpty()
        ? QString()
        : pw().programmpfad + u"ergebnisschnellsuche.INI"_s;
}

QString TErgebnisSchnellsuche::zeilenhoehendatei() const
{
    return pw().programmpfad.isEmpty() || profil().isEmpty() ? QString()
                                                             : pw().programmpfad + u"ERGHeight.INI"_s;
}

// Spontaneous events come from the window system, for example on restoring a minimised window;
// they must neither reload the layout over the user's changes nor start another search.
void TErgebnisSchnellsuche::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The dialog object can be shown again, so result, layout and row height of the last run are
    // reset first. The defaults also remain in force if reading a file throws.
    setResult(0);
    m_layout.clear();
    m_zeilenhoehe = 100;
    try {
        if (!layoutdatei().isEmpty())
            m_layout = kalvero::IniFile(layoutdatei()).readString(profil(), gitterlayoutSchluessel());
        if (!zeilenhoehendatei().isEmpty())
            m_zeilenhoehe
                = kalvero::IniFile(zeilenhoehendatei()).readInteger(profil(), zeilenhoeheSchluessel, 100);
    } catch (const kalvero::Error &) {
        // An unreadable file leaves the grid as it is designed.
    }
    setzeZeilenhoehe(m_zeilenhoehe);
    // Centres the dialog on the window of its parent; without a parent the position is left to the
    // system.
    if (QWidget *oeffner = parentWidget() ? parentWidget()->window() : nullptr)
        move(oeffner->geometry().center() - rect().center());
    // The first search runs once the window is on screen.
    QTimer::singleShot(startverzoegerungMs, this, &TErgebnisSchnellsuche::btnstartClick);
}

// Row height is written on every close, the layout only if there is one, so closing without a
// result does not erase the stored columns.
void TErgebnisSchnellsuche::einstellungenSpeichern()
{
    try {
        if (const Gitterlayout jetzt = Gitterlayout::vonGitter(*m_gitter); !jetzt.leer())
            m_layout = jetzt.text();
        if (!layoutdatei().isEmpty() && !m_layout.isEmpty())
            kalvero::IniFile(layoutdatei()).writeString(profil(), gitterlayoutSchluessel(), m_layout);
        if (!zeilenhoehendatei().isEmpty())
            kalvero::IniFile(zeilenhoehendatei())
                .writeInteger(profil(), zeilenhoeheSchluessel, m_zeilenhoehe);
    } catch (const kalvero::Error &) {
        // A file that cannot be written keeps the previous layout; the window closes anyway.
    }
}

// accept and the cancel actions all arrive here. On return the caller can judge by the dataset
// alone: open with rows means a pick, closed means none, even if the result code is Accepted.
void TErgebnisSchnellsuche::done(int ergebnis)
{
    // Must precede closing the dataset, as the layout is read from the grid while it still shows
    // the result columns.
    einstellungenSpeichern();
    // Only a row is a pick: OK on an empty or failed result tells the caller nothing was chosen.
    if (ergebnis != QDialog::Accepted || !ostrelsearch->active() || ostrelsearch->isEmpty())
        ostrelsearch->close();
    QDialog::done(ergebnis);
}

// QDialog calls this for Escape and for a close request. Doing nothing keeps the window open, so
// it is left only through done.
void TErgebnisSchnellsuche::reject()
{ }

// QEvent::Enter is the mouse pointer entering the button, not the key. Double click and the Enter
// key on the grid are consumed after accepting; other events, including those handled in the first
// two branches, go on to their widgets.
bool TErgebnisSchnellsuche::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (objekt == m_start && ereignis->type() == QEvent::Enter)
        weitereSuchfelderLeeren();
    else if ((objekt == m_feld || objekt == m_feld->lineEdit()) && ereignis->type() == QEvent::FocusIn)
        feldlisteAusKatalog();
    else if (objekt == m_gitter->viewport() && ereignis->type() == QEvent::MouseButtonDblClick) {
        accept();
        return true;
    } else if (objekt == m_gitter && ereignis->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent *>(ereignis)->key();
        if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(objekt, ereignis);
}

// Returns the dialog's own dataset, positioned on the picked row, or null without a pick. The
// caller must not delete it and should read it before the next search, which closes it.
kalvero::db::Dataset *schnellsucheTreffer(
    const QString &profil, const QStringList &felder, const QString &text)
{
    if (!GF)
        return nullptr;
    // value() yields an empty string for positions the list lacks, so fewer than five fields are
    // fine; entries after the fifth are ignored.
    GF->SchnellsucheMulti(u"1"_s, profil, felder.value(0), felder.value(1), felder.value(2), felder.value(3),
        felder.value(4), text, true);
    // The global is read only after the call, because it may be null when no dialog exists.
    auto *ergebnis = ErgebnisSchnellsuche ? ErgebnisSchnellsuche->ostrelsearch : nullptr;
    if (!ergebnis || !ergebnis->active() || ergebnis->isEmpty())
        return nullptr;
    return ergebnis;
}
