/*
 * Presents the contacts on two pages, the contact list and the contacts no longer valid, and lets
 * the user edit, filter, search, delete, print and export from there. Each page has its own
 * dataset, and only the one for the page in front is opened, by showEvent or by a page change.
 * Filters work by replacing the statement of m_liste, which outlasts closing the window. Saving
 * and deleting in m_liste run through the contact rules attached in regelnBinden. Database work is
 * mostly wrapped in TDatensatzleiste::ausfuehren, whose result tells the callers that check it
 * whether to go on.
 */
#include "contacts/lists/kontaktliste.h"

#include "contacts/ergebnisschnellsuche.h"
#include "contacts/lists/kontaktlistenregeln.h"
#include "contacts/lists/listenfenster.h"
#include "contacts/lists/outlookexport.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/gitterlayout.h"
#include "core/common/gridchange.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "core/records/kontaktregeln.h"
#include "core/report/berichtsnamen.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "platform/ini/inifile.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

// Set at the end of the constructor. As a QPointer it turns null by itself when the window is
// destroyed, so users of it must test it first.
QPointer<TKontaktliste> Kontaktliste;

namespace {

// These fields are made links in the grid. zelleGeklickt has no branch of its own for them:
// whatever link it does not recognise is dialled, so a new kind of link needs a branch there.
const QStringList &kontaktlistenTelefone()
{
    static const QStringList felder { u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s,
        u"TelefonAuto"_s };
    return felder;
}

// The Delete key of the grid deletes through the list's own delete, with the contact's details.
class KontaktlistenEntf : public QObject
{
public:
    // The window is only pointed to, not owned. The filter belongs to the grid, which is itself a
    // descendant of the window, so it does not outlive its target.
    KontaktlistenEntf(TKontaktliste *fenster, QObject *parent)
        : QObject(parent)
        , m_fenster(fenster)
    { }

protected:
    // Returning true consumes the key press, so the grid does not act on it as well. Everything
    // else takes the normal path.
    bool eventFilter(QObject *objekt, QEvent *ereignis) override
    {
        if (ereignis->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(ereignis)->key() == Qt::Key_Delete) {
            m_fenster->loeschenClick();
            return true;
        }
        return QObject::eventFilter(objekt, ereignis);
    }

private:
    TKontaktliste *m_fenster;
};

// The footer of the customer-number column: current row / rows.
QString kontaktlistenZaehler(Dataset &daten)
{
    if (!daten.active())
        return {};
    // The current row counts from zero, hence the + 1: row 0 of 250 reads "1 / 250".
    return u"%1 / %2"_s.arg(daten.viewCurrentRow() + 1).arg(daten.recordCount());
}

} // namespace

TKontaktliste::TKontaktliste(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(verbindung)
    , m_liste(std::make_unique<QueryDataset>(verbindung))
    , m_nichtGueltig(std::make_unique<QueryDataset>(verbindung))
    , m_suchmerkmale(std::make_unique<QueryDataset>(verbindung))
    , m_umzug(std::make_shared<std::optional<Archivumzug>>())
{
    setObjectName(u"Kontaktliste"_s);
    setWindowTitle(u"Kontaktliste"_s);
    setMinimumSize(950, 700);
    m_liste->setObjectName(u"tableKontaktliste"_s);
    m_liste->setSql(kontaktliste::listenSql());
    // Edits go back to stamm, the table named here for the dataset's own writing.
    m_liste->setUpdateTable(u"stamm"_s);
    m_liste->setSort(kontaktliste::namensordnung);
    m_nichtGueltig->setObjectName(u"queryNGKontakte"_s);
    m_nichtGueltig->setSql(kontaktliste::nichtMehrGueltigSql());
    m_nichtGueltig->setUpdateTable(u"stamm"_s);
    m_nichtGueltig->setSort(kontaktliste::namensordnung);
    m_suchmerkmale->setObjectName(u"querySuchmerkmale"_s);
    m_suchmerkmale->setSql(u"SELECT Suchmerkmale FROM suchmerk"_s);
    m_suchmerkmale->setSort(u"Suchmerkmale"_s);
    // The rules are attached before any page is built and before the first opening, so no row can
    // be saved without them.
    regelnBinden();

    // The order of the tabs matters: listeOeffnen takes index 0 for the contact list and any other
    // index for the second dataset.
    m_seiten = new QTabWidget;
    m_seiten->setObjectName(u"PageControl1"_s);
    m_seiten->addTab(kontaktseite(), u"Kontaktliste"_s);
    m_seiten->addTab(nichtGueltigSeite(), u"Liste \"nicht mehr gültiger Kontakte\""_s);
    // Connected only after both tabs exist. Adding the first tab already changes the current
    // index, and an earlier connection would open a dataset during construction.
    connect(m_seiten, &QTabWidget::currentChanged, this, &TKontaktliste::seiteGewechselt);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_seiten);
    resize(1200, 760);
    if (GF)
        GF->translation(this);
    Kontaktliste = this;
}

