/*
 * Shows received and sent mail on two tabbed grids and lets the user search, open, delete and
 * fetch messages. Each page has its own dataset, which eingangAbfrage or gesendetAbfrage opens
 * with SQL built from the search text and the list choice. Those choices live only in the page's
 * widgets: eingangLaden and gesendetLaden read them at every load and set the column titles
 * afterwards, so a handler must reset the widgets before it loads. Fetching runs synchronously in
 * the click handler, repaints through callbacks and ends with a reload of the inbox.
 */
#include "mail/emailclient.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/mainwindow/fensterregister.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/mail/mailclient.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString suchhinweis = u"Suchbegriff (auch nur einen Teil) eintragen und ENTER/RETURN"_s;
const QString zuKurz = u"Bitte tragen Sie mindestens 3 Zeichen für die Suche ein"_s;

// Ends at the table name without a WHERE, because eingangAbfrage appends its own condition.
// PersColor must stay in the list although the grid has no column for it: Personalfarbe reads it
// from the row.
const QString eingangSpalten = u"SELECT ID, EmailTo, EmailPriority, PersNo, PersColor, EmailEmpfangenUhrzeit, "
                               "Emailgelesen, Emailgelesenvon, EmailFrom, EmailFromName, EmailBetreff, EmailBody, "
                               "Emailbearbeitet, Emailbearbeitetvon, Kundennummer, archiviert, Bearbeitungsnotiz, "
                               "EmailCC FROM EmailEingang"_s;
const QString gesendetSpalten = u"SELECT ID, Schreibzeichen, gesendetUhrzeit, EmailTo, EmailBetreff, EmailBody, "
                                "Kundennummer, EmailCC, EmailBCC, EmailBest, EmailFrom, EmailFromName, EmailPriority, "
                                "archiviert, PersNo, PersColor, Bearbeitungsnotiz FROM Email"_s;

// The condition "one of the columns contains :suche", case-insensitive on both engines.
std::pair<QString, QString> enthaelt(const QStringList &spalten)
{
    // Both variants use the same parameter, so one setParam serves all columns. The columns A and
    // B give "A LIKE :suche OR B LIKE :suche". There are no parentheses around the result, so a
    // further AND would bind to the last column alone.
    QStringList sqlite;
    QStringList postgres;
    for (const QString &spalte : spalten) {
        sqlite << spalte + u" LIKE :suche"_s;
        postgres << spalte + u" ILIKE :suche"_s;
    }
    return { sqlite.join(u" OR "_s), postgres.join(u" OR "_s) };
}

void beschriften(kalvero::db::Dataset &daten, const QList<std::pair<QString, QString>> &titel)
{
    for (const auto &[feld, text] : titel)
        daten.field(feld).setDisplayLabel(text);
}

// Paints the staff number in the row's staff colour.
class Personalfarbe : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The cast is unchecked: the delegate may only be set on a view whose model is a DatasetModel
    // itself, not a proxy around one.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *modell = static_cast<const kalvero::db::DatasetModel *>(index.model());
        const int spalte = modell->columnOf(u"PersColor"_s);
        // The delegate serves the whole grid, so cells outside PersNo keep their normal look, as
        // does every cell when the query has no PersColor.
        if (spalte < 0 || index.column() != modell->columnOf(u"PersNo"_s))
            return;
        const QVariant farbe
            = personalzellfarbe(modell->index(index.row(), spalte).data(kalvero::db::DatasetModel::ValueRole));
        // Without a valid colour the brush from the base class stays in place.
        if (farbe.isValid())
            option->backgroundBrush = farbe.value<QColor>();
    }
};

} // namespace

// A text of three or more characters after trimming searches the whole table and ignores
// archivierte, so archived messages are found too. A shorter text does not filter at all; then
// archivierte decides whether archived rows are listed.
void eingangAbfrage(kalvero::db::QueryDataset &daten, const QString &suchtext, bool archivierte)
{
    const QString text = suchtext.trimmed();
    if (text.size() < 3) {
        // A message counts as not archived when the column is NULL or empty, so both have to be
        // tested; a comparison with '' alone would drop the NULL rows.
        const QString sql
            = archivierte ? eingangSpalten : eingangSpalten + u" WHERE archiviert IS NULL OR archiviert = ''"_s;
        daten.setSql(sql);
    } else {
        const auto [sqlite, postgres] = enthaelt(
            { u"EmailBetreff"_s, u"Kundennummer"_s, u"EmailCC"_s, u"EmailFromName"_s, u"EmailFrom"_s });
        daten.setSql(eingangSpalten + u" WHERE "_s + sqlite, eingangSpalten + u" WHERE "_s + postgres);
        // The text is bound as a value, so quotes in it cannot break the statement. The added
        // percent signs make it match anywhere: "rech" becomes "%rech%" and finds "Ihre Rechnung".
        daten.setParam(u"suche"_s, u'%' + text + u'%');
    }
    daten.setSort(u"EmailEmpfangenUhrzeit DESC"_s);
    daten.open();
}

