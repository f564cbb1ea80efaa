/*
 * Runs the calendar window with its pages for planner, month, list and Google settings. A change
 * of page ends in seiteAktualisieren, which loads the rows that page needs; the day to show
 * travels between the pages in pw().kalenderdatum. The planner and its commands work on the shared
 * DM2->tableTermine, while month and list have queries of their own. Showing the window opens the
 * settings tables and loads the planner, and hiding it writes the ini settings. Work that can fail
 * is passed to mitMeldung, which turns an exception into a message.
 */
#include "correspondence/kalender/terminkalender.h"

#include "contracts/wertauswahl.h"
#include "core/common/gf.h"
#include "core/common/gridchange.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/google/googleabgleich.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "correspondence/einzeltermin.h"
#include "correspondence/kalender/monatsansicht.h"
#include "correspondence/kalender/outlookabgleich.h"
#include "correspondence/kalender/planer.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/values.h"
#include "platform/ical/icalendar.h"
#include "platform/ini/inifile.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace {

// These field names go to the list's grid. The query behind it selects every column, so fields
// outside this list are still in the dataset.
const QStringList kalenderListenspalten { u"UID"_s, u"Beginn"_s, u"Ende"_s, u"Betreff"_s, u"TerminNotiz"_s,
    u"Schreibzeichen"_s, u"Personalnummer"_s, u"Quelle"_s, u"GoogleID"_s, u"GoogleCreatedUTC"_s,
    u"GoogleUpdatedUTC"_s, u"GoogleStatus"_s, u"TerminArt"_s };
// The German titles of the list's columns whose names are not German words.
const QList<std::pair<QString, QString>> kalenderListentitel { { u"TerminNotiz"_s, u"Notiz"_s },
    { u"Personalnummer"_s, u"Pers.-Nr."_s }, { u"GoogleID"_s, u"Google-ID"_s },
    { u"GoogleCreatedUTC"_s, u"bei Google angelegt (UTC)"_s },
    { u"GoogleUpdatedUTC"_s, u"bei Google geändert (UTC)"_s }, { u"GoogleStatus"_s, u"Google-Status"_s },
    { u"TerminArt"_s, u"Terminart"_s } };
// The small calendar and the settings beside the planner.
constexpr int kalenderLinksBreite = 340;

// No separator is added between the two parts, so one of them has to bring it.
QString kalenderIniPfad()
{
    return pw().programmpfad + kalenderIniName();
}

// The entries of every row of the dataset, read without making each row current.
QList<Planereintrag> kalenderEintraege(
    Dataset &daten, const QStringList &spalten, Planereintrag (*regel)(const Terminwerte &))
{
    QList<Planereintrag> liste;
    // A closed dataset gives an empty list, so the page shown from it is cleared instead of
    // failing.
    if (!daten.active())
        return liste;
    QList<kalvero::db::Field *> felder;
    QHash<QString, int> stelle;
    for (const QString &spalte : spalten) {
        // Remembers at which position a column's value arrives, as forEachRow delivers each row as
        // a plain list in the order of `felder`.
        stelle.insert(spalte, int(felder.size()));
        felder << &daten.field(spalte);
    }
    daten.forEachRow(felder, [&](const QVariantList &roh) {
        liste << regel([&](const QString &spalte) {
            // A name that is not in `spalten` gives 0 here and would silently read the first
            // column. A column newly read by a rule therefore has to be added to monatsspalten or
            // planerspalten too.
            const int i = stelle.value(spalte);
            return kalvero::db::fromDb(roh[i], felder[i]->type());
        });
    });
    return liste;
}

// The text doubles as the object name, so buttons such as "Schließen" carry the same name on
// several pages. A search by name has to start from the page, or the caller sets a name of its own
// afterwards.
QAction *kalenderKnopf(QToolBar *leiste, const QString &text, const QString &hinweis = {})
{
    QAction *a = leiste->addAction(text);
    a->setObjectName(text);
    a->setToolTip(hinweis.isEmpty() ? text : hinweis);
    return a;
}


} // namespace

