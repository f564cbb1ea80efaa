/*
 * Shows several lists of due items, each with its own query, grid and panel, addressed by the same
 * Todayliste value. The constructor only prepares the queries; showing the window takes over the
 * current connection, restores the panel places and then loads the lists. A refresh computes the
 * date bounds once and stores them, and both the single list loads and the report work with these
 * stored bounds. Closing first saves an open acquisition row and is refused if that fails; after
 * that the places are stored and the queries closed.
 */
#include "correspondence/heute/today.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "correspondence/aufgaben/aufgabenregeln.h"
#include "correspondence/berichtsknoepfe.h"
#include "correspondence/einzeltermin.h"
#include "correspondence/heute/todaypanel.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ini/inifile.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The staff member's number on the staff member's colour; a task's status as its text.
class Todaymodell : public kalvero::db::DatasetModel
{
public:
    using DatasetModel::DatasetModel;

    // Cells not handled here fall through to the base model, including cells of lists that lack
    // the fields looked for.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const kalvero::db::Field *feld = fieldAt(index.column());
        // The dataset's name is checked as well as the field's, so a Status column in another list
        // keeps its plain value.
        if (feld && dataset()->objectName() == todayAbfrage(Todayliste::Aufgaben).name
            && feld->name().compare(u"Status"_s, Qt::CaseInsensitive) == 0) {
            if (role == Qt::DisplayRole)
                return aufgabeText(aufgabeStatus(), DatasetModel::data(index, ValueRole));
            if (role == Qt::TextAlignmentRole)
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (role == Qt::BackgroundRole) {
            const kalvero::db::Field *f = fieldAt(index.column());
            Dataset *daten = dataset();
            kalvero::db::Field *farbe = daten ? daten->findField(u"PFarbe"_s) : nullptr;
            if (f && farbe && f->name().compare(u"Personalnummer"_s, Qt::CaseInsensitive) == 0) {
                // The colour is read for the row being painted, not for the dataset's current
                // record, which may be a different one.
                return personalzellfarbe(daten->viewValue(index.row(), farbe->index()));
            }
        }
        return DatasetModel::data(index, role);
    }
};

// The German titles of the shown columns, and the format of the follow-up's day and time.
void todayFormate(Dataset &daten, Todayliste liste)
{
    for (const QString &spalte : todayAbfrage(liste).spalten) {
        const QString titel = todaySpaltentitel(spalte);
        // A column the query does not return, or one without a title, is skipped and keeps its
        // label.
        if (kalvero::db::Field *feld = daten.findField(spalte); feld && !titel.isEmpty())
            feld->setDisplayLabel(titel);
    }
    if (liste != Todayliste::Wiedervorlagen)
        return;
    // Field formats write the month as mm and minutes as nn, unlike Qt's own format strings, where
    // the month is MM as in the date box.
    daten.field(u"WVDatum"_s).setDisplayFormat(u"ddd, dd.mm.yyyy"_s);
    daten.field(u"WVUhrzeit"_s).setDisplayFormat(u"hh:nn"_s);
}

} // namespace