TKontaktliste::~TKontaktliste() = default;

// The list saves through the contact rules themselves, as the contact window does.
void TKontaktliste::regelnBinden()
{
    // A new row gets its reference, defaults and hourly rate from the connection the dataset uses
    // at that moment, so the handler stays right after a change of database.
    m_liste->onNewRecord = [](Dataset &daten) {
        kalvero::db::Connection &db = *daten.connection();
        kontaktVorbelegen(daten, neueKontaktreferenz(db), programmumgebung(), beraterStundensatz(db));
    };
    // Saving is split in two: what kontaktVorDemSpeichern returns, possibly nothing, is kept in
    // m_umzug and passed on once the row is written. Both handlers hold the shared pointer, so the
    // slot lives as long as they do. A save that fails leaves its value behind, but the next
    // beforePost overwrites it.
    m_liste->beforePost
        = [umzug = m_umzug](Dataset &daten) { *umzug = kontaktVorDemSpeichern(daten, programmumgebung()); };
    // std::exchange empties the slot while handing the value over, so the same move cannot be
    // carried out for a later row.
    m_liste->afterPost = [umzug = m_umzug](Dataset &daten) {
        kontaktNachDemSpeichern(daten, std::exchange(*umzug, std::nullopt));
    };
    m_liste->beforeDelete = [](Dataset &daten) { kontaktVorDemLoeschen(daten); };
}