// Three cases in this order: a text of at least three characters searches all sent mail without a
// limit, otherwise a positive anzahl gives that many newest rows, and zero or less gives the whole
// table.
void gesendetAbfrage(kalvero::db::QueryDataset &daten, const QString &suchtext, int anzahl)
{
    const QString text = suchtext.trimmed();
    if (text.size() >= 3) {
        const auto [sqlite, postgres]
            = enthaelt({ u"EmailBetreff"_s, u"Kundennummer"_s, u"EmailCC"_s, u"EmailTo"_s });
        daten.setSql(gesendetSpalten + u" WHERE "_s + sqlite, gesendetSpalten + u" WHERE "_s + postgres);
        daten.setParam(u"suche"_s, u'%' + text + u'%');
        daten.setSort(u"gesendetUhrzeit DESC"_s);
    } else if (anzahl > 0) {
        // The inner ORDER BY decides which rows survive the LIMIT; the outer one is needed because
        // SQL does not promise that a subquery's order is kept. ID breaks ties, so messages with
        // the same time cannot change places between two loads.
        daten.setSql(u"SELECT * FROM (%1 ORDER BY gesendetUhrzeit DESC, ID DESC LIMIT %2) neueste "
                     "ORDER BY gesendetUhrzeit DESC, ID DESC"_s.arg(gesendetSpalten)
                         .arg(anzahl));
        // The outer FROM names a subquery here, so the table that a deletion has to reach is given
        // explicitly.
        daten.setUpdateTable(u"Email"_s);
    } else {
        daten.setSql(gesendetSpalten);
        daten.setSort(u"gesendetUhrzeit DESC"_s);
    }
    daten.open();
}