TToday::TToday(std::shared_ptr<kalvero::db::Connection> verbindung, const QString &todayIni, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(std::move(verbindung))
    , m_todayIni(todayIni)
    , m_datumBis(new QDateEdit)
{
    setObjectName(u"Today"_s);
    setWindowTitle(u"Heute / Today"_s);

    auto *flaeche = new QWidget;
    flaeche->setObjectName(u"Panelflaeche"_s);
    // The loop index is the enum value, and abfrage() and panel() use the same value to index the
    // arrays.
    for (int i = 0; i < todayListen; ++i) {
        const auto liste = Todayliste(i);
        const Todayabfrage &art = todayAbfrage(liste);
        auto &abfrage = m_abfragen.at(std::size_t(i));
        abfrage = std::make_unique<kalvero::db::QueryDataset>(m_verbindung);
        todayAbfrageVorbereiten(*abfrage, liste);
        // Set before the first open and run after each one, so titles and formats are applied
        // again on every reload.
        abfrage->afterOpen = [liste](Dataset &daten) { todayFormate(daten, liste); };
        auto *gitter = new QTableView;
        gitter->setObjectName(u"wwDBGrid%1"_s.arg(i + 1));
        gitterBinden(*gitter, *new Todaymodell(abfrage.get(), this), liste == Todayliste::Akquisitionen);
        gitterSpalten(*gitter, art.spalten);
        // Columns fit the rows in sight: measuring a thousand rows of every list would read them all.
        gitter->horizontalHeader()->setResizeContentsPrecision(0);
        gitter->setStyleSheet(u"QToolTip { background-color: #ebebeb; }"_s);
        // Only these two lists have rows that open in the appointment dialog.
        if (liste == Todayliste::Termine || liste == Todayliste::Wiedervorlagen)
            connect(gitter, &QTableView::doubleClicked, this,
                [this, liste](const QModelIndex &index) { terminOeffnen(liste, index.row()); });
        auto *panel = new TTodaypanel(art.panel, art.caption, gitter, flaeche);
        panel->setLage(todayStandardlage(liste));
        m_panels.at(std::size_t(i)) = panel;
    }
    // The scroll area stretches this surface with the window but never below this size; in a
    // smaller window scroll bars appear, so panels stay reachable.
    flaeche->setMinimumSize(1150, 720);
    auto *rollen = new QScrollArea;
    rollen->setWidget(flaeche);
    rollen->setWidgetResizable(true);

    auto *leiste = new QToolBar;
    QAction *neuLaden = leiste->addAction(u"Daten aktualisieren"_s);
    neuLaden->setToolTip(u"Daten aktualisieren (in den Listen unten)"_s);
    connect(neuLaden, &QAction::triggered, this, &TToday::aktualisieren);
    leiste->addWidget(new QLabel(u" Datum bis: "_s));
    m_datumBis->setObjectName(u"DatumBis"_s);
    m_datumBis->setCalendarPopup(true);
    m_datumBis->setDisplayFormat(u"dd.MM.yyyy"_s);
    // Set once when the window is built. Showing the window again keeps the day the user chose
    // last.
    m_datumBis->setDate(kalvero::Clock::today());
    // Typing a date reports only when editing ends, by Enter or loss of focus; the click in the
    // popup calendar is connected too, so that a picked day loads at once.
    connect(m_datumBis, &QDateEdit::editingFinished, this, &TToday::aktualisieren);
    connect(m_datumBis->calendarWidget(), &QCalendarWidget::clicked, this, &TToday::aktualisieren);
    leiste->addWidget(m_datumBis);
    leiste->addSeparator();
    // The function is handed over to be called when a report is requested, so it sees the lists
    // and bounds of that moment.
    berichtsknoepfeAnfuegen(*leiste,
        { Berichtsverb::Vorschau, Berichtsverb::Bearbeitung, Berichtsverb::Druck, Berichtsverb::Export },
        [this] { return berichtVorbereiten(); });
    leiste->addSeparator();
    QAction *hilfe = leiste->addAction(u"Hilfe"_s);
    hilfe->setToolTip(u"Hilfe zu diesem Formular öffnen"_s);
    connect(hilfe, &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"today.htm"_s);
    });
    QAction *schliessen = leiste->addAction(u"Schließen"_s);
    schliessen->setToolTip(u"Fenster schließen"_s);
    connect(schliessen, &QAction::triggered, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addWidget(rollen, 1);
    resize(1200, 800);
    if (GF)
        GF->translation(this);
}

// Defined here because the header only forward-declares QueryDataset, and destroying the
// unique_ptr members needs the complete type.
TToday::~TToday() = default;

kalvero::db::QueryDataset &TToday::abfrage(Todayliste liste) const
{
    return *m_abfragen.at(std::size_t(liste));
}

TTodaypanel &TToday::panel(Todayliste liste) const
{
    return *m_panels.at(std::size_t(liste));
}

QDateEdit &TToday::DatumBis() const
{
    return *m_datumBis;
}

void TToday::aktualisieren()
{
    // Today is read again at each refresh, so a window left open past midnight moves on to the new
    // day.
    m_grenzen = todayGrenzen(kalvero::Clock::today(), m_datumBis->date());
    if (GF) {
        GF->berichte().kontext.setBerichtsvariable(1, todayDatumstext(m_grenzen.heute.date()));
        GF->berichte().kontext.setBerichtsvariable(2, todayDatumstext(m_grenzen.bis.date()));
    }
    for (int i = 0; i < todayListen; ++i)
        listeLaden(Todayliste(i));
}