QWidget *TKontaktliste::kontaktseite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    using D = Datensatzknopf;
    m_leiste = new TDatensatzleiste({ D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Einfuegen,
        D::Bearbeiten, D::Uebernehmen, D::Abbrechen });
    m_leiste->setObjectName(u"Toolbar"_s);
    m_leiste->setDataset(m_liste.get());
    // Deleting has its own action instead of a button of the toolbar's set, so that it asks first.
    // The context menu entry and the Delete key end in the same method.
    QAction *loeschen = m_leiste->addAction(u"Löschen"_s);
    loeschen->setToolTip(u"Datensatz löschen"_s);
    connect(loeschen, &QAction::triggered, this, &TKontaktliste::loeschenClick);
    m_leiste->addSeparator();
    m_drucklayout = new QComboBox;
    m_drucklayout->setObjectName(u"cbDrucklayout"_s);
    m_drucklayout->setToolTip(u"hier wählen Sie ein Drucklayout"_s);
    m_drucklayout->setMinimumWidth(150);
    m_leiste->addWidget(m_drucklayout);
    QAction *neuesLayout = m_leiste->addAction(u"+"_s);
    neuesLayout->setToolTip(u"eigenes Drucklayout für die Auswahl anlegen"_s);
    connect(neuesLayout, &QAction::triggered, this, &TKontaktliste::neuesDrucklayoutClick);

    m_gitter = new QTableView;
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    m_modell = new Listenmodell(m_liste.get(), this);
    m_modell->setLinks(
        QStringList { u"Referenz"_s, u"Kundennummer"_s, u"ArchivReferenz"_s } + kontaktlistenTelefone());
    m_modell->setZellfarbe(mitarbeiterfarbe);
    m_modell->setWechselfarbe(QColor(0xE5, 0xEC, 0xEC));
    gitterBinden(*m_gitter, *m_modell, true);
    m_gitter->installEventFilter(new KontaktlistenEntf(this, m_gitter));
    // The layout name is read when the callback runs, so it is the one chosen then. With no name
    // the callback returns false and sets no report context.
    berichtUndExport(*m_leiste, *m_gitter, u"Kontaktliste.xls"_s, [this] {
        const QString name = m_drucklayout->currentText();
        return !name.isEmpty() && berichtskontextSetzen(name, m_liste.get());
    });
    QAction *outlook = m_leiste->addAction(u"Outlook"_s);
    outlook->setToolTip(u"Kontakte in Outlook exportieren"_s);
    connect(outlook, &QAction::triggered, this, &TKontaktliste::outlookClick);
    QAction *laden = m_leiste->addAction(u"Laden"_s);
    laden->setToolTip(u"eine gespeicherte Einstellung laden"_s);
    connect(laden, &QAction::triggered, this, &TKontaktliste::gitterdateiLaden);
    QAction *speichern = m_leiste->addAction(u"Speichern"_s);
    speichern->setToolTip(u"diese Listeneinstellung speichern"_s);
    connect(speichern, &QAction::triggered, this, &TKontaktliste::gitterdateiSpeichern);
    connect(serienbriefAktion(*m_leiste), &QAction::triggered, this, &TKontaktliste::serienbriefClick);
    hilfeUndSchliessen(*m_leiste, *this, u"Kontaktliste.htm"_s);
    spalte->addWidget(m_leiste);
    spalte->addWidget(filterleiste());
    spalte->addWidget(buchstabenleiste());

    auto *aendern = new QAction(u"Ausgewählte ändern"_s, m_gitter);
    connect(aendern, &QAction::triggered, this, [this] {
        wwgridchange(*m_gitter);
        fusszeileAuffrischen();
    });
    auto *loeschenMenue = new QAction(u"Ausgewählte löschen"_s, m_gitter);
    connect(loeschenMenue, &QAction::triggered, this, &TKontaktliste::loeschenClick);
    auto *tapi = new QAction(u"TAPI-Rufnummern generieren"_s, m_gitter);
    connect(tapi, &QAction::triggered, this, &TKontaktliste::tapiClick);
    auto *archiv = new QAction(u"Archivordner erstellen"_s, m_gitter);
    connect(archiv, &QAction::triggered, this, &TKontaktliste::archivordnerClick);
    m_inspektorAn = new QAction(u"Data-Inspektor"_s, m_gitter);
    m_inspektorAn->setCheckable(true);
    // The returned action is the switch for multiple selection. loeschenClick reads its checked
    // state to decide between the marked rows and the current one.
    m_mehrfach = auswahlmenue(
        *m_gitter, u"Mehrfachauswahl EIN/AUS"_s, { aendern, loeschenMenue, tapi, archiv, m_inspektorAn });

    m_inspektor = new QPlainTextEdit;
    m_inspektor->setObjectName(u"Datainspektor"_s);
    m_inspektor->setReadOnly(true);
    m_inspektor->setVisible(false);
    // The panel is made visible before it is filled, because inspektorAuffrischen returns at once
    // while it is hidden.
    connect(m_inspektorAn, &QAction::toggled, this, [this](bool an) {
        m_inspektor->setVisible(an);
        inspektorAuffrischen();
    });
    auto *teiler = new QSplitter;
    teiler->addWidget(m_gitter);
    teiler->addWidget(m_inspektor);
    teiler->setStretchFactor(0, 4);
    spalte->addWidget(teiler, 1);
    m_fusszeile = new QLabel;
    m_fusszeile->setObjectName(u"lblZeile"_s);
    spalte->addWidget(m_fusszeile);

    connect(m_gitter, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        kontaktOeffnen(m_modell->zeilenwert(index.row(), u"Referenz"_s), false);
    });
    connect(m_gitter, &QTableView::clicked, this, &TKontaktliste::zelleGeklickt);
    // Moving to another row updates both the footer and the inspector. Both widgets have been
    // created above, as the handlers use them without a null check.
    connect(m_liste.get(), &Dataset::currentChanged, this, [this] {
        fusszeileAuffrischen();
        inspektorAuffrischen();
    });
    // A reset can change the number of rows without a move to another row, so the footer listens
    // to it as well.
    connect(m_liste.get(), &Dataset::dataReset, this, &TKontaktliste::fusszeileAuffrischen);
    return seite;
}

