/*
 * Shows all contracts together with their contact's data in a read-only grid, from which a report,
 * an export and form letters can be made. The statement is a join whose contact columns get names
 * of their own, and the form letter finds its fields through the same naming function. An optional
 * side panel lists the fields of the current record and follows it while visible. The data is
 * opened when the window is shown and closed with it.
 */
#include "contracts/analyseabschluesse.h"

#include "contacts/lists/listenfenster.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "contracts/auswertungshilfen.h"
#include "contracts/vertragslistenfenster.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsnamen.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;
namespace zeilenzaehler = kalvero::schema::kontaktzeilenzaehler;

namespace analyseabschluesse {

namespace {

// The contact's fields of the list: the column of stamm, then its name in the list.
const QList<std::pair<QString, QString>> &kontaktfelder()
{
    // Built once on the first call and shared afterwards; an entry looks like { "Ort", "S_Ort" }.
    static const QList<std::pair<QString, QString>> felder = [] {
        QList<std::pair<QString, QString>> liste;
        for (const QString &feld : { u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s,
                 u"Namenzeile2"_s, u"Namenzeile3"_s, u"StrasseHausNr"_s, u"PLZ"_s, u"Ort"_s,
                 u"Laenderkuerzel"_s, u"Land"_s, u"Anrede"_s, u"Briefanrede1"_s, u"Adressebild"_s, u"Email"_s,
                 u"KeinNewsletter"_s, u"Titel"_s, u"Geburtsdatum"_s, u"TelefonPrivat"_s,
                 u"TelefonGeschaeftlich"_s, u"TelefonAuto"_s, u"TelefonMobil"_s, u"Telefax"_s })
            liste.append({ feld, empfaengerspalte(feld) });
        return liste;
    }();
    return felder;
}

} // namespace

// Used both to build the statement and to look up form letter fields, so the two cannot drift
// apart. The prefix keeps contact columns distinct from those of abschl: Referenz exists in both
// tables and arrives as Referenz and S_Referenz.
QString empfaengerspalte(const QString &feld)
{
    // The list has always spelled the third name line with two "z".
    return feld == u"Namenzeile3"_s ? u"S_Namenzzeile3"_s : u"S_"_s + feld;
}

QString listenSql()
{
    QStringList spalten { u"a.*"_s };
    for (const auto &[feld, name] : kontaktfelder())
        spalten << u"s.%1 AS %2"_s.arg(feld, name);
    // The inner join drops contracts whose Referenz has no row in stamm.
    return u"SELECT "_s + spalten.join(u", "_s)
        + u" FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz"_s;
}

} // namespace analyseabschluesse