// The datasets take their connection from m_umgebung, not from the moved parameter, so m_umgebung
// must be declared before them in the class: members are initialised in the order of declaration.
TEmailClient::TEmailClient(Clientumgebung umgebung, QWidget *parent)
    : QDialog(parent)
    , m_umgebung(std::move(umgebung))
    , m_eingang(std::make_unique<kalvero::db::QueryDataset>(m_umgebung.db))
    , m_gesendet(std::make_unique<kalvero::db::QueryDataset>(m_umgebung.db))
{
    setObjectName(u"EmailClient"_s);
    setWindowTitle(u"EmailClient"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto *layout = new QVBoxLayout(this);
    auto *leiste = new QHBoxLayout;
    // The buttons are created without a parent; the dialog becomes their owner when leiste is
    // added to its layout.
    const auto knopf = [&](const QString &name, const QString &text, auto handler) {
        auto *k = new QPushButton(text);
        k->setObjectName(name);
        connect(k, &QPushButton::clicked, this, handler);
        leiste->addWidget(k);
        return k;
    };
    knopf(u"btnHilfe"_s, u"Hilfe"_s, [this] { m_umgebung.hilfe(u"EmailClient.htm"_s); });
    knopf(u"btnEmailNeu"_s, u"Email NEU"_s, [this] { m_umgebung.neueMail(this); });
    knopf(u"btnSchliessen"_s, u"schließen"_s, [this] { close(); });
    knopf(u"btnEmailabholen"_s, u"Emails empfangen"_s, [this] { btnEmailabholenClick(); });
    lblStatus = new QLabel;
    lblStatus->setObjectName(u"lblStatus"_s);
    leiste->addWidget(lblStatus, 1);
    layout->addLayout(leiste);

    gridEingang = new QTableView;
    gridEingang->setObjectName(u"gridEingang"_s);
    gridEingang->setToolTip(u"Doppelklick=Email öffnen;(STRG)+Linksklick=eine od. mehrere Email reMaus löschen"_s);
    gridGesendet = new QTableView;
    gridGesendet->setObjectName(u"gridGesendet"_s);
    edtSucheEingang = new QLineEdit;
    edtSucheEingang->setObjectName(u"edtSucheEingang"_s);
    edtSucheGesendet = new QLineEdit;
    edtSucheGesendet->setObjectName(u"edtSucheGesendet"_s);
    checkArchivierte = new QCheckBox(u"auch archivierte Emails in Liste anzeigen"_s);
    checkArchivierte->setObjectName(u"checkArchivierte"_s);
    // toggled also fires when code changes the box, so handlers that reset it block its signals to
    // avoid an extra query.
    connect(checkArchivierte, &QCheckBox::toggled, this, [this] { eingangLaden(); });
    cbGesendet = new QComboBox;
    cbGesendet->setObjectName(u"cbGesendet"_s);
    cbGesendet->setToolTip(u"anzeigen der gesendeten Emails"_s);
    cbGesendet->addItems({ u"Letzte 200"_s, u"alle (besser SUCHE)"_s });
    // activated fires only on a choice by the user, unlike currentIndexChanged. That is why
    // setCurrentIndex(0) elsewhere needs no blocker.
    connect(cbGesendet, &QComboBox::activated, this, [this] { gesendetLaden(); });

    seiten = new QTabWidget;
    seiten->setObjectName(u"seiten"_s);
    seiten->addTab(seiteBauen(gridEingang, edtSucheEingang, checkArchivierte, u"VON|CC|Betreff|Kundennummer"_s,
                       *m_eingang, true),
        u"Posteingang (aktuell) / unbearbeitete Emails    "_s);
    seiten->addTab(seiteBauen(gridGesendet, edtSucheGesendet, cbGesendet, u"AN|CC|Betreff|Kundennummer"_s,
                       *m_gesendet, false),
        u"Gesendete Mails (Archiv)     "_s);
    // Connected after both tabs are in place, because adding the first tab already emits
    // currentChanged and would query while the dialog is still being built.
    connect(seiten, &QTabWidget::currentChanged, this, [this](int seite) {
        TDatensatzleiste::ausfuehren([&] { seite == 0 ? eingangLaden() : gesendetLaden(); });
    });
    layout->addWidget(seiten, 1);
    resize(1500, 850);
    // Runs last so that the widgets to translate exist; without a GF the texts stay as written
    // here.
    if (GF)
        GF->translation(this);
}

TEmailClient::~TEmailClient() = default;

// Builds either page; empfangen picks the object names, the handlers and the columns. The caller
// creates gitter, suche and auswahl because the members must be reachable from the load methods,
// and the page's layouts take them over.
QWidget *TEmailClient::seiteBauen(QTableView *gitter, QLineEdit *suche, QWidget *auswahl,
    const QString &platzhalter, kalvero::db::QueryDataset &daten, bool empfangen)
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *reihe = new QHBoxLayout;
    auto *leeren = new QPushButton(u"X"_s);
    leeren->setObjectName(empfangen ? u"btnLeerenEingang"_s : u"btnLeerenGesendet"_s);
    leeren->setToolTip(u"Suche leeren"_s);
    suche->setPlaceholderText(platzhalter);
    suche->setToolTip(suchhinweis);
    auto *suchen = new QPushButton(u"Suche"_s);
    suchen->setObjectName(empfangen ? u"btnSucheEingang"_s : u"btnSucheGesendet"_s);
    suchen->setToolTip(suchhinweis);
    const auto suchlauf = [this, empfangen] {
        TDatensatzleiste::ausfuehren([&] { empfangen ? eingangSuchen() : gesendetSuchen(); });
    };
    connect(suche, &QLineEdit::returnPressed, this, suchlauf);
    connect(suchen, &QPushButton::clicked, this, suchlauf);
    connect(leeren, &QPushButton::clicked, this, [this, suche, empfangen] {
        suche->clear();
        if (empfangen) {
            // Unchecking would otherwise load the inbox at once, and the load below would repeat
            // the same query.
            const QSignalBlocker still(checkArchivierte);
            checkArchivierte->setChecked(false);
        } else {
            cbGesendet->setCurrentIndex(0);
        }
        TDatensatzleiste::ausfuehren([&] { empfangen ? eingangLaden() : gesendetLaden(); });
    });
    reihe->addWidget(leeren);
    reihe->addWidget(suche, 1);
    reihe->addWidget(suchen);
    reihe->addWidget(auswahl);

    QList<Datensatzknopf> knoepfe { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
        Datensatzknopf::Letzter, Datensatzknopf::Loeschen };
    if (empfangen)
        knoepfe << Datensatzknopf::Aktualisieren;
    auto *navigation = new TDatensatzleiste(knoepfe);
    navigation->setDataset(&daten);
    navigation->aktion(u"Filter"_s, false);
    reihe->addWidget(navigation);
    spalte->addLayout(reihe);

    auto *modell = new kalvero::db::DatasetModel(&daten, this);
    gitterBinden(*gitter, *modell, false);
    gitter->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A view does not take ownership of its delegate, so the grid is passed as its parent to have
    // it deleted along with the grid.
    gitter->setItemDelegate(new Personalfarbe(gitter));
    gitter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gitter, &QTableView::customContextMenuRequested, this, [this, gitter, &daten](const QPoint &punkt) {
        QMenu menue;
        menue.addAction(u"Loeschen"_s, this, [this, gitter, &daten] { markierteLoeschen(gitter, daten); });
        // The position arrives in viewport coordinates, so it is mapped from the viewport; mapping
        // from the grid would shift the menu by the size of the headers.
        menue.exec(gitter->viewport()->mapToGlobal(punkt));
    });
    // The clicked index is not passed on: oeffnen takes the dataset's current record, so grid and
    // dataset have to stand on the same row.
    connect(gitter, &QTableView::doubleClicked, this, [this, empfangen] { oeffnen(empfangen); });
    gitterSpalten(*gitter,
        empfangen ? QStringList { u"ID"_s, u"EmailTo"_s, u"EmailPriority"_s, u"PersNo"_s, u"EmailEmpfangenUhrzeit"_s,
                        u"Emailgelesen"_s, u"Emailgelesenvon"_s, u"EmailFrom"_s, u"EmailFromName"_s,
                        u"EmailBetreff"_s, u"EmailBody"_s, u"Emailbearbeitet"_s, u"Emailbearbeitetvon"_s,
                        u"Kundennummer"_s, u"archiviert"_s, u"Bearbeitungsnotiz"_s }
                  : QStringList { u"ID"_s, u"PersNo"_s, u"Schreibzeichen"_s, u"gesendetUhrzeit"_s,
                        u"EmailPriority"_s, u"EmailTo"_s, u"EmailBetreff"_s, u"EmailBody"_s, u"EmailCC"_s,
                        u"EmailBCC"_s, u"Kundennummer"_s, u"archiviert"_s });
    // Room for dates, addresses and subjects at the first opening; the user's own widths, restored
    // after it, are kept.
    auto *erste = new QMetaObject::Connection;
    *erste = QObject::connect(modell, &QAbstractItemModel::modelReset, gitter, [gitter, modell, erste] {
        QObject::disconnect(*erste);
        delete erste;
        // One list serves both grids; a field the grid's query lacks gives a negative column
        // number and is skipped, such as gesendetUhrzeit in the inbox.
        for (const auto &[feld, breite] : { std::pair { u"EmailEmpfangenUhrzeit"_s, 160 },
                 std::pair { u"gesendetUhrzeit"_s, 160 }, std::pair { u"Emailgelesen"_s, 160 },
                 std::pair { u"Emailbearbeitet"_s, 160 }, std::pair { u"EmailFrom"_s, 200 },
                 std::pair { u"EmailTo"_s, 200 }, std::pair { u"EmailBetreff"_s, 260 } })
            if (const int nummer = modell->columnOf(feld); nummer >= 0)
                gitter->setColumnWidth(nummer, breite);
    });
    spalte->addWidget(gitter, 1);
    return seite;
}