QWidget *TKontaktliste::filterleiste()
{
    auto *leiste = new QWidget;
    auto *zeile = new QHBoxLayout(leiste);
    zeile->setContentsMargins(0, 0, 0, 0);
    // Object names count from 1 but the list counts from 0, so suchmerkmal(0) returns
    // cbSuchmerkmal1.
    for (int i = 0; i < 5; ++i) {
        auto *merkmal = new QComboBox;
        merkmal->setObjectName(u"cbSuchmerkmal%1"_s.arg(i + 1));
        // Being editable, a box accepts text that is not among its items. showEvent relies on this
        // when it puts back the earlier text after refilling.
        merkmal->setEditable(true);
        merkmal->setToolTip(u"Suchmerkmal aus Grundeinstellungen wählen"_s);
        // Long characteristics must not push the row apart.
        merkmal->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        merkmal->setMinimumContentsLength(10);
        m_merkmale << merkmal;
        zeile->addWidget(merkmal);
    }
    zeile->addWidget(new QLabel(u"Filter auf Suchmerkmale"_s));
    // The button ids carry the meaning: 0 is "oder", 1 is "und". setOder and btnDatenAbrufenClick
    // use these numbers, so they must change together.
    m_verknuepfung = new QButtonGroup(leiste);
    auto *oder = new QRadioButton(u"oder"_s);
    oder->setObjectName(u"rbOder"_s);
    oder->setChecked(true);
    auto *und = new QRadioButton(u"und"_s);
    und->setObjectName(u"rbUnd"_s);
    m_verknuepfung->addButton(oder, 0);
    m_verknuepfung->addButton(und, 1);
    zeile->addWidget(oder);
    zeile->addWidget(und);
    auto *abrufen = new QPushButton(u"Daten abrufen"_s);
    abrufen->setObjectName(u"btnDatenAbrufen"_s);
    connect(abrufen, &QPushButton::clicked, this, &TKontaktliste::btnDatenAbrufenClick);
    auto *aufheben = new QPushButton(u"Filter aufheben"_s);
    aufheben->setObjectName(u"btnFilterAufheben"_s);
    connect(aufheben, &QPushButton::clicked, this, &TKontaktliste::btnFilterAufhebenClick);
    zeile->addWidget(abrufen);
    zeile->addWidget(aufheben);
    zeile->addSpacing(20);
    m_suche = new QLineEdit;
    m_suche->setObjectName(u"edSuche"_s);
    m_suche->setMinimumWidth(120);
    m_suche->setToolTip(u"Kontakt suchen: Suchbegriff (auch nur einen Teil) eintragen und ENTER/RETURN"_s);
    connect(m_suche, &QLineEdit::returnPressed, this, [this] { suchenClick(m_suche->text()); });
    auto *suchen = new QPushButton(u"Suchen"_s);
    suchen->setToolTip(m_suche->toolTip());
    connect(suchen, &QPushButton::clicked, this, [this] { suchenClick(m_suche->text()); });
    zeile->addWidget(m_suche);
    zeile->addWidget(suchen);
    zeile->addStretch();
    return leiste;
}

QWidget *TKontaktliste::buchstabenleiste()
{
    auto *leiste = new QWidget;
    auto *zeile = new QHBoxLayout(leiste);
    zeile->setContentsMargins(0, 0, 0, 0);
    zeile->setSpacing(1);
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QString buchstabe(QChar::fromLatin1(c));
        auto *knopf = new QToolButton;
        knopf->setObjectName(u"btn"_s + buchstabe);
        knopf->setText(buchstabe);
        // The letter is captured by value, since the loop's variable is gone by the time the
        // button is clicked.
        connect(knopf, &QToolButton::clicked, this, [this, buchstabe] { buchstabeClick(buchstabe); });
        zeile->addWidget(knopf);
    }
    zeile->addStretch();
    return leiste;
}

QWidget *TKontaktliste::nichtGueltigSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    // Unlike the first page, this toolbar has no buttons to insert or edit; it offers moving,
    // applying and cancelling.
    auto *leiste = new TDatensatzleiste(
        { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
            Datensatzknopf::Letzter, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen });
    leiste->setDataset(m_nichtGueltig.get());
    hilfeUndSchliessen(*leiste, *this, u"kontakte2.htm"_s);
    spalte->addWidget(leiste);
    m_gitterNG = new QTableView;
    m_gitterNG->setObjectName(u"wwDBGrid2"_s);
    // Held only in a local variable and owned by the window. The double-click handler captures the
    // pointer to read the Referenz of the clicked row.
    auto *modell = new Listenmodell(m_nichtGueltig.get(), this);
    modell->setWechselfarbe(QColor(0xE5, 0xEC, 0xEC));
    gitterBinden(*m_gitterNG, *modell, true);
    gitterSpalten(*m_gitterNG,
        { u"NichtInListeAnzeigen"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s,
            u"StrasseHausNr"_s, u"PLZ"_s, u"Ort"_s, u"TelefonPrivat"_s, u"Email"_s, u"Suchmerkmale"_s,
            u"Referenz"_s });
    spalte->addWidget(m_gitterNG, 1);
    m_fusszeileNG = new QLabel;
    spalte->addWidget(m_fusszeileNG);
    connect(m_nichtGueltig.get(), &Dataset::currentChanged, this,
        [this] { m_fusszeileNG->setText(kontaktlistenZaehler(*m_nichtGueltig)); });
    connect(m_gitterNG, &QTableView::doubleClicked, this, [this, modell](const QModelIndex &index) {
        kontaktOeffnen(modell->zeilenwert(index.row(), u"Referenz"_s), false);
    });
    return seite;
}