// DM2 must exist before the window is made, as both queries are created on its connection.
// Qt::Window keeps this a window of its own even when it has a parent.
TTerminkalender::TTerminkalender(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_monatsabfrage(std::make_unique<QueryDataset>(DM2->ADOConnection1))
    , m_liste(std::make_unique<QueryDataset>(DM2->ADOConnection1))
    , m_seiten(new QTabWidget(this))
{
    setObjectName(u"TTerminkalender"_s);
    // The report "Termine" knows the list under this name.
    m_liste->setObjectName(u"queryTerminliste"_s);
    // The titles are given to the fields once the dataset is open; findField returns null for a
    // column that is not in the result, which is then passed over.
    m_liste->afterOpen = [](kalvero::db::Dataset &daten) {
        for (const auto &[feld, titel] : kalenderListentitel)
            if (kalvero::db::Field *f = daten.findField(feld))
                f->setDisplayLabel(titel);
    };
    m_monatsabfrage->setObjectName(u"queryMonatskalender"_s);
    setWindowTitle(u"Terminkalender"_s);
    m_einstellungen
        = kalendereinstellungenLesen(kalvero::IniFile(kalenderIniPfad()), kalvero::Clock::today());
    // The editor, the printer dialog and the printer are held as replaceable functions.
    // terminOeffnen and neuerTermin reload as soon as this one returns, so it must return only
    // after the editing is finished for the change to show.
    einzelterminZeigen = [this](const QString &uid) { einzelterminOeffnen(uid, this); };
    druckerEinrichten = [this](QPrinter &drucker) {
        QPrintDialog dialog(&drucker, this);
        return dialog.exec() == QDialog::Accepted;
    };
    druckerMachen = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
    m_wege = programmExportwege(this);

    m_seiten->setObjectName(u"AdvPageControl1"_s);
    m_seiten->addTab(kalenderseiteBauen(), u"Kalender "_s);
    m_seiten->addTab(monatsseiteBauen(), u"Monatskalender "_s);
    m_seiten->addTab(listenseiteBauen(), u"Terminliste"_s);
    m_seiten->addTab(googleseiteBauen(), u"Google Synchronisation"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_seiten);
    // Connected after the tabs are in place, because adding the first tab already changes the
    // current index and would start a load from inside the constructor.
    connect(m_seiten, &QTabWidget::currentChanged, this,
        [this] { mitMeldung([this] { seiteAktualisieren(); }); });
    // Needs the finished calendar page, as it writes into the widgets that einstellungenBauen
    // made.
    einstellungenAnzeigen();
    resize(1100, 720);
    if (GF)
        GF->translation(this);
}

// Defined here, where QueryDataset is a complete type, as destroying the owned queries needs that.
TTerminkalender::~TTerminkalender() = default;

// ---- Building the pages ----------------------------------------------------------------------------

QToolBar *TTerminkalender::leiste(QWidget *seite)
{
    auto *l = new QToolBar(seite);
    l->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return l;
}

// Builds the planner with its menus and the column to its left, and ties their signals to the
// commands further down. The planner only reports what the user did; the rows are changed by the
// handlers, which then fill the planner again.
QWidget *TTerminkalender::kalenderseiteBauen()
{
    auto *seite = new QWidget;
    QToolBar *l = leiste(seite);
    connect(kalenderKnopf(l, u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"googlesync.htm"_s);
    });
    connect(kalenderKnopf(l, u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    connect(kalenderKnopf(l, u"Kal. drucken"_s, u"Kalenderblatt drucken"_s), &QAction::triggered, this,
        [this] { mitMeldung([this] { kalenderDrucken(); }); });
    connect(kalenderKnopf(l, u"Aktualisieren"_s, u"Hinweise neu berechnen"_s), &QAction::triggered, this,
        [this] { mitMeldung([this] { aktualisierenClick(); }); });
    connect(kalenderKnopf(l, u"Synchronisation der Termine mit MS Outlook"_s), &QAction::triggered, this,
        &TTerminkalender::outlookSynchronisieren);

    m_planer = new TPlaner(seite);
    connect(m_planer, &TPlaner::eintragDoppelklick, this, &TTerminkalender::terminOeffnen);
    connect(m_planer, &TPlaner::zelleDoppelklick, this,
        [this](const Zeitspanne &s) { mitMeldung([this, s] { neuerTermin(s, false); }); });
    connect(m_planer, &TPlaner::eintragVerschoben, this, [this](const QString &uid, const Zeitspanne &neu) {
        mitMeldung([this, uid, neu] { terminVerschieben(uid, neu); });
    });
    // This way of deleting asks first. The entry menu below passes false and deletes without a
    // question.
    connect(m_planer, &TPlaner::eintragLoeschen, this,
        [this](const QString &uid) { mitMeldung([this, uid] { terminLoeschen(uid, true); }); });
    connect(m_planer, &TPlaner::linkGeklickt, this, &TTerminkalender::kontaktOeffnen);
    // The step is one day from the first day shown, not a whole page: with three days on screen,
    // two of them stay visible.
    connect(m_planer, &TPlaner::vorherigerTag, this,
        [this] { tagGewaehlt(m_planer->raster().ersterTag.addDays(-1)); });
    connect(m_planer, &TPlaner::naechsterTag, this,
        [this] { tagGewaehlt(m_planer->raster().ersterTag.addDays(1)); });

    m_eintragMenue = new QMenu(this);
    connect(m_eintragMenue->addAction(u"diesen Termin bearbeiten"_s), &QAction::triggered, this,
        [this] { terminOeffnen(m_planer->gewaehlterTermin()); });
    connect(m_eintragMenue->addAction(u"diesen Termin löschen"_s), &QAction::triggered, this,
        [this] { mitMeldung([this] { terminLoeschen(m_planer->gewaehlterTermin(), false); }); });
    connect(m_eintragMenue->addAction(u"diesen Termin in Outlook übertragen"_s), &QAction::triggered, this,
        [this] { mitMeldung([this] { outlookEinzeln(m_planer->gewaehlterTermin()); }); });
    // The UID in the signal is not used. The menu's commands ask for gewaehlterTermin when they
    // are triggered, so the planner has to select the entry before it emits this signal.
    connect(m_planer, &TPlaner::eintragMenue, this,
        [this](const QString &, const QPoint &p) { m_eintragMenue->popup(p); });
    auto *rasterMenue = new QMenu(this);
    connect(rasterMenue->addAction(u"neuen Termin anlegen"_s), &QAction::triggered, this,
        [this] { mitMeldung([this] { neuerTermin(m_planer->auswahl(), false); }); });
    connect(m_planer, &TPlaner::rasterMenue, rasterMenue,
        [rasterMenue](const QPoint &p) { rasterMenue->popup(p); });
    auto *kopfMenue = new QMenu(this);
    // The day header makes an all-day entry from the planner's current selection; the grid's menu
    // above makes one with times from the same selection.
    connect(kopfMenue->addAction(u"neuen Termin"_s), &QAction::triggered, this,
        [this] { mitMeldung([this] { neuerTermin(m_planer->auswahl(), true); }); });
    connect(m_planer, &TPlaner::kopfMenue, kopfMenue, [kopfMenue](const QPoint &p) { kopfMenue->popup(p); });

    m_kleinerKalender = new QCalendarWidget(seite);
    m_kleinerKalender->setObjectName(u"PlannerCalendar1"_s);
    m_kleinerKalender->setLocale(QLocale(QLocale::German));
    m_kleinerKalender->setGridVisible(true);
    m_kleinerKalender->setMaximumWidth(kalenderLinksBreite);
    m_kleinerKalender->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Only a user's click emits this signal, so setting the date from code does not lead back into
    // tagGewaehlt.
    connect(m_kleinerKalender, &QCalendarWidget::clicked, this, &TTerminkalender::tagGewaehlt);

    auto *links = new QVBoxLayout;
    links->addWidget(m_kleinerKalender);
    links->addWidget(einstellungenBauen(), 1);
    m_status = new QLabel(seite);
    m_status->setObjectName(u"lblStatus"_s);
    m_fortschritt = new QProgressBar(seite);
    m_fortschritt->setObjectName(u"ProgressBar1"_s);
    m_fortschritt->hide();
    links->addWidget(m_status);
    links->addWidget(m_fortschritt);

    auto *mitte = new QHBoxLayout;
    mitte->addLayout(links);
    mitte->addWidget(m_planer, 1);
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(l);
    layout->addLayout(mitte, 1);
    return seite;
}

QWidget *TTerminkalender::einstellungenBauen()
{
    auto *panel = new QWidget;
    panel->setMaximumWidth(kalenderLinksBreite);
    auto *form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_tage = new QSpinBox(panel);
    m_tage->setObjectName(u"edtAnzahlTage"_s);
    // At least one day is required, as tagAusX clamps to the range from 0 to the number of days
    // minus 1.
    m_tage->setRange(1, 7);
    form->addRow(u"Anzahl der Tage in Kalenderanzeige:"_s, m_tage);
    m_raster = new QComboBox(panel);
    m_raster->setObjectName(u"cbZeitraster"_s);
    // The settings store the index, not the text, and rasterMinuten turns it into minutes. The
    // order of these items must therefore match that function.
    m_raster->addItems({ u"5 "_s, u"10 "_s, u"15 "_s, u"30 "_s, u"60 "_s });
    form->addRow(u"Zeitraster (in Minuten)"_s, m_raster);
    m_anzeige = new QComboBox(panel);
    m_anzeige->setObjectName(u"cbTerminanzeige"_s);
    // The index is the captionType of planerbeschriftung: 0 puts the times before the subject, 1
    // shows the subject alone.
    m_anzeige->addItems({ u"hh:mm-hh:mm + ABC..."_s, u"ABC..."_s });
    form->addRow(u"Terminanzeige"_s, m_anzeige);
    m_vonStunde = new QSpinBox(panel);
    m_vonStunde->setObjectName(u"edtAnzeigestart"_s);
    m_vonStunde->setRange(0, 23);
    form->addRow(u"Anzeigestart Stunde"_s, m_vonStunde);
    m_bisStunde = new QSpinBox(panel);
    m_bisStunde->setObjectName(u"edtAnzeigeende"_s);
    m_bisStunde->setRange(0, 23);
    form->addRow(u"Anzeigeende Stunde"_s, m_bisStunde);
    m_anpassen = new QCheckBox(u"Anzeige an Fenstergröße anpassen"_s, panel);
    m_anpassen->setObjectName(u"cbAnzeige"_s);
    form->addRow(m_anpassen);
    m_erledigte = new QCheckBox(u"Erledigte Wiedervorlagen anzeigen"_s, panel);
    m_erledigte->setObjectName(u"cbErledigte"_s);
    form->addRow(m_erledigte);
    m_rueckwirkend = new QCheckBox(u"Termine nur für 60 Tage rückwirkend anzeigen"_s, panel);
    m_rueckwirkend->setObjectName(u"cb60Tage"_s);
    m_rueckwirkend->setChecked(true);
    form->addRow(m_rueckwirkend);

    auto *geburtstage
        = new QCheckBox(u"ALLE Geburtstage im Kalender anzeigen (nicht nur Runde, etc.):"_s, panel);
    geburtstage->setObjectName(u"cbAnzeigeGeburtstage"_s);
    geburtstage->setToolTip(
        u"kein Haken = nur die runden und wichtigen Geburtstage werden im Terminkalender angezeigt"_s);
    auto *keineWv = new QCheckBox(u"Wiedervorlagen NICHT im Kalender anzeigen:"_s, panel);
    keineWv->setObjectName(u"cbAnzeigeWiedervorlagen"_s);
    keineWv->setToolTip(u"Wiedervorlagen werden nicht im Terminkalender angezeigt"_s);
    auto *aktivitaeten = new QCheckBox(u"Aktivitaeten/Gespraeche im Kalender anzeigen"_s, panel);
    aktivitaeten->setObjectName(u"cbAktivitaetenKalender"_s);
    form->addRow(geburtstage);
    form->addRow(keineWv);
    form->addRow(aktivitaeten);
    // These three boxes belong to the sysdat row, not to the ini settings. terminfilter reads two
    // of them back from the dataset, and aktualisierenClick posts an edit that is still open.
    m_sysdatBindung = new Feldbindung(DM2->tablesysdat, this);
    m_sysdatBindung->binde(geburtstage, u"AnzeigeGeburtstage"_s);
    m_sysdatBindung->binde(keineWv, u"AnzeigeWiedervorlagen"_s);
    m_sysdatBindung->binde(aktivitaeten, u"AktivitaetenKalender"_s);

    m_syncAb = new QDateEdit(panel);
    m_syncAb->setObjectName(u"edtKalSyncTermine"_s);
    m_syncAb->setCalendarPopup(true);
    m_syncAb->setDisplayFormat(u"dd.MM.yyyy"_s);
    form->addRow(u"ab welchem Datum soll synchronisiert werden:"_s, m_syncAb);
    m_outlookPfad = new QLineEdit(panel);
    m_outlookPfad->setObjectName(u"edtOutlookKalender"_s);
    auto *datei = new QToolButton(panel);
    datei->setObjectName(u"btnOutlookDatei"_s);
    datei->setText(u"Datei…"_s);
    auto *ordner = new QToolButton(panel);
    ordner->setObjectName(u"btnOutlookOrdner"_s);
    ordner->setText(u"Ordner…"_s);
    auto *pfadzeile = new QHBoxLayout;
    pfadzeile->addWidget(m_outlookPfad, 1);
    pfadzeile->addWidget(datei);
    pfadzeile->addWidget(ordner);
    form->addRow(u"Outlook-Kalender (iCalendar-Datei oder Ordner):"_s, pfadzeile);
    connect(datei, &QToolButton::clicked, this, [this] { outlookKalenderWaehlen(false); });
    connect(ordner, &QToolButton::clicked, this, [this] { outlookKalenderWaehlen(true); });

    // These widgets share one handler that reads all of them again, so code that sets several at
    // once has to block their signals, as einstellungenAnzeigen does.
    for (QSpinBox *s : { m_tage, m_vonStunde, m_bisStunde })
        connect(s, &QSpinBox::valueChanged, this, &TTerminkalender::einstellungGeaendert);
    for (QComboBox *c : { m_raster, m_anzeige })
        connect(c, &QComboBox::currentIndexChanged, this, &TTerminkalender::einstellungGeaendert);
    connect(m_anpassen, &QCheckBox::toggled, this, &TTerminkalender::einstellungGeaendert);
    connect(m_syncAb, &QDateEdit::dateChanged, this, &TTerminkalender::einstellungGeaendert);
    // Fires when the input is finished, not on each key, and not after setText. Code that sets the
    // path must call einstellungGeaendert itself.
    connect(m_outlookPfad, &QLineEdit::editingFinished, this, &TTerminkalender::einstellungGeaendert);
    // This box changes which rows are selected, so the page is loaded again; the other settings
    // only redraw the rows already there.
    connect(m_erledigte, &QCheckBox::toggled, this, [this] {
        m_einstellungen.kalErledigte = m_erledigte->isChecked();
        mitMeldung([this] { seiteAktualisieren(); });
    });
    // Uses clicked rather than toggled, so that ticking the box from code, as showEvent does,
    // starts no query.
    connect(m_rueckwirkend, &QCheckBox::clicked, this,
        [this] { mitMeldung([this] { rueckwirkendNeuLaden(); }); });
    return panel;
}

QWidget *TTerminkalender::monatsseiteBauen()
{
    auto *seite = new QWidget;
    QToolBar *l = leiste(seite);
    connect(kalenderKnopf(l, u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    connect(kalenderKnopf(l, u"Kal. drucken"_s, u"Kalenderblatt drucken"_s), &QAction::triggered, this,
        [this] { mitMeldung([this] { kalenderDrucken(); }); });
    connect(kalenderKnopf(l, u"zu Datum springen"_s), &QAction::triggered, this,
        [this] { seiteWaehlen(SeiteKalender); });
    m_monat = new TMonatsansicht(seite);
    // A single click only notes the day. The double click and "zu Datum springen" then open the
    // planner, which reads that day from pw().kalenderdatum; this is why the date is stored before
    // the page changes.
    connect(m_monat, &TMonatsansicht::tagGeklickt, this, [](const QDate &tag) { pw().kalenderdatum = tag; });
    connect(m_monat, &TMonatsansicht::tagDoppelklick, this, [this](const QDate &tag) {
        pw().kalenderdatum = tag;
        seiteWaehlen(SeiteKalender);
    });
    connect(m_monat, &TMonatsansicht::eintragDoppelklick, this, &TTerminkalender::terminOeffnen);
    connect(
        m_monat, &TMonatsansicht::monatGewechselt, this, [this] { mitMeldung([this] { monatFuellen(); }); });
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(l);
    layout->addWidget(m_monat, 1);
    return seite;
}

QWidget *TTerminkalender::listenseiteBauen()
{
    auto *seite = new QWidget;
    m_datumVon = new QDateEdit(seite);
    m_datumVon->setObjectName(u"dtpDatumVon"_s);
    m_datumBis = new QDateEdit(seite);
    m_datumBis->setObjectName(u"dtpDatumBis"_s);
    for (QDateEdit *d : { m_datumVon, m_datumBis }) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"dd.MM.yyyy"_s);
        // Reloads once the user has finished the field. Dates set from code do not emit this
        // signal, so seiteAktualisieren loads the list itself.
        connect(d, &QDateEdit::editingFinished, this, [this] { mitMeldung([this] { listeNeuLaden(); }); });
    }
    auto *abrufen = new QPushButton(u"Daten gemäß Einstellungen abrufen"_s, seite);
    abrufen->setObjectName(u"btnAbrufen"_s);
    connect(abrufen, &QPushButton::clicked, this, [this] { mitMeldung([this] { listeNeuLaden(); }); });

    QToolBar *l = leiste(seite);
    // Makes one button per report command; the member function pointer is kept and reaches GF only
    // through berichtClick, which fills the report context first.
    const auto verb = [this, l](const QString &hinweis, void (TGF::*v)()) {
        connect(kalenderKnopf(l, hinweis), &QAction::triggered, this,
            [this, v] { mitMeldung([this, v] { berichtClick(v); }); });
    };
    verb(u"Bericht in PDF exportieren"_s, &TGF::BerichtsExport);
    verb(u"Bericht drucken"_s, &TGF::BerichtsDruck);
    verb(u"Berichtsvorschau öffnen"_s, &TGF::BerichtsVorschau);
    verb(u"Berichtslayout im FastReport anpassen"_s, &TGF::BerichtsBearbeitung);
    connect(kalenderKnopf(l, u"Bericht in Excel exportieren"_s), &QAction::triggered, this,
        [this] { wwgridexcelexport(*m_gitter, u"Terminliste.xls"_s, m_wege); });

    m_gitter = new QTableView(seite);
    m_gitter->setObjectName(u"wwDBGridTerminliste"_s);
    m_gitter->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The model belongs to the window and is given m_liste itself. Loading and deleting work on
    // that dataset, and neither has a separate step for the grid.
    gitterBinden(*m_gitter, *new kalvero::db::DatasetModel(m_liste.get(), this), false);
    gitterSpalten(*m_gitter, kalenderListenspalten);
    m_gitter->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adds a command to the grid's context menu, which with ActionsContextMenu consists of the
    // actions added to the widget. An exception from the command is shown as a message.
    const auto menue = [this](const QString &text, auto arbeit) {
        auto *a = new QAction(text, m_gitter);
        connect(a, &QAction::triggered, this, [this, arbeit] { mitMeldung(arbeit); });
        m_gitter->addAction(a);
    };
    menue(u"alle auswählen"_s, [this] { m_gitter->selectAll(); });
    menue(u"Auswahl aufheben"_s, [this] { m_gitter->clearSelection(); });
    menue(u"markierte löschen"_s, [this] { markierteLoeschen(); });
    menue(u"Ausgewählte ändern (Massenänderung)"_s, [this] { wwgridchange(*m_gitter); });

    auto *kopf = new QHBoxLayout;
    kopf->addWidget(new QLabel(u"Datum von"_s, seite));
    kopf->addWidget(m_datumVon);
    kopf->addWidget(new QLabel(u"Datum bis"_s, seite));
    kopf->addWidget(m_datumBis);
    kopf->addWidget(abrufen);
    kopf->addStretch(1);
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(l);
    layout->addLayout(kopf);
    layout->addWidget(m_gitter, 1);
    return seite;
}

QWidget *TTerminkalender::googleseiteBauen()
{
    auto *seite = new QWidget;
    QToolBar *l = leiste(seite);
    Dataset *settings = DM2->queryGoogleSettings;
    connect(kalenderKnopf(l, u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"googlesync.htm"_s);
    });
    connect(kalenderKnopf(l, u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    connect(kalenderKnopf(l, u"Speichern"_s, u"Übernehmen"_s), &QAction::triggered, this, [this, settings] {
        mitMeldung([this, settings] {
            // The widgets' values go into the dataset first; only then does its state tell whether
            // there is anything to post.
            m_googleBindung->uebernehmen();
            if (settings->state() != kalvero::db::DatasetState::Browse)
                settings->post();
        });
    });
    connect(kalenderKnopf(l, u"Abbrechen"_s, u"Bearbeiten abbrechen"_s), &QAction::triggered, this,
        [this, settings] {
            mitMeldung([settings] {
                if (settings->active())
                    settings->cancel();
            });
        });
    QAction *verbinden = kalenderKnopf(l, u"mit Google verbinden"_s);
    verbinden->setObjectName(u"actGoogleVerbinden"_s);
    connect(verbinden, &QAction::triggered, this, [this] { mitMeldung([this] { googleVerbinden(); }); });
    QAction *abgleichen = kalenderKnopf(l, u"jetzt mit Google synchronisieren"_s);
    abgleichen->setObjectName(u"actGoogleSynchronisieren"_s);
    connect(abgleichen, &QAction::triggered, this, [this] { mitMeldung([this] { googleSynchronisieren(); }); });

    auto *kalender = new QComboBox(seite);
    kalender->setObjectName(u"cbGoogleCalendar"_s);
    // The choices are still empty here. googleAnzeigen fills them once the window is shown and the
    // calendar query can be opened.
    m_googleKalender = new Wertauswahl(kalender, settings, u"GoogleCalendarID"_s, this);
    auto *aktiv = new QCheckBox(u"Synchronisation mit Google-Calendar aktiv"_s, seite);
    aktiv->setObjectName(u"cbGoogleSync"_s);
    auto *zuletzt = new QLineEdit(seite);
    zuletzt->setObjectName(u"edtGoogleLastUpdateUTC"_s);
    zuletzt->setReadOnly(true);
    m_googleBindung = new Feldbindung(settings, this);
    m_googleBindung->binde(aktiv, u"GoogleSync"_s);
    m_googleBindung->binde(zuletzt, u"GoogleLastUpdateUTC"_s);

    auto *form = new QFormLayout;
    form->addRow(u"Google Calendar festlegen"_s, kalender);
    form->addRow(aktiv);
    form->addRow(u"letzte Synchronisation:"_s, zuletzt);
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(l);
    layout->addLayout(form);
    layout->addStretch(1);
    return seite;
}

// ---- Settings ------------------------------------------------------------------------------------

void TTerminkalender::einstellungenAnzeigen()
{
    const Kalendereinstellungen e = m_einstellungen;
    // Without the blockers the first setValue would call einstellungGeaendert, which reads all
    // widgets and would overwrite the settings with values not yet shown. They hold until the end
    // of the method.
    const QSignalBlocker b1(m_tage), b2(m_raster), b3(m_anzeige), b4(m_vonStunde), b5(m_bisStunde),
        b6(m_anpassen), b7(m_erledigte), b8(m_syncAb), b9(m_outlookPfad);
    m_tage->setValue(e.numberofdays);
    m_raster->setCurrentIndex(e.zeitraster1);
    m_anzeige->setCurrentIndex(e.captionType);
    m_vonStunde->setValue(e.zeitraster2);
    m_bisStunde->setValue(e.zeitraster3);
    m_anpassen->setChecked(e.anzeige);
    m_erledigte->setChecked(e.kalErledigte);
    m_syncAb->setDate(e.kalSyncTermine);
    m_outlookPfad->setText(e.outlookKalender);
}

// Takes all settings from the widgets, applies them to the planner and fills it again from the
// rows already loaded, without a query. Nothing is written to disk here; that happens in
// hideEvent.
void TTerminkalender::einstellungGeaendert()
{
    m_einstellungen.numberofdays = m_tage->value();
    m_einstellungen.zeitraster1 = m_raster->currentIndex();
    m_einstellungen.captionType = m_anzeige->currentIndex();
    m_einstellungen.anzeige = m_anpassen->isChecked();
    m_einstellungen.kalSyncTermine = m_syncAb->date();
    m_einstellungen.outlookKalender = m_outlookPfad->text().trimmed();
    // The hour fields take effect only while the window is visible, as they are typed there.
    if (isVisible()) {
        m_einstellungen.zeitraster2 = m_vonStunde->value();
        m_einstellungen.zeitraster3 = m_bisStunde->value();
    }
    planerEinstellungenAnwenden();
    planerFuellen();
}

// Passes the settings on to the planner, with the index of the time grid turned into minutes. An
// invalid kalenderdatum is replaced by today for the display only and is not stored here.
void TTerminkalender::planerEinstellungenAnwenden()
{
    const Kalendereinstellungen &e = m_einstellungen;
    m_planer->setzeAnsicht(pw().kalenderdatum.isValid() ? pw().kalenderdatum : kalvero::Clock::today(),
        e.numberofdays, rasterMinuten(e.zeitraster1), e.zeitraster2, e.zeitraster3, e.anzeige, e.captionType);
}

void TTerminkalender::outlookKalenderWaehlen(bool ordner)
{
    const QString start = m_outlookPfad->text();
    // A save dialog also accepts a file that does not exist yet. An existing calendar is used as
    // it is and not replaced, hence no question about overwriting.
    const QString pfad = ordner ? QFileDialog::getExistingDirectory(this, u"Outlook-Kalender wählen"_s, start)
                                : QFileDialog::getSaveFileName(this, u"Outlook-Kalender wählen"_s, start,
                                    u"iCalendar (*.ics)"_s, nullptr, QFileDialog::DontConfirmOverwrite);
    if (pfad.isEmpty())
        return;
    mitMeldung([this, pfad] {
        // Only a path that does not exist gets a new empty calendar. If creating it fails, the
        // exception skips the next two steps and the old path stays.
        if (!QFileInfo::exists(pfad))
            kalvero::ical::IcsCalendar::createEmptyFile(pfad);
        m_outlookPfad->setText(pfad);
        einstellungGeaendert();
    });
}

// ---- Loading ------------------------------------------------------------------------------------------

Terminfilter TTerminkalender::terminfilter() const
{
    // With sysdat closed or empty the defaults hold: follow-ups are shown and activities are not.
    Terminfilter f;
    Dataset *sysdat = DM2->tablesysdat;
    if (sysdat->active() && !sysdat->isEmpty()) {
        f.anzeigeWiedervorlagen = sysdat->value(u"AnzeigeWiedervorlagen"_s).toBool();
        f.aktivitaetenKalender = sysdat->value(u"AktivitaetenKalender"_s).toBool();
    }
    f.erledigteAnzeigen = m_erledigte->isChecked();
    return f;
}

// Replaces the rows of the shared tableTermine and shows them in the planner. Callers lose the
// current row and have to locate their entry again by UID. The old parameters are removed before
// the new statement is set, so none is left over from the last selection.
void TTerminkalender::ueberTermineLaden(const Terminauswahl &auswahl)
{
    QueryDataset &t = *DM2->tableTermine;
    t.close();
    t.clearParams();
    t.setSql(auswahl.sql);
    for (auto it = auswahl.parameter.cbegin(); it != auswahl.parameter.cend(); ++it)
        t.setParam(it.key(), it.value());
    t.setSort(u"Beginn"_s);
    t.open();
    planerFuellen();
}

void TTerminkalender::planerFuellen()
{
    // Reads only the rows already loaded, so a command that changed one row can call this instead
    // of a reload. Two functions are named planereintragAus; the pointer type in kalenderEintraege
    // picks the one that takes Terminwerte.
    m_planer->setzeEintraege(kalenderEintraege(*DM2->tableTermine, planerspalten(), &planereintragAus));
}

// Loads the sheet of the month that m_monat shows. The separate query leaves the planner's rows in
// tableTermine untouched.
void TTerminkalender::monatFuellen()
{
    m_monatsabfrage->close();
    const Terminauswahl a = monatsAuswahl(m_monat->monat());
    m_monatsabfrage->clearParams();
    m_monatsabfrage->setSql(a.sql);
    for (auto it = a.parameter.cbegin(); it != a.parameter.cend(); ++it)
        m_monatsabfrage->setParam(it.key(), it.value());
    m_monatsabfrage->setSort(u"Beginn"_s);
    m_monatsabfrage->open();
    m_monat->setzeEintraege(kalenderEintraege(*m_monatsabfrage, monatsspalten(), &monatseintragAus));
}

void TTerminkalender::seiteAktualisieren()
{
    // Closed for every page and opened again only by monatFuellen, so a sheet's rows are not kept
    // while another page is in front.
    m_monatsabfrage->close();
    switch (m_seiten->currentIndex()) {
    case SeiteKalender: {
        const QDate tag = pw().kalenderdatum.isValid() ? pw().kalenderdatum : kalvero::Clock::today();
        // Stores the fallback too, so the other pages and planerEinstellungenAnwenden work with
        // the same day.
        pw().kalenderdatum = tag;
        {
            const QSignalBlocker sperre(m_kleinerKalender);
            m_kleinerKalender->setSelectedDate(tag);
        }
        // The view is set before the rows are loaded, so the entries meet the right days and grid.
        // Scrolling to the first entry comes last, as it needs the entries in place.
        planerEinstellungenAnwenden();
        ueberTermineLaden(tagesansichtAuswahl(terminfilter(), tag));
        m_planer->ersterEintragSichtbar();
        break;
    }
    case SeiteMonat:
        m_monat->setzeMonat(pw().kalenderdatum.isValid() ? pw().kalenderdatum : kalvero::Clock::today());
        monatFuellen();
        break;
    case SeiteListe: {
        const QDate heute = kalvero::Clock::today();
        const QSignalBlocker s1(m_datumVon), s2(m_datumBis);
        // Each time the page is refreshed this way the range goes back to yesterday until 30 days
        // from now; a range the user typed lasts only until then.
        m_datumVon->setDate(heute.addDays(-1));
        m_datumBis->setDate(heute.addDays(30));
        listeNeuLaden();
        break;
    }
    default:
        break;
    }
}

void TTerminkalender::seiteWaehlen(Seite seite)
{
    // Selecting the page that is already current emits no signal, so the reload has to be started
    // here. Otherwise currentChanged does it, and a second call would load twice.
    if (m_seiten->currentIndex() == seite)
        mitMeldung([this] { seiteAktualisieren(); });
    else
        m_seiten->setCurrentIndex(seite);
}

// Loads the planner with the limit of 60 days when the box is ticked. The result stays until the
// next seiteAktualisieren, which uses the day view's own selection.
void TTerminkalender::rueckwirkendNeuLaden()
{
    const QDate tag = pw().kalenderdatum.isValid() ? pw().kalenderdatum : kalvero::Clock::today();
    ueberTermineLaden(
        rueckwirkendAuswahl(terminfilter(), m_rueckwirkend->isChecked(), kalvero::Clock::today(), tag));
}

void TTerminkalender::listeNeuLaden()
{
    const QDate von = m_datumVon->date();
    const QDate bis = m_datumBis->date();
    const Terminauswahl a = listenAuswahl(von, bis);
    m_liste->close();
    m_liste->clearParams();
    m_liste->setSql(a.sql);
    for (auto it = a.parameter.cbegin(); it != a.parameter.cend(); ++it)
        m_liste->setParam(it.key(), it.value());
    m_liste->setSort(u"Beginn"_s);
    m_liste->open();
    // The report variables follow the range that was just loaded; berichtClick sets them again
    // from the date fields before a report runs.
    if (GF) {
        GF->berichte().kontext.setBerichtsvariable(1, von.toString(u"dd.MM.yyyy"_s));
        GF->berichte().kontext.setBerichtsvariable(2, bis.toString(u"dd.MM.yyyy"_s));
    }
}

// Serves the small calendar and the planner's buttons for the previous and next day. The date must
// be stored first, as the refresh reads it from there.
void TTerminkalender::tagGewaehlt(const QDate &tag)
{
    pw().kalenderdatum = tag;
    mitMeldung([this] { seiteAktualisieren(); });
}

// ---- Commands -------------------------------------------------------------------------------------------

void TTerminkalender::terminOeffnen(const QString &uid)
{
    // The menu command sends an empty UID when no entry is selected.
    if (uid.isEmpty())
        return;
    einzelterminZeigen(uid);
    mitMeldung([this] { seiteAktualisieren(); });
}

void TTerminkalender::neuerTermin(const Zeitspanne &spanne, bool ganztaegig)
{
    if (!spanne.beginn.isValid())
        return;
    QueryDataset &t = *DM2->tableTermine;
    // The row is appended to tableTermine, which must be open for that; the refresh opens it when
    // the planner page is in front.
    if (!t.active())
        seiteAktualisieren();
    t.append();
    // The UID is read before the post and is the only handle on the new entry afterwards, so
    // append must already have supplied it.
    const QString uid = t.value(u"UID"_s).toString();
    try {
        t.setValue(u"Beginn"_s, spanne.beginn);
        t.setValue(u"Ende"_s, spanne.ende);
        t.setValue(u"AllDayEventOutlook"_s, ganztaegig);
        // The new entry's own reminder; its lead time stays the table's.
        t.setValue(u"Alarm"_s, true);
        t.post();
    } catch (...) {
        // Ends the insert, so that the shared table is not left in the middle of a new row, and
        // passes the error on to mitMeldung in the caller.
        t.cancel();
        throw;
    }
    // The row is stored by now, so the editor can find it by its UID. The reload after it brings
    // in what was changed there.
    einzelterminZeigen(uid);
    seiteAktualisieren();
}

void TTerminkalender::terminLoeschen(const QString &uid, bool fragen)
{
    if (uid.isEmpty())
        return;
    if (fragen && !meldungen().ask(u"Wollen Sie diesen Termin wirklich löschen?"_s))
        return;
    QueryDataset &t = *DM2->tableTermine;
    // Only a row among those loaded can be deleted. If the UID is not found, nothing is removed
    // and the planner is simply filled again.
    if (t.active() && t.locate(u"UID"_s, uid))
        t.remove();
    planerFuellen();
}

void TTerminkalender::terminVerschieben(const QString &uid, const Zeitspanne &neu)
{
    QueryDataset &t = *DM2->tableTermine;
    if (!t.active() || !t.locate(u"UID"_s, uid))
        return;
    t.edit();
    try {
        t.setValue(u"Beginn"_s, neu.beginn);
        t.setValue(u"Ende"_s, neu.ende);
        t.post();
    } catch (...) {
        t.cancel();
        // Comes after cancel, so the planner is filled from the old times and the dragged entry
        // goes back to its place.
        planerFuellen();
        throw;
    }
    planerFuellen();
}

void TTerminkalender::kontaktOeffnen(const QString &link)
{
    if (!kontaktlink(link))
        return;
    // The contact's key is handed over through this shared value, so it has to be set before the
    // main window's command runs.
    pw().aktuelleReferenz = link;
    if (Form1)
        mitMeldung([] { Form1->ActKontaktverwaltungExecute(); });
}

void TTerminkalender::outlookEinzeln(const QString &uid)
{
    QueryDataset &t = *DM2->tableTermine;
    // The locate does more than test: it makes the entry the current row, and
    // outlookEinzelnUebertragen is given only the dataset, not the UID.
    if (uid.isEmpty() || !t.active() || !t.locate(u"UID"_s, uid))
        return;
    if (m_einstellungen.outlookKalender.isEmpty()) {
        meldungen().warning(outlookKalenderFehltText());
        return;
    }
    kalvero::ical::IcsCalendar kalender(m_einstellungen.outlookKalender);
    outlookEinzelnUebertragen(t, kalender);
    meldungen().information(u"Termin wurde in MS Outlook übertragen."_s);
}

void TTerminkalender::outlookSynchronisieren()
{
    if (m_einstellungen.outlookKalender.isEmpty()) {
        meldungen().warning(outlookKalenderFehltText());
        return;
    }
    // Keeps the first day shown, so the refresh at the end returns to the same view.
    pw().kalenderdatum = m_planer->raster().ersterTag;
    statusZeigen(u"Start Kalenderrefresh"_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor and hides the progress bar on every way out. It runs at the end of the
    // method, so the wait cursor also covers the final reload.
    const auto ende = qScopeGuard([this] {
        m_fortschritt->hide();
        QApplication::restoreOverrideCursor();
    });
    Abgleichsanzeige anzeige;
    anzeige.status = [this](const QString &text) { statusZeigen(text); };
    anzeige.fortschrittBeginnen = [this](int maximum) {
        m_fortschritt->setRange(0, maximum);
        m_fortschritt->setValue(0);
        m_fortschritt->show();
    };
    anzeige.fortschrittWeiter = [this](const QString &betreff) {
        m_fortschritt->setValue(m_fortschritt->value() + 1);
        m_status->setText(betreff);
        // Lets the bar and the text repaint between entries. User input is left waiting, so a
        // click cannot start another command on the table in the middle of the work.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    mitMeldung([this, &anzeige] {
        kalvero::ical::IcsCalendar kalender(m_einstellungen.outlookKalender);
        try {
            outlookAbgleichen(*DM2->tableTermine, kalender, m_einstellungen.kalSyncTermine, anzeige);
        } catch (...) {
            // Drops a row that was still being edited when the work failed; the error then goes on
            // to mitMeldung.
            DM2->tableTermine->cancel();
            throw;
        }
        DM2->tableTermine->close();
        statusZeigen(u"Import und Export von Terminen erledigt"_s);
    });
    // Stands in its own mitMeldung, so the page is loaded again even when the exchange with the
    // calendar failed.
    mitMeldung([this] { seiteAktualisieren(); });
}

void TTerminkalender::aktualisierenClick()
{
    Dataset *sysdat = DM2->tablesysdat;
    try {
        if (sysdat->active() && sysdat->state() != kalvero::db::DatasetState::Browse)
            sysdat->post();
    } catch (const std::exception &) {
        // A settings row that cannot be saved now keeps its edit; the refresh goes on.
    }
    pw().kalenderdatum = m_planer->raster().ersterTag;
    // Closed before the main window recalculates and opened again by seiteWaehlen, so the planner
    // shows the rows as they are afterwards.
    DM2->tableTermine->close();
    if (Form1)
        Form1->actAktualisierenExecute();
    seiteWaehlen(SeiteKalender);
}

void TTerminkalender::kalenderDrucken()
{
    // Prints the planner or the month sheet; on the other pages nothing is drawn. Only the planner
    // asks for the printer settings first. In both branches the painter is destroyed before the
    // printer, which it needs to finish the job.
    std::unique_ptr<QPrinter> drucker = druckerMachen();
    if (m_seiten->currentIndex() == SeiteKalender) {
        drucker->setPageOrientation(QPageLayout::Landscape);
        if (!druckerEinrichten(*drucker))
            return;
        QPainter maler(drucker.get());
        m_planer->drucken(maler, maler.viewport());
    } else if (m_seiten->currentIndex() == SeiteMonat) {
        drucker->setPageOrientation(QPageLayout::Landscape);
        QPainter maler(drucker.get());
        m_monat->drucken(maler, maler.viewport());
    }
}

void TTerminkalender::berichtClick(void (TGF::*verb)())
{
    if (!GF)
        return;
    // Saves an edit still open in the grid, so the report contains it. If the post fails, the
    // exception leaves before any report starts.
    if (m_liste->active() && m_liste->state() != kalvero::db::DatasetState::Browse)
        m_liste->post();
    // The whole context is filled before the command runs, as the command takes no arguments. Data
    // slot 1 is the settings row and slot 2 the list; variables 1 and 2 are the dates.
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = berichtsnamen::termine;
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    kontext.setBerichtsdaten(2, m_liste.get());
    kontext.setBerichtsvariable(1, m_datumVon->date().toString(u"dd.MM.yyyy"_s));
    kontext.setBerichtsvariable(2, m_datumBis->date().toString(u"dd.MM.yyyy"_s));
    (GF->*verb)();
}

void TTerminkalender::markierteLoeschen()
{
    // The marked rows are collected before the first removal, as deleting rows changes the grid
    // and with it the selection.
    const QVariantList zeilen = markierteZeilen(*m_gitter);
    m_liste->connection()->transaction([&] {
        for (const QVariant &zeile : zeilen)
            if (m_liste->gotoBookmark(zeile))
                m_liste->remove();
    });
}

// ---- Showing and closing -----------------------------------------------------------------------------

void TTerminkalender::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The page and its settings are then left as they were.
    if (event->spontaneous() || m_zeigt)
        return;
    m_zeigt = true;
    // sysdat has to be open before the page loads, as terminfilter would otherwise use its
    // defaults. A failure skips the rest of this block, but the planner is still loaded below.
    mitMeldung([this] {
        oeffnenFallsNoetig(*DM2->tablesysdat);
        m_sysdatBindung->anzeigen();
        oeffnenFallsNoetig(*DM2->queryGoogleSettings);
        googleAnzeigen();
    });
    m_rueckwirkend->setChecked(true);
    // The page is switched with signals blocked, so only the call below loads it, whether or not
    // the index changed.
    const QSignalBlocker sperre(m_seiten);
    m_seiten->setCurrentIndex(SeiteKalender);
    mitMeldung([this] { seiteAktualisieren(); });
}

void TTerminkalender::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Mirrors showEvent: minimising does not save, and m_zeigt allows one save for each time the
    // window was shown.
    if (event->spontaneous() || !m_zeigt)
        return;
    m_zeigt = false;
    m_einstellungen.kalErledigte = m_erledigte->isChecked();
    mitMeldung([this] {
        kalvero::IniFile ini(kalenderIniPfad());
        kalendereinstellungenSchreiben(ini, m_einstellungen);
    });
}

// ---- Google ----------------------------------------------------------------------------------------

void TTerminkalender::googleAnzeigen()
{
    Dataset &c = *DM2->queryGoogleCalendars;
    // An open query is read again, so calendars added since the last time appear in the selection.
    if (c.active())
        c.requery();
    else
        c.open();
    QList<Wertauswahl::Eintrag> kalender;
    // The ID is the value to store; the text shows the name with the ID behind it, so calendars
    // with the same name can be told apart.
    for (c.first(); !c.eof(); c.next())
        kalender.append({ c.value(u"ID"_s), c.value(u"DisplayName"_s).toString() + u"  ("_s + c.value(u"ID"_s).toString() + u')' });
    m_googleKalender->setzeEintraege(kalender);
    m_googleBindung->anzeigen();
}

// Returns the Google service and connects its signals on first use. It throws without GF, so
// callers have to run inside mitMeldung.
Googleabgleich &TTerminkalender::google()
{
    if (!GF)
        throw kalvero::Error(nichtVerfuegbarText());
    Googleabgleich &g = GF->google();
    // A second connect would add the handlers again and show each message twice, so the flag
    // allows it once per window.
    if (!m_googleVerbunden) {
        m_googleVerbunden = true;
        connect(&g, &Googleabgleich::kalenderVerbunden, this, [this] {
            mitMeldung([this] {
                googleEinstellungenNeuLesen();
                meldungen().information(u"Die Verbindung mit Google ist hergestellt."_s);
            });
        });
        connect(&g, &Googleabgleich::fehler, this, [](const QString &text) { meldungen().error(text); });
    }
    return g;
}

// Moves the page's values into the settings row and posts it if an edit is open. This has to come
// before a re-read, which shows the stored values.
void TTerminkalender::googleEinstellungenSpeichern()
{
    Dataset &settings = *DM2->queryGoogleSettings;
    m_googleBindung->uebernehmen();
    if (settings.active() && settings.state() != kalvero::db::DatasetState::Browse)
        settings.post();
}

void TTerminkalender::googleEinstellungenNeuLesen()
{
    Dataset &settings = *DM2->queryGoogleSettings;
    if (settings.active())
        settings.requery();
    else
        settings.open();
    googleAnzeigen();
}

void TTerminkalender::googleVerbinden()
{
    // Fetched first, so the handler for kalenderVerbunden is connected before the connection is
    // started.
    Googleabgleich &g = google();
    googleEinstellungenSpeichern();
    const bool verbunden = g.GoogleConnect();
    googleEinstellungenNeuLesen();
    // False means the user still has to agree in the browser. The success message then comes
    // later, from the handler that google() connected.
    if (!verbunden)
        meldungen().information(u"Google fragt im Browser nach der Zustimmung zum Zugriff auf den Kalender. "
                                "Nach der Zustimmung erscheinen hier die Kalender des Kontos."_s);
}

void TTerminkalender::googleSynchronisieren()
{
    Googleabgleich &g = google();
    googleEinstellungenSpeichern();
    googleEinstellungenNeuLesen();
    Dataset &settings = *DM2->queryGoogleSettings;
    // Checked after saving and reading again, so the tests apply to the stored settings, including
    // what was just entered on the page.
    if (settings.isEmpty() || settings.value(u"GoogleCalendarID"_s).toString().isEmpty()) {
        meldungen().warning(u"GoogleCalendar ist noch nicht ausgewählt"_s);
        return;
    }
    if (!settings.value(u"GoogleSync"_s).toBool()) {
        meldungen().warning(u"Synchronisation ist noch nicht aktiviert"_s);
        return;
    }
    statusZeigen(u"Synchronisation mit Google läuft ..."_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto zurueck = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        statusZeigen(QString());
    });
    g.GoogleFillCalendaritems();
    // The calendar page will open on today the next time it loads; the rows are read again here
    // only if the table is already open.
    pw().kalenderdatum = kalvero::Clock::today();
    if (DM2->tableTermine->active())
        DM2->tableTermine->requery();
    googleEinstellungenNeuLesen();
    statusZeigen(u"Synchronisation mit Google abgeschlossen"_s);
}

// Runs the work and shows an exception derived from std::exception as an error message, since none
// may leave a Qt slot. What follows the failing step inside the work is skipped, but the code
// after the call goes on. Callers that need to clean up catch the exception first and throw it
// again.
void TTerminkalender::mitMeldung(const std::function<void()> &arbeit)
{
    try {
        arbeit();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TTerminkalender::statusZeigen(const QString &text)
{
    m_status->setText(text);
    // Repaints at once, as long work would otherwise hold the text back until it ends; user input
    // stays queued meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