void TEmailClient::showEvent(QShowEvent *ereignis)
{
    QDialog::showEvent(ereignis);
    // Qt sends a show event each time the dialog is shown again; only the first one loads, so
    // later ones keep the lists and the position in them.
    if (m_gezeigt)
        return;
    m_gezeigt = true;
    TDatensatzleiste::ausfuehren([this] {
        // Ten rows are enough while this page is in the background: switching to its tab calls
        // gesendetLaden, which loads the chosen amount and sets the titles.
        gesendetAbfrage(*m_gesendet, {}, 10);
        eingangLaden();
    });
}

void TEmailClient::eingangLaden()
{
    eingangAbfrage(*m_eingang, edtSucheEingang->text(), checkArchivierte->isChecked());
    beschriften(*m_eingang,
        { { u"EmailTo"_s, u"Empfänger"_s }, { u"EmailPriority"_s, u"Prio"_s },
            { u"EmailEmpfangenUhrzeit"_s, u"Eingang"_s }, { u"Emailgelesen"_s, u"gelesen am"_s },
            { u"Emailgelesenvon"_s, u"gelesen von"_s }, { u"EmailFrom"_s, u"Absender"_s },
            { u"EmailFromName"_s, u"Name"_s }, { u"EmailBetreff"_s, u"Betreff"_s }, { u"EmailBody"_s, u"Text"_s },
            { u"Emailbearbeitet"_s, u"bearbeitet"_s }, { u"Emailbearbeitetvon"_s, u"bearb.von"_s } });
}