kalvero::db::QueryDataset &TKontaktliste::tableKontaktliste() const
{
    return *m_liste;
}

kalvero::db::QueryDataset &TKontaktliste::queryNGKontakte() const
{
    return *m_nichtGueltig;
}

QTableView &TKontaktliste::wwDBGrid1() const
{
    return *m_gitter;
}

QTableView &TKontaktliste::wwDBGrid2() const
{
    return *m_gitterNG;
}

// The number runs from 0 to 4 in the order of the boxes, and at() requires it to be within that
// range.
QComboBox &TKontaktliste::suchmerkmal(int nummer) const
{
    return *m_merkmale.at(nummer);
}

QTabWidget &TKontaktliste::seiten() const
{
    return *m_seiten;
}

QAction &TKontaktliste::mehrfachauswahl() const
{
    return *m_mehrfach;
}

void TKontaktliste::setOder(bool oder)
{
    // Checking one button releases the other, because both belong to the same exclusive group.
    m_verknuepfung->button(oder ? 0 : 1)->setChecked(true);
}

void TKontaktliste::verbindungPruefen()
{
    // The window lives for the run; the main database may have been changed since.
    verbindungNachziehen(m_verbindung, { m_liste.get(), m_nichtGueltig.get(), m_suchmerkmale.get() });
}

void TKontaktliste::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A restore by the window system does not reload anything, and without a connection there is
    // nothing to read.
    if (event->spontaneous() || !m_verbindung)
        return;
    verbindungPruefen();
    // Override cursors are stacked, so this call needs its match at the end of the method; a
    // return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([this] {
        // Applies only to a closed list that still has the plain statement. If the user had
        // filtered it, the SQL differs and stays, so the filter survives closing and showing the
        // window.
        if (!m_liste->active() && m_liste->sql() == kontaktliste::listenSql())
            kontaktliste::ungefiltert(*m_liste);
        m_suchmerkmale->close();
        m_suchmerkmale->open();
        // The empty first item lets the user take a single box out of the filter again.
        QStringList merkmale { QString() };
        m_suchmerkmale->forEachRow({ &m_suchmerkmale->field(u"Suchmerkmale"_s) },
            [&](const QVariantList &werte) { merkmale << werte.value(0).toString(); });
        // clear() would lose what the user had chosen, so the text is saved and restored. This
        // also works for a characteristic that is no longer in the table.
        for (QComboBox *box : std::as_const(m_merkmale)) {
            const QString bisher = box->currentText();
            box->clear();
            box->addItems(merkmale);
            box->setCurrentText(bisher);
        }
        listeOeffnen();
    });
    drucklayoutsFuellen();
    QApplication::restoreOverrideCursor();
}

void TKontaktliste::listeOeffnen()
{
    QueryDataset &daten = m_seiten->currentIndex() == 0 ? *m_liste : *m_nichtGueltig;
    oeffnenFallsNoetig(daten);
}

// Both datasets are closed, then the one for the new page is opened. At most one of them holds
// rows, and every change of page reads its list afresh.
void TKontaktliste::seiteGewechselt()
{
    TDatensatzleiste::ausfuehren([this] {
        m_liste->close();
        m_nichtGueltig->close();
        listeOeffnen();
    });
}

