/*
 * Shows the call journal and the phone number index on two pages of one window. Each showing
 * follows the current main connection, takes over new calls and reloads the journal; the index is
 * read only when its page is in front. Edits pass through the hooks set in the constructor, which
 * fill the derived values before a row is saved. A click on a number dials, and a click on a
 * customer key opens the contact. Closing first saves the open rows of both pages.
 */
#include "correspondence/anrufe/tapianruf.h"

#include "contacts/schnellsuchabfrage.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/mainwindow/form1.h"
#include "core/organisation/datensatzleiste.h"
#include "core/records/kontaktregeln.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The journal's colours, its two link columns and the few columns the user may change.
class Anrufjournalmodell : public kalvero::db::DatasetModel
{
public:
    using DatasetModel::DatasetModel;

    // Used both for the look of a cell and by linkKlick, so what is drawn as a link and what
    // reacts to a click stay the same columns.
    static bool istLink(const QString &feld)
    {
        return feld.compare(u"Rufnummer"_s, Qt::CaseInsensitive) == 0
            || feld.compare(u"Kundennummer"_s, Qt::CaseInsensitive) == 0;
    }

    QString feldname(const QModelIndex &index) const
    {
        // A column without a field gives an empty name, which matches none of the comparisons
        // below: such a cell is no link, has no colour and cannot be edited.
        const kalvero::db::Field *f = fieldAt(index.column());
        return f ? f->name() : QString();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The names are in lower case because they are compared with the lowered field name.
        static const QStringList aenderbar { u"notiz"_s, u"abrechnen"_s, u"abgerechnetam"_s,
            u"stundensatz"_s };
        Qt::ItemFlags f = DatasetModel::flags(index);
        // The check flag has to go as well as the edit flag, since a click on a check box changes
        // the value without opening an editor.
        if (!aenderbar.contains(feldname(index).toLower()))
            f &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        return f;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole) {
            const int farbe = zellfarbe(index);
            // Colour 0 stands for unpainted and becomes an empty value, which leaves the view its
            // normal background. Black can therefore not be used as a cell colour.
            return farbe ? QVariant(schnellsuche::ausFarbnummer(farbe)) : QVariant();
        }
        if (istLink(feldname(index)) && role == Qt::ForegroundRole)
            return QColor(Qt::blue);
        if (istLink(feldname(index)) && role == Qt::FontRole) {
            QFont schrift;
            schrift.setUnderline(true);
            return schrift;
        }
        return DatasetModel::data(index, role);
    }

private:
    QVariant zeilenwert(const QModelIndex &index, const QString &feld) const
    {
        // Reads the row being painted, not the current record of the dataset. Without a dataset or
        // field the result is empty and counts as 0 or false in the conversions.
        Dataset *daten = dataset();
        kalvero::db::Field *f = daten ? daten->findField(feld) : nullptr;
        return f ? daten->viewValue(index.row(), f->index()) : QVariant();
    }

    int zellfarbe(const QModelIndex &index) const
    {
        const QString feld = feldname(index).toLower();
        if (feld == u"anruftyp"_s)
            return anruftypFarbe(zeilenwert(index, u"AnrufTyp"_s).toInt());
        // The colour of the minutes also depends on another column of the same row: 12 minutes are
        // painted as long when the call is to be billed and not at all otherwise.
        if (feld == u"dauerminuten"_s)
            return minutenFarbe(
                zeilenwert(index, u"DauerMinuten"_s).toInt(), zeilenwert(index, u"abrechnen"_s).toBool());
        if (feld == u"kundennummer"_s || feld == u"teilnehmer"_s)
            return kontaktfeldFarbe(zeilenwert(index, feldname(index)).toString());
        return 0;
    }
};