// m_modell is built from m_liste, so m_liste has to be declared before it in the class. The grid
// and the inspector start without a parent; the splitter takes them over and the layout places it
// under this window.
TAnalyseAbschluesse::TAnalyseAbschluesse(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_liste(new QueryDataset(DM2->ADOConnection1, this))
    , m_gitter(new QTableView)
    , m_modell(new Listenmodell(m_liste, this))
    , m_inspektor(new QTreeWidget)
{
    setObjectName(u"AnalyseAbschluesse"_s);
    setWindowTitle(u"Analyse aller Abschlüsse"_s);
    m_liste->setObjectName(u"tableabschlstamm"_s);
    m_liste->setSql(analyseabschluesse::listenSql());
    m_liste->setReadOnly(true);
    // Read in pages (in the order of the contract numbers) instead of every contract at once. The
    // contract's number is the key: a join has none of its own, and without one the pages would be
    // ordered by every column, which no index holds.
    m_liste->setKeyFields({ u"Nummer"_s });
    m_liste->setSort(u"Nummer"_s);
    // The number of rows from the counter the triggers keep; without it the join is counted.
    const QString zaehler = zeilenzaehler::zaehlSql(*DM2->ADOConnection1, zeilenzaehler::abschlussanalyse);
    if (!zaehler.isEmpty())
        m_liste->setCountSql(zaehler);

    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter });
    leiste->setDataset(m_liste);
    leiste->aktion(u"Filter"_s, false);
    berichtUndExport(*leiste, *m_gitter, u"BerichtAbschluss.xls"_s,
        [this] { return berichtskontextSetzen(berichtsnamen::berichtAbschluss, m_liste); });
    connect(serienbriefAktion(*leiste), &QAction::triggered, this, [this] { serienbriefErstellen(); });
    hilfeUndSchliessen(*leiste, *this, u"analyseabschlusse.htm"_s);

    m_gitter->setObjectName(u"wwDBGrid9"_s);
    m_modell->setWechselfarbe(QColor(0xee, 0xf3, 0xfa));
    gitterBinden(*m_gitter, *m_modell, false);
    ersteZeilenMessen(*m_gitter);
    // Takes the contact from the row that was clicked, through the model, and so does not rely on
    // the list's current record.
    connect(m_gitter, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        auswertung::kontaktBriefeOeffnen(m_modell->zeilenwert(index.row(), u"S_Referenz"_s));
    });
    auto *inspektor = new QAction(u"Data-Inspektor"_s, this);
    inspektor->setObjectName(u"actDataInspektor"_s);
    inspektor->setCheckable(true);
    // While hidden, the panel ignores record changes, so it is filled on being switched on to
    // catch up with the current record.
    connect(inspektor, &QAction::toggled, this, [this](bool an) {
        m_inspektor->setVisible(an);
        if (an)
            inspektorFuellen();
    });
    m_mehrfach = auswahlmenue(*m_gitter, u"Mehrfachauswahl EIN/AUS"_s, { inspektor });
    connect(m_liste, &Dataset::currentChanged, this, [this] {
        if (m_inspektor->isVisible())
            inspektorFuellen();
    });

    m_inspektor->setObjectName(u"DataInspektor"_s);
    // A tree, not a table: the grid routines bind every table of the window to a dataset.
    m_inspektor->setColumnCount(2);
    m_inspektor->setHeaderLabels({ u"Feld"_s, u"Wert"_s });
    m_inspektor->setRootIsDecorated(false);
    // Matches the action, which starts unchecked. A widget hidden explicitly also stays hidden
    // when its parent window is shown.
    m_inspektor->hide();

    auto *teilung = new QSplitter;
    teilung->addWidget(m_gitter);
    teilung->addWidget(m_inspektor);
    teilung->setStretchFactor(0, 4);
    teilung->setStretchFactor(1, 1);
    auto *spalte = new QVBoxLayout(this);
    spalte->addWidget(leiste);
    spalte->addWidget(teilung, 1);
    resize(1400, 800);
    // Comes last, when all widgets and actions exist; without GF the German texts set above
    // remain.
    if (GF)
        GF->translation(this);
}

void TAnalyseAbschluesse::inspektorFuellen()
{
    // Cleared before the check, so a closed or empty list leaves an empty panel rather than the
    // values of the previous record.
    m_inspektor->clear();
    if (!m_liste->active() || m_liste->isEmpty())
        return;
    // One line per field of the current record, in display form; the tree owns the items and
    // deletes them on the next clear().
    for (const kalvero::db::Field *feld : m_liste->fields())
        m_inspektor->addTopLevelItem(new QTreeWidgetItem({ feld->displayLabel(), feld->displayText() }));
}

int TAnalyseAbschluesse::serienbriefErstellen()
{
    // The leading :: is needed: without it the name would resolve to this method, which takes no
    // arguments. The naming function is passed along to translate a field such as "Ort" to its
    // list column "S_Ort".
    return ::serienbriefErstellen(
        *m_gitter, serienbrief::alleFelder(), &analyseabschluesse::empfaengerspalte, u"S_Referenz"_s);
}

void TAnalyseAbschluesse::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Neither that nor showing a window whose list is still open reads the data again.
    if (event->spontaneous() || m_liste->active())
        return;
    TDatensatzleiste::ausfuehren([this] {
        // Opened before the column widths are set, so that they can follow the loaded rows.
        m_liste->open();
        wwgridautosize(*m_gitter);
    });
}

void TAnalyseAbschluesse::closeEvent(QCloseEvent *event)
{
    // Closing the list makes active() false, so the next showEvent() opens it again and reads the
    // current contracts.
    m_liste->close();
    QWidget::closeEvent(event);
}