void TKontaktliste::closeEvent(QCloseEvent *event)
{
    // Both lists are checked before anything is closed. If an open row cannot be saved, the event
    // is ignored and the window stays with its data as it was.
    for (QueryDataset *daten : { m_liste.get(), m_nichtGueltig.get() }) {
        if (!offeneZeileSpeichern(*daten)) {
            event->ignore();
            return;
        }
    }
    // A layout file loaded or saved earlier is brought up to the present column layout. Without
    // such a file m_gitterdatei is empty and nothing is written.
    if (!m_gitterdatei.isEmpty()) {
        kalvero::IniFile datei(m_gitterdatei);
        datei.writeString(gitterabschnitt(objectName(), m_gitter->objectName()), u"Spalten"_s,
            Gitterlayout::vonGitter(*m_gitter).text());
    }
    QWidget::closeEvent(event);
    m_liste->close();
    m_nichtGueltig->close();
    m_suchmerkmale->close();
}

void TKontaktliste::btnDatenAbrufenClick()
{
    QStringList felder;
    for (const QComboBox *box : std::as_const(m_merkmale))
        felder << box->currentText();
    const std::optional<kontaktliste::Filter> filter
        = kontaktliste::suchmerkmalFilter(*m_verbindung, felder, m_verknuepfung->checkedId() == 1);
    // No filter means the boxes gave no usable condition. The user is told and the list stays as
    // it is.
    if (!filter) {
        meldungen().information(kontaktliste::keinFilterText);
        return;
    }
    // Statement, count statement and parameters belong together and are replaced while the list is
    // closed. Old parameters are cleared first, since the new filter may use fewer or other names,
    // and the count must follow the same condition as the rows.
    TDatensatzleiste::ausfuehren([&] {
        m_liste->close();
        m_liste->setSql(filter->sql);
        m_liste->setCountSql(filter->zaehlSql);
        m_liste->clearParams();
        for (auto it = filter->parameter.cbegin(); it != filter->parameter.cend(); ++it)
            m_liste->setParam(it.key(), it.value());
        m_liste->open();
    });
}

void TKontaktliste::btnFilterAufhebenClick()
{
    for (QComboBox *box : std::as_const(m_merkmale))
        box->setCurrentText(QString());
    TDatensatzleiste::ausfuehren([this] {
        // Parameters of the former filter are dropped too, as the plain statement has no use for
        // them. The name order is restored even if the user had sorted by another column.
        m_liste->close();
        kontaktliste::ungefiltert(*m_liste);
        m_liste->clearParams();
        m_liste->setSort(kontaktliste::namensordnung);
        m_liste->open();
    });
}

void TKontaktliste::buchstabeClick(const QString &buchstabe)
{
    TDatensatzleiste::ausfuehren([&] {
        // The search needs an open list, which may be missing after a failed load, for example.
        oeffnenFallsNoetig(*m_liste);
        kontaktliste::buchstabeSuchen(*m_liste, buchstabe);
    });
}

void TKontaktliste::suchenClick(const QString &suchtext)
{
    // Emptying the field does not touch suchtext: the callers pass the copy that text() returned,
    // not the field's own string.
    m_suche->clear();
    const std::optional<double> referenz = kontaktImSchnellsuchfenster(suchtext);
    // Empty when the quick search ended without a contact; the current row then stays where it is.
    if (!referenz)
        return;
    TDatensatzleiste::ausfuehren([&] {
        // Only the position changes here. The statement is kept, so the search moves within the
        // list as it is filtered at the time.
        oeffnenFallsNoetig(*m_liste);
        m_liste->locate(u"Referenz"_s, *referenz);
    });
}

void TKontaktliste::serienbriefClick()
{
    serienbriefErstellen(*m_gitter, serienbrief::alleFelder());
}

void TKontaktliste::outlookClick()
{
    // An edited row is saved first so that the export includes the change. If saving fails, the
    // export does not start.
    if (!offeneZeileSpeichern(*m_liste))
        return;
    if (!meldungen().ask(u"Alle gelisteten Kontakte in MS-Outlook übernehmen?"_s))
        return;
    try {
        // The callback lets the window repaint during a long export. The success message follows
        // only if the call returns without throwing.
        outlookKontakteExportieren(*m_liste, outlookKontaktdatei(), [] { QApplication::processEvents(); });
        meldungen().information(u"Kontaktdaten übernommen"_s);
    } catch (const kalvero::Error &fehler) {
        meldungen().error(fehler.message());
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(fehler.message());
    }
}