const QStringList &journalspalten()
{
    // ArtText is no column of the journal table but the calculated field that the constructor
    // adds.
    static const QStringList spalten { u"AnrufTyp"_s, u"ArtText"_s, u"Rufnummer"_s, u"Datum"_s, u"Notiz"_s,
        u"DauerMinuten"_s, u"Kosten"_s, u"abrechnen"_s, u"AbgerechnetAm"_s, u"Nebenstelle"_s, u"DatumKurz"_s,
        u"FBox"_s, u"Stundensatz"_s, u"erstellt"_s, u"AnrufArt"_s, u"geaendert"_s, u"Kundennummer"_s,
        u"Teilnehmer"_s, u"bis"_s, u"Dauer"_s, u"Jahr"_s, u"Monat"_s, u"MonatJahr"_s, u"Tag"_s,
        u"NameFritzBox"_s };
    return spalten;
}

QList<Datensatzknopf> anrufKnoepfe()
{
    using D = Datensatzknopf;
    return { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Einfuegen, D::Loeschen, D::Bearbeiten,
        D::Uebernehmen, D::Abbrechen };
}

// "Liste in Excel exportieren" of one page.
QPushButton *anrufExportknopf(QWidget *fenster, QTableView *gitter, const QString &dateiname)
{
    auto *knopf = new QPushButton(u"Liste in Excel exportieren"_s);
    // The window is the context object, so the connection ends with it. The file name is captured
    // by value because the parameter is gone by the time of the click.
    QObject::connect(knopf, &QPushButton::clicked, fenster,
        [fenster, gitter, dateiname] { wwgridexcelexport(*gitter, dateiname, programmExportwege(fenster)); });
    return knopf;
}

// Enter in the index grid moves to the next cell, at the end of a row to the next row.
class EnterZurNaechstenZelle : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objekt, QEvent *ereignis) override
    {
        auto *gitter = qobject_cast<QTableView *>(objekt);
        // Returning false lets the grid handle the event as usual; true, at the end, swallows the
        // key.
        if (!gitter || ereignis->type() != QEvent::KeyPress)
            return false;
        const int taste = static_cast<QKeyEvent *>(ereignis)->key();
        if (taste != Qt::Key_Return && taste != Qt::Key_Enter)
            return false;
        const QModelIndex jetzt = gitter->currentIndex();
        if (!jetzt.isValid())
            return false;
        // The shown order of the columns, which the user may have changed.
        const QHeaderView *kopf = gitter->horizontalHeader();
        QList<int> folge;
        for (int sichtbar = 0; sichtbar < kopf->count(); ++sichtbar) {
            const int spalte = kopf->logicalIndex(sichtbar);
            if (!kopf->isSectionHidden(spalte))
                folge << spalte;
        }
        // The search is by logical column within the visible order. A current cell in a hidden
        // column is not found and leaves the key to the grid.
        const qsizetype stelle = folge.indexOf(jetzt.column());
        if (folge.isEmpty() || stelle < 0)
            return false;
        const bool zeilenende = stelle + 1 >= folge.size();
        const int spalte = folge.at(zeilenende ? 0 : stelle + 1);
        // With the columns shown as 2, 0, 1, Enter in column 1 of row 3 goes to column 2 of row 4.
        // In the last row the row number is held, so the move goes back to the first shown cell of
        // that same row.
        const int zeile
            = zeilenende ? std::min(jetzt.row() + 1, gitter->model()->rowCount() - 1) : jetzt.row();
        gitter->setCurrentIndex(gitter->model()->index(zeile, spalte));
        return true;
    }
};

QLabel *anrufLegende(const QString &text, int farbe)
{
    auto *label = new QLabel(text);
    // A label does not paint its background by itself; without this the palette colour would not
    // be seen.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, schnellsuche::ausFarbnummer(farbe));
    label->setPalette(palette);
    label->setMargin(3);
    return label;
}

} // namespace