void TToday::listeLaden(Todayliste liste)
{
    if (!m_verbindung)
        return;
    kalvero::db::QueryDataset &daten = abfrage(liste);
    // The query is closed first, so that it opens anew with the new bounds. If loading fails, only
    // this list skips the column sizing; the loop in aktualisieren goes on to the next one.
    const bool geladen = TDatensatzleiste::ausfuehren([&] {
        daten.close();
        todayGrenzenBinden(daten, liste, m_grenzen);
        daten.open();
    });
    QTableView &gitter = panel(liste).gitter();
    if (!geladen)
        return;
    wwgridautosize(gitter);
    if (liste != Todayliste::Termine)
        return;
    // The cast relies on the constructor, which binds a Todaymodell to each grid.
    auto *modell = static_cast<kalvero::db::DatasetModel *>(gitter.model());
    const int notiz = modell->columnOf(u"TerminNotiz"_s);
    // Must follow the automatic sizing, which would otherwise set this width again. At an average
    // character width of 7 pixels the note column becomes 560 wide.
    if (notiz >= 0)
        gitter.setColumnWidth(notiz, QFontMetrics(gitter.font()).averageCharWidth() * 80);
}

void TToday::terminOeffnen(Todayliste liste, int zeile)
{
    kalvero::db::QueryDataset &daten = abfrage(liste);
    // An invalid index carries row -1.
    if (!daten.active() || zeile < 0)
        return;
    // value() reads the current record, so the dataset has to be moved to the clicked row first.
    daten.moveToViewRow(zeile);
    const QString uid = daten.value(u"UID"_s).toString();
    if (uid.isEmpty())
        return;
    // This runs from a signal, and an exception must not pass through Qt's event handling, so it
    // ends here as a message.
    try {
        einzelterminOeffnen(uid, this);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
    // Reloads just this list, after an error too, with the bounds of the last refresh.
    listeLaden(liste);
}

bool TToday::berichtVorbereiten()
{
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = berichtsnamen::today;
    // The numbers are the places under which the report finds its data, so they must stay as they
    // are even if the order of the lists changes. The lists are handed over as loaded, without a
    // new query.
    kontext.setBerichtsdaten(1, DM2 ? DM2->tablesysdat : nullptr);
    kontext.setBerichtsdaten(2, &abfrage(Todayliste::Termine));
    kontext.setBerichtsdaten(3, &abfrage(Todayliste::Geburtstage));
    kontext.setBerichtsdaten(4, &abfrage(Todayliste::Wiedervorlagen));
    kontext.setBerichtsdaten(5, &abfrage(Todayliste::Akquisitionen));
    kontext.setBerichtsdaten(6, &abfrage(Todayliste::Aufgaben));
    // The verbs clear the context after every run; the bounds are those of the last refresh.
    kontext.setBerichtsvariable(1, todayDatumstext(m_grenzen.heute.date()));
    kontext.setBerichtsvariable(2, todayDatumstext(m_grenzen.bis.date()));
    return true;
}

void TToday::lagenLaden()
{
    const kalvero::IniFile ini(m_todayIni);
    for (int i = 0; i < todayListen; ++i) {
        const auto liste = Todayliste(i);
        // The standard place is passed along as the fallback for the stored one.
        panel(liste).setLage(panellageLesen(ini, todayAbfrage(liste).panel, todayStandardlage(liste)));
    }
}

void TToday::lagenSpeichern()
{
    // Called while the window closes: an error in writing is reported, but does not keep the
    // window open.
    try {
        kalvero::IniFile ini(m_todayIni);
        for (int i = 0; i < todayListen; ++i) {
            const auto liste = Todayliste(i);
            panellageSchreiben(ini, todayAbfrage(liste).panel, panel(liste).lage());
        }
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TToday::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they must not reset the panels or reload the lists.
    if (event->spontaneous())
        return;
    // The window lives for the run; the main database may have been changed or disconnected.
    if (DM2 && DM2->ADOConnection1 != m_verbindung) {
        m_verbindung = DM2->ADOConnection1;
        // All queries have to be on the new connection before the refresh below opens them.
        for (auto &daten : m_abfragen)
            daten->setConnection(m_verbindung);
    }
    lagenLaden();
    aktualisieren();
}

void TToday::closeEvent(QCloseEvent *event)
{
    // Comes before everything else, so that a refused close leaves the places unsaved and the
    // lists open.
    if (!offeneZeileSpeichern(abfrage(Todayliste::Akquisitionen))) {
        event->ignore();
        return;
    }
    lagenSpeichern();
    // The window object lives on, so the rows are released here; the next showing loads them
    // again.
    for (auto &daten : m_abfragen)
        daten->close();
    QWidget::closeEvent(event);
}