void TKontaktliste::loeschenClick()
{
    if (!m_liste->active() || m_liste->isEmpty())
        return;
    const bool mehrfach = m_mehrfach->isChecked();
    if (!meldungen().ask(mehrfach ? u"Markierte Datensätze wirklich löschen?"_s : u"Datensatz löschen?"_s))
        return;
    QVariantList zeilen;
    // With multiple selection the marked rows are taken, otherwise only the current one. The rows
    // are noted before the deletion starts moving through the dataset.
    if (mehrfach)
        zeilen = markierteZeilen(*m_gitter);
    else
        zeilen << m_liste->bookmark();
    kontaktliste::Loeschergebnis ergebnis;
    TDatensatzleiste::ausfuehren([&] {
        // An edit or insert in progress is discarded, not saved, so that the deletion starts from
        // browse state.
        if (m_liste->state() != kalvero::db::DatasetState::Browse)
            m_liste->cancel();
        ergebnis = kontaktliste::kontakteLoeschen(*m_liste, zeilen);
    });
    // The marks are removed in either case, as they may refer to rows that are gone. Contacts that
    // were refused are then named in one message.
    m_gitter->clearSelection();
    if (!ergebnis.abgelehnt.isEmpty())
        meldungen().warning(u"Diese Kontakte wurden nicht gelöscht, weil noch Daten an ihnen hängen:\n"_s
            + ergebnis.abgelehnt.join(u'\n'));
}

// Runs the same pass over the list as archivordnerClick, with the same archive path; the two
// differ in the progress callback and the closing message.
void TKontaktliste::tapiClick()
{
    kontaktliste::Rundgangergebnis ergebnis;
    // The result is filled through the reference. If ausfuehren returns false, it may be
    // incomplete, so the method ends without reporting on it.
    if (!TDatensatzleiste::ausfuehren(
            [&] { ergebnis = kontaktliste::kontakteAufbereiten(*m_liste, pw().archivpfad); }))
        return;
    if (!ergebnis.fehler.isEmpty())
        meldungen().warning(ergebnis.fehler.join(u'\n'));
    meldungen().information(u"TAPI-Rufnummern aufbereitet / TAPI-CallingPartyNumbers generated"_s);
}

void TKontaktliste::archivordnerClick()
{
    kontaktliste::Rundgangergebnis ergebnis;
    // The callback handles pending events during the pass, so the window keeps repainting while
    // folders are worked through.
    if (!TDatensatzleiste::ausfuehren([&] {
            ergebnis = kontaktliste::kontakteAufbereiten(
                *m_liste, pw().archivpfad, [] { QApplication::processEvents(); });
        }))
        return;
    if (!ergebnis.fehler.isEmpty())
        meldungen().warning(ergebnis.fehler.join(u'\n'));
    meldungen().information(u"Archivordner erstellt / Archive-Folders created"_s);
}

void TKontaktliste::drucklayoutsFuellen()
{
    const QString bisher = m_drucklayout->currentText();
    // The list starts with the built-in layouts, so these can still be chosen when the query below
    // yields nothing.
    QStringList namen = berichtsnamen::kontaktlistenLayouts();
    TDatensatzleiste::ausfuehren([&] {
        QSqlQuery abfrage
            = m_verbindung->exec(u"SELECT Berichtsname FROM EigeneBerichte WHERE Formular = :formular"_s,
                { { u"formular"_s, u"KontaktListe"_s } });
        while (abfrage.next())
            namen << abfrage.value(0).toString();
    });
    m_drucklayout->clear();
    m_drucklayout->addItems(namen);
    // The box is not editable, so this selects the name only if it still exists. Otherwise the
    // first layout stays selected.
    if (!bisher.isEmpty())
        m_drucklayout->setCurrentText(bisher);
}

void TKontaktliste::neuesDrucklayoutClick()
{
    const std::optional<QString> name = TEingabedialog::textErfragen(
        this, u"Neues Drucklayout anlegen"_s, u"Bitte geben Sie den Namen für das neue Drucklayout ein:"_s);
    // The name is trimmed only for this test; it is stored as typed, with any spaces around it.
    if (!name || name->trimmed().isEmpty())
        return;
    TDatensatzleiste::ausfuehren([&] {
        // The check ignores Formular, so a name already used by a report of another form is
        // refused as well.
        const QVariant vorhanden = m_verbindung->scalar(
            u"SELECT COUNT(*) FROM EigeneBerichte WHERE Berichtsname = :name"_s, { { u"name"_s, *name } });
        if (vorhanden.toInt() > 0) {
            meldungen().information(
                u"Dieses Drucklayout existiert bereits ... bitte wiederholen Sie den Vorgang mit einem anderen Namen."_s);
            // Leaves only the lambda, which skips the insert and the messages after it.
            return;
        }
        m_verbindung->exec(u"INSERT INTO EigeneBerichte (Berichtsname, Formular) VALUES (:name, :formular)"_s,
            { { u"name"_s, *name }, { u"formular"_s, u"KontaktListe"_s } });
        // The box must be refilled before the new name is selected, because it can select only
        // names it already contains.
        drucklayoutsFuellen();
        m_drucklayout->setCurrentText(*name);
        meldungen().information(
            u"Das Drucklayout wurde angelegt. Sie können es jetzt mit dem FR-Designer erstellen "_s);
    });
}