TTapiAnruf::TTapiAnruf(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(std::move(verbindung))
    , m_anrufe(std::make_unique<kalvero::db::QueryDataset>(m_verbindung))
    , m_nummern(std::make_unique<kalvero::db::TableDataset>(m_verbindung))
    , m_seiten(new QTabWidget)
    , m_journal(new QTableView)
    , m_nummerngitter(new QTableView)
    , m_notiz(new QLineEdit)
    , m_alle(new QCheckBox(u"alle anzeigen"_s))
    , m_bindung(nullptr)
{
    setObjectName(u"TapiAnruf"_s);
    setWindowTitle(u"TAPI-Anruf"_s);
    m_anrufe->setObjectName(u"queryAnrufe"_s);
    m_anrufe->setUpdateTable(u"FritzBoxAnrufe"_s);
    // Read in pages: with "alle anzeigen" the journal may hold years of calls.
    m_anrufe->setSort(u"Datum DESC"_s);
    m_anrufe->addCalculatedField(u"ArtText"_s, QMetaType::QString);
    // The text is derived from AnrufTyp for each row, so it follows the type and is not stored.
    m_anrufe->onCalcFields = [](Dataset &zeile) {
        zeile.setValue(u"ArtText"_s, anrufArtText(zeile.value(u"AnrufTyp"_s).toInt()));
    };
    m_anrufe->onNewRecord = [](Dataset &zeile) { journalzeileVorbelegen(zeile); };
    // The rate is read at every save and through the row's own connection, so it still comes from
    // the right database after verbindungFolgen has switched.
    m_anrufe->beforePost = [](Dataset &zeile) {
        journalzeileVorDemSpeichern(zeile, kalvero::Clock::now(), beraterStundensatz(*zeile.connection()));
    };
    // Set in the open hook because journalLaden closes and reopens the dataset at each load.
    m_anrufe->afterOpen = [](Dataset &daten) {
        daten.field(u"AnrufTyp"_s).setDisplayLabel(u"Typ"_s);
        daten.field(u"DauerMinuten"_s).setDisplayLabel(u"Min."_s);
    };
    m_nummern->setObjectName(u"tableTelefonnummern"_s);
    m_nummern->setTableName(u"Telefonnummern"_s);
    // Must exist before journalseite runs, which binds the note field through it.
    m_bindung = new Feldbindung(m_anrufe.get(), this);

    auto *leiste = new QToolBar;
    QAction *hilfe = leiste->addAction(u"Hilfe"_s);
    hilfe->setToolTip(u"Hilfe zu diesem Formular öffnen"_s);
    connect(hilfe, &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"TapiAnruf.htm"_s);
    });
    QAction *schliessen = leiste->addAction(u"Schließen"_s);
    schliessen->setToolTip(u"Fenster schließen"_s);
    connect(schliessen, &QAction::triggered, this, &QWidget::close);

    // The order of the pages matters: the index page must be number 1, which the handler below and
    // showEvent both test.
    m_seiten->addTab(journalseite(), u"Tapi Rufaufbau"_s);
    m_seiten->addTab(nummernseite(), u"Telefonnummern"_s);
    connect(m_seiten, &QTabWidget::currentChanged, this, [this](int seite) {
        if (seite == 1)
            telefonnummernLaden();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addWidget(m_seiten, 1);
    resize(1100, 650);
    // Comes last, when all the widgets of both pages exist.
    if (GF)
        GF->translation(this);
}

TTapiAnruf::~TTapiAnruf() = default;

QWidget *TTapiAnruf::journalseite()
{
    m_journal->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_journal, *new Anrufjournalmodell(m_anrufe.get(), this), true);
    gitterSpalten(*m_journal, journalspalten());
    // Columns fit the rows in sight: measuring a thousand rows would read them all.
    m_journal->horizontalHeader()->setResizeContentsPrecision(0);
    m_journal->setStyleSheet(u"QToolTip { background-color: #ebebeb; }"_s);
    // Every click is passed on; linkKlick itself drops those outside the link columns.
    connect(m_journal, &QTableView::clicked, this,
        [this](const QModelIndex &index) { linkKlick(index.row(), index.column()); });
    m_notiz->setObjectName(u"dbeditNotiz"_s);
    m_bindung->binde(m_notiz, u"Notiz"_s);
    m_alle->setToolTip(u"ohne dieses Häkchen werden nur die letzten 200 Einträge geladen"_s);
    // Ticked loads with 0, which means no limit; cleared loads the short list.
    connect(m_alle, &QCheckBox::toggled, this,
        [this](bool alle) { journalLaden(alle ? 0 : journalKurzeAnzahl); });

    auto *datenleiste = new TDatensatzleiste(anrufKnoepfe());
    datenleiste->setDataset(m_anrufe.get());
    auto *kopf = new QHBoxLayout;
    kopf->addWidget(datenleiste);
    kopf->addWidget(m_alle);
    kopf->addStretch();
    kopf->addWidget(anrufLegende(u"Eingehend. Telefonat"_s, farbeEingehend));
    kopf->addWidget(anrufLegende(u"ausgehender Anruf"_s, farbeAusgehend));
    kopf->addWidget(anrufLegende(u"Anruf verpasst"_s, farbeVerpasst));
    kopf->addWidget(anrufExportknopf(this, m_journal, u"Telefonate.xls"_s));
    auto *notiz = new QHBoxLayout;
    notiz->addWidget(new QLabel(u"Notiz:"_s));
    notiz->addWidget(m_notiz, 1);

    // The widgets made without a parent get one when the layouts are attached to the page, and the
    // page gets its own from addTab, so the window deletes them all.
    auto *seite = new QWidget;
    auto *layout = new QVBoxLayout(seite);
    layout->addLayout(kopf);
    layout->addWidget(m_journal, 1);
    layout->addLayout(notiz);
    return seite;
}