void TEmailClient::gesendetLaden()
{
    // The first entry of the box means the newest 200 and the other one passes 0, which means no
    // limit. A search text of three or more characters overrides both.
    gesendetAbfrage(*m_gesendet, edtSucheGesendet->text(), cbGesendet->currentIndex() == 0 ? 200 : 0);
    beschriften(*m_gesendet,
        { { u"Schreibzeichen"_s, u"SZ"_s }, { u"gesendetUhrzeit"_s, u"gesendet"_s }, { u"EmailPriority"_s, u"Prio"_s },
            { u"EmailTo"_s, u"Empfänger"_s }, { u"EmailBetreff"_s, u"Betreff"_s }, { u"EmailBody"_s, u"Text"_s } });
}

void TEmailClient::eingangSuchen()
{
    // Tested here as well because eingangAbfrage would take a short text as no filter and show the
    // full list. " ab " has two characters after trimming and is refused.
    if (edtSucheEingang->text().trimmed().size() < 3) {
        meldungen().information(zuKurz);
        return;
    }
    // The search covers archived mail whatever the box says, so the box is reset. With its signals
    // blocked, the inbox is loaded once instead of twice.
    const QSignalBlocker still(checkArchivierte);
    checkArchivierte->setChecked(false);
    eingangLaden();
}

void TEmailClient::gesendetSuchen()
{
    if (edtSucheGesendet->text().trimmed().size() < 3) {
        meldungen().information(zuKurz);
        return;
    }
    // This resets the display only: with a valid search text the limit of 200 does not apply.
    cbGesendet->setCurrentIndex(0);
    gesendetLaden();
}

void TEmailClient::oeffnen(bool empfangen)
{
    kalvero::db::QueryDataset &daten = empfangen ? *m_eingang : *m_gesendet;
    // A double click can come before a query is open or when it found nothing; there is no record
    // to read then.
    if (!daten.active() || daten.isEmpty())
        return;
    const QString id = daten.value(u"ID"_s).toString();
    if (id.isEmpty())
        return;
    // The reader gets the table name and the ID as text, not the dataset, so the two tables can
    // share one call.
    m_umgebung.leserOeffnen(empfangen ? u"EmailEingang"_s : u"Email"_s, id, this);
}

void TEmailClient::markierteLoeschen(QTableView *gitter, kalvero::db::QueryDataset &daten)
{
    // The bookmarks are collected before the first deletion, since removing a row shifts the ones
    // after it. A bookmark that can no longer be reached is skipped and the rest are still
    // deleted.
    const QVariantList zeilen = markierteZeilen(*gitter);
    TDatensatzleiste::ausfuehren([&] {
        for (const QVariant &zeile : zeilen)
            if (daten.gotoBookmark(zeile))
                daten.remove();
    });
}

void TEmailClient::btnEmailabholenClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    seiten->setCurrentIndex(0);
    // A copy, so the callbacks set below, which capture this dialog, last for this run and do not
    // stay in m_umgebung.
    Abholumgebung abholung = m_umgebung.abholung;
    // Repaints while the fetch runs, but never while a batch's transaction is open: a timer's
    // work would land in that transaction.
    const auto neuZeichnen = [db = m_umgebung.db] {
        if (!db->inTransaction())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    abholung.status = [this, neuZeichnen](const QString &text) {
        lblStatus->setText(text);
        neuZeichnen();
    };
    abholung.zwischendurch = neuZeichnen;
    // Stays empty when the fetch throws, so the notes at the end appear only after a complete run.
    Abholergebnis ergebnis;
    try {
        ergebnis = emailsAbholen(empfangskontenLaden(m_umgebung.db, m_umgebung.programmpfad), abholung);
    } catch (const kalvero::Error &fehler) {
        // Override cursors form a stack. The wait cursor is taken off so the message box shows a
        // normal pointer, then put back so that the single restore after the reload still
        // balances.
        QApplication::restoreOverrideCursor();
        meldungen().error(fehler.message());
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } catch (const kalvero::db::DbError &fehler) {
        QApplication::restoreOverrideCursor();
        meldungen().error(u"Die Email konnte nicht gespeichert werden:\n"_s + fehler.message());
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Reloads after a failure too, because batches stored before it remain in the database and
    // should be visible.
    TDatensatzleiste::ausfuehren([this] { eingangLaden(); });
    QApplication::restoreOverrideCursor();
    if (!ergebnis.hinweise.isEmpty())
        meldungen().warning(ergebnis.hinweise.join(u'\n'));
    // Brings the dialog back to the front, since message boxes may have taken the focus.
    raise();
    activateWindow();
}