void TKontaktliste::gitterdateiLaden()
{
    const QString datei
        = QFileDialog::getOpenFileName(this, {}, pw().programmpfad, u"Gitterdateien (*.GRD)"_s);
    if (datei.isEmpty())
        return;
    // Remembering the file also makes closeEvent write the columns back to it, so later changes to
    // the layout end up there without another save.
    m_gitterdatei = datei;
    const kalvero::IniFile ini(datei);
    // The section is formed from the object names of window and grid. Renaming either would leave
    // layouts in existing files unfound.
    Gitterlayout::ausText(ini.readString(gitterabschnitt(objectName(), m_gitter->objectName()), u"Spalten"_s))
        .anwenden(*m_gitter);
}

void TKontaktliste::gitterdateiSpeichern()
{
    QString datei = QFileDialog::getSaveFileName(this, {}, pw().programmpfad, u"Gitterdateien (*.GRD)"_s);
    if (datei.isEmpty())
        return;
    // The dialog may return a name without an ending: "Liste" becomes "Liste.GRD", while
    // "liste.grd" is kept because case is ignored.
    if (!datei.endsWith(u".GRD"_s, Qt::CaseInsensitive))
        datei += u".GRD"_s;
    m_gitterdatei = datei;
    kalvero::IniFile ini(datei);
    ini.writeString(gitterabschnitt(objectName(), m_gitter->objectName()), u"Spalten"_s,
        Gitterlayout::vonGitter(*m_gitter).text());
}

void TKontaktliste::zelleGeklickt(const QModelIndex &index)
{
    if (!m_modell->istLink(index))
        return;
    const QString feld = m_modell->feldname(index);
    const QString wert = m_modell->data(index, Qt::DisplayRole).toString();
    const QVariant referenz = m_modell->zeilenwert(index.row(), u"Referenz"_s);
    // These two open the contact by the row's Referenz and come before the test for blank text, so
    // even an empty customer number leads to the contact.
    if (feld.compare(u"Referenz"_s, Qt::CaseInsensitive) == 0
        || feld.compare(u"Kundennummer"_s, Qt::CaseInsensitive) == 0) {
        kontaktOeffnen(referenz, false);
        return;
    }
    if (wert.trimmed().isEmpty())
        return;
    if (feld.compare(u"ArchivReferenz"_s, Qt::CaseInsensitive) == 0) {
        // Only a folder directly below the archive: the reference never leads elsewhere.
        const QDir archiv(pw().archivpfad);
        // The path is tested for being empty because QDir would take an empty one for the current
        // directory. A plain folder name passes, while "a/b" or ".." opens nothing.
        if (!pw().archivpfad.isEmpty() && !wert.contains(u'/') && !wert.contains(u"..")
            && archiv.exists(wert))
            QDesktopServices::openUrl(QUrl::fromLocalFile(archiv.filePath(wert)));
        return;
    }
    // Of the fields set as links, only the telephone fields get this far. The number goes out with
    // the contact's reference as a text key.
    SendTapiData(kalvero::db::formatKey(referenz.toDouble()), wert);
}

void TKontaktliste::fusszeileAuffrischen()
{
    m_fusszeile->setText(u"Kundennummer: "_s + kontaktlistenZaehler(*m_liste));
}

void TKontaktliste::inspektorAuffrischen()
{
    // Skipped while the panel is hidden, so moving through the list does not gather every field's
    // text for nothing. Switching the panel on fills it for the current row.
    if (!m_inspektor->isVisible() || !m_liste->active())
        return;
    QStringList zeilen;
    for (const kalvero::db::Field *feld : m_liste->fields())
        zeilen << feld->name() + u": "_s + m_liste->value(feld->name()).toString();
    m_inspektor->setPlainText(zeilen.join(u'\n'));
}