QWidget *TTapiAnruf::nummernseite()
{
    m_nummerngitter->setObjectName(u"gridTelefonnummern"_s);
    gitterBinden(*m_nummerngitter, *new kalvero::db::DatasetModel(m_nummern.get(), this), true);
    gitterSpalten(*m_nummerngitter, { u"Telefonnummer"_s, u"Teilnehmer"_s, u"Kundennummer"_s, u"APID"_s });
    // The grid is the parent of the filter, so both end together.
    m_nummerngitter->installEventFilter(new EnterZurNaechstenZelle(m_nummerngitter));
    auto *datenleiste = new TDatensatzleiste(anrufKnoepfe());
    datenleiste->setDataset(m_nummern.get());
    auto *kopf = new QHBoxLayout;
    kopf->addWidget(datenleiste);
    kopf->addStretch();
    kopf->addWidget(anrufExportknopf(this, m_nummerngitter, u"Telefonnummern.xls"_s));
    auto *seite = new QWidget;
    auto *layout = new QVBoxLayout(seite);
    layout->addLayout(kopf);
    layout->addWidget(m_nummerngitter, 1);
    return seite;
}

kalvero::db::QueryDataset &TTapiAnruf::queryAnrufe() const
{
    return *m_anrufe;
}

kalvero::db::TableDataset &TTapiAnruf::tableTelefonnummern() const
{
    return *m_nummern;
}

QTableView &TTapiAnruf::wwDBGrid1() const
{
    return *m_journal;
}

QTableView &TTapiAnruf::gridTelefonnummern() const
{
    return *m_nummerngitter;
}

QCheckBox &TTapiAnruf::cbAlle() const
{
    return *m_alle;
}

QTabWidget &TTapiAnruf::seiten() const
{
    return *m_seiten;
}

void TTapiAnruf::journalLaden(int anzahl)
{
    if (!m_verbindung)
        return;
    try {
        // The take-over runs before the query so that the new calls are already in the list. It is
        // caught on its own, because a failure here must not stop the journal from being shown.
        anrufeUebernehmen(*m_verbindung);
    } catch (const std::exception &fehler) {
        // The rows stay in the call table for the next showing; the journal still opens.
        if (GF)
            GF->writelogentry(u"Übernahme der Anrufe: "_s + fehlertext(fehler));
    }
    // The SQL text changes with the number of rows, so the dataset is closed, given the new text
    // and opened again. The columns are fitted only when ausfuehren reports success.
    if (TDatensatzleiste::ausfuehren([&] {
            m_anrufe->close();
            m_anrufe->setSql(journalAbfrage(anzahl));
            m_anrufe->open();
        }))
        wwgridautosize(*m_journal);
}

void TTapiAnruf::linkKlick(int zeile, int spalte)
{
    // The cast relies on journalseite having bound a DatasetModel to this grid; another kind of
    // model, such as a sorting proxy, would break it.
    auto *modell = static_cast<kalvero::db::DatasetModel *>(m_journal->model());
    const kalvero::db::Field *feld = modell->fieldAt(spalte);
    if (!feld || !m_anrufe->active() || !Anrufjournalmodell::istLink(feld->name()))
        return;
    // The values below come from the current record, so the dataset must first move to the clicked
    // row.
    m_anrufe->moveToViewRow(zeile);
    const QString kunde = m_anrufe->value(u"Kundennummer"_s).toString();
    if (feld->name().compare(u"Rufnummer"_s, Qt::CaseInsensitive) == 0) {
        SendTapiData(kunde, m_anrufe->value(u"Rufnummer"_s).toString());
        return;
    }
    QAction *kontakte = Form1 ? Form1->aktion(u"ActKontaktverwaltung"_s) : nullptr;
    // Tested before the reference is set, so a click that cannot open the contacts leaves the
    // current reference alone.
    if (!kontakte || !kontakte->isEnabled())
        return;
    // Set before the action is triggered, so that the key is already in place when the action
    // runs.
    pw().aktuelleReferenz = kunde;
    kontakte->trigger();
}

void TTapiAnruf::telefonnummernLaden()
{
    if (!m_verbindung)
        return;
    // Closing first makes the open read the table afresh, with changes made since the last visit
    // to the page.
    TDatensatzleiste::ausfuehren([&] {
        m_nummern->close();
        m_nummern->open();
    });
}

// The window lives for the run; the main database may have been changed or disconnected since
// the last showing.
void TTapiAnruf::verbindungFolgen()
{
    // Compares the connection objects, not their settings. A null connection is taken over too,
    // which is why both loading methods test for one before they read.
    if (!DM2 || DM2->ADOConnection1 == m_verbindung)
        return;
    m_verbindung = DM2->ADOConnection1;
    m_anrufe->setConnection(m_verbindung);
    m_nummern->setConnection(m_verbindung);
}

void TTapiAnruf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Reloading then would reset the tick and the list while the user is working.
    if (event->spontaneous())
        return;
    // Goes first, so that everything loaded below comes from the current database.
    verbindungFolgen();
    // Clearing a ticked box would otherwise fire its handler and load the 200 rows just before the
    // 100 are loaded. The block lasts until the method ends.
    const QSignalBlocker still(m_alle);
    m_alle->setChecked(false);
    journalLaden(journalErsteAnzahl);
    // The page may have been left in front at the last closing; no page change is signalled then,
    // so the index must be loaded here.
    if (m_seiten->currentIndex() == 1)
        telefonnummernLaden();
}

// A note being typed is saved on closing; one that cannot be saved keeps the window open.
void TTapiAnruf::closeEvent(QCloseEvent *event)
{
    // The journal row is tried first; if it cannot be saved, the index row is not attempted.
    if (!offeneZeileSpeichern(*m_anrufe) || !offeneZeileSpeichern(*m_nummern)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Closed only after both saves have succeeded; the next showing opens the journal again
    // through journalLaden.
    m_anrufe->close();
}
