/*
 * A modal editor for one row of the table Letter. briefOeffnen() is the way in: it saves the
 * list's row, lets laden() read the letter by its ID, runs the dialog and refreshes the list.
 * Inside, the form's widgets are bound to m_brief through Feldbindung, and choosing a preset, a
 * text template or another address copies values into that same dataset. speichern() stands before
 * the report commands, the two template windows and the closing, so a letter that cannot be saved
 * stops them.
 */
#include "correspondence/briefe/brief.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "correspondence/briefe/briefglobal.h"
#include "correspondence/briefe/briefregeln.h"
#include "correspondence/briefe/briefvorlagen.h"
#include "platform/db/dataset.h"
#include "platform/ini/inifile.h"
#include "ui_brief.h"

#include <QEvent>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;
using kalvero::db::QueryDataset;
using kalvero::db::TableDataset;

namespace {

// The fields with an "F" button, which are also the sections of Schrift.INI: the salutation's
// section keeps the name its field always had there.
const QList<std::pair<QString, QString>> &schriftfelder()
{
    static const QList<std::pair<QString, QString>> felder { { u"AdresseBild"_s, u"AdresseBild"_s },
        { u"Datum"_s, u"Datum"_s }, { u"Anrede"_s, u"wwdbrichedit18"_s } };
    return felder;
}

// Fills a lookup with the names of a dataset's rows, each with its ID.
void namenFuellen(QComboBox &auswahl, kalvero::db::Dataset &daten, const QString &namensfeld)
{
    // The first entry added to an empty combo box becomes the current one. Signals stay blocked
    // until this is undone at the end, so that no choice is announced that nobody made.
    const QSignalBlocker sperre(&auswahl);
    auswahl.clear();
    daten.forEachRow({ &daten.field(u"ID"_s), &daten.field(namensfeld) },
        [&](const QVariantList &werte) { auswahl.addItem(werte.value(1).toString(), werte.value(0)); });
    auswahl.setCurrentIndex(-1);
}

} // namespace

TBrief::TBrief(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QDialog(parent)
    , schriftwahl(schriftdialog())
    , schriftIni(pw().programmpfad + u"Schrift.INI"_s)
    , ui(std::make_unique<Ui::TBrief>())
    , m_verbindung(std::move(verbindung))
    , m_brief(std::make_unique<QueryDataset>(m_verbindung))
    , m_voreinstellungen(std::make_unique<TableDataset>(m_verbindung))
    , m_textvorlagen(std::make_unique<TableDataset>(m_verbindung))
{
    ui->setupUi(this);
    setObjectName(u"Brief"_s);
    // The report layouts address the letter by this name.
    m_brief->setObjectName(u"tableBrief"_s);
    m_brief->setSql(u"SELECT * FROM Letter WHERE ID = :id"_s);
    m_brief->setUpdateTable(u"Letter"_s);
    m_voreinstellungen->setTableName(u"LetterGlobal"_s);
    m_textvorlagen->setTableName(u"LetterVorlagen"_s);
    m_bindung = new Feldbindung(m_brief.get(), this);
    briefseiteBinden(*m_bindung, *this, brieftextfelder());
    ui->cmbBericht->addItems(berichtsnamen::briefvorlagen());
    ui->cmbAdresse->installEventFilter(this);
    verbinden();
    if (GF)
        GF->translation(this);
}

TBrief::~TBrief() = default;

QueryDataset &TBrief::brief() const
{
    return *m_brief;
}

TableDataset &TBrief::voreinstellungen() const
{
    return *m_voreinstellungen;
}

TableDataset &TBrief::textvorlagen() const
{
    return *m_textvorlagen;
}

// The lookups use activated, which Qt sends only for a choice by the user, so filling them from
// code copies nothing into the letter. itemData holds the ID of the chosen row, for addresses the
// Referenz as a double.
void TBrief::verbinden()
{
    connect(ui->btnHilfe, &QToolButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(u"briefe.htm"_s);
    });
    connect(ui->btnPdf, &QToolButton::clicked, this, [this] { berichtClick(&TGF::BerichtsExport); });
    connect(ui->btnDruck, &QToolButton::clicked, this, [this] { berichtClick(&TGF::BerichtsDruck); });
    connect(
        ui->btnDruckKopie, &QToolButton::clicked, this, [this] { berichtClick(&TGF::BerichtsDruckKopie); });
    connect(ui->btnVorschau, &QToolButton::clicked, this, [this] { berichtClick(&TGF::BerichtsVorschau); });
    connect(ui->btnDesign, &QToolButton::clicked, this, [this] { berichtClick(&TGF::BerichtsBearbeitung); });
    connect(ui->btnSchliessen, &QToolButton::clicked, this, &QDialog::accept);
    connect(ui->cmbVoreinstellung, &QComboBox::activated, this,
        [this](int index) { voreinstellungWaehlen(ui->cmbVoreinstellung->itemData(index).toInt()); });
    connect(ui->cmbTextvorlage, &QComboBox::activated, this,
        [this](int index) { textvorlageWaehlen(ui->cmbTextvorlage->itemData(index).toInt()); });
    connect(ui->cmbAdresse, &QComboBox::activated, this,
        [this](int index) { adresseWaehlen(ui->cmbAdresse->itemData(index).toDouble()); });
    connect(ui->btnFirmendaten, &QPushButton::clicked, this, &TBrief::firmendatenClick);
    connect(ui->btnVoreinstellungen, &QPushButton::clicked, this, &TBrief::voreinstellungenClick);
    connect(ui->btnTextvorlagen, &QPushButton::clicked, this, &TBrief::textvorlagenClick);
    schriftFuerAlleVerbinden(*ui->fntAlle, *m_brief, brieftextfelder(), [this] { m_brief->post(); });
    // Buttons are found by name: the field Datum belongs to btnSchriftDatum, and a field whose
    // button the form lacks is passed over.
    for (const auto &[feld, abschnitt] : schriftfelder())
        if (auto *knopf = findChild<QToolButton *>(u"btnSchrift"_s + feld))
            connect(knopf, &QToolButton::clicked, this, [this, feld] { schriftFeldClick(feld); });
}

// Returns false for an ID that is not a whole number ("42 " passes, "42a" does not) or that has no
// row; the template tables are then not opened. Otherwise they are opened before the two Anlegen
// calls work on them, and the lookups are filled afterwards, so they show a row added there.
bool TBrief::laden(const QString &briefid)
{
    bool ok = false;
    const qlonglong id = briefid.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    m_brief->close();
    m_brief->setParam(u"id"_s, id);
    m_brief->open();
    if (m_brief->isEmpty())
        return false;
    m_voreinstellungen->open();
    m_textvorlagen->open();
    if (DM2 && DM2->tablesysdat) {
        oeffnenFallsNoetig(*DM2->tablesysdat);
        mustereinstellungAnlegen(*m_voreinstellungen, *DM2->tablesysdat);
    }
    mustervorlageAnlegen(*m_textvorlagen);
    // Older letters keep RTF; they are shown and saved as the program's rich text.
    rtfBloeckeUmwandeln(*m_brief, brieftextfelder());
    auswahllistenFuellen();
    // The fax number comes from the row on which DM2's tablestamm stands, not from the letter;
    // without an open table or the field the box is emptied.
    ui->edtFax->setText(
        DM2 && DM2->tablestamm && DM2->tablestamm->active() && DM2->tablestamm->findField(u"Telefax"_s)
            ? DM2->tablestamm->value(u"Telefax"_s).toString()
            : QString());
    return true;
}

void TBrief::auswahllistenFuellen()
{
    namenFuellen(*ui->cmbVoreinstellung, *m_voreinstellungen, u"Einstellung"_s);
    namenFuellen(*ui->cmbTextvorlage, *m_textvorlagen, u"Vorlage"_s);
}

// The contacts are read when the lookup is entered, so it shows contacts added meanwhile.
void TBrief::adressenFuellen()
{
    const QSignalBlocker sperre(ui->cmbAdresse);
    ui->cmbAdresse->clear();
    QueryDataset kontakte(m_verbindung);
    kontakte.setSql(u"SELECT Referenz, Nachname, Vorname, Ort FROM stamm"_s);
    kontakte.open();
    kontakte.setSort(u"Nachname, Vorname"_s);
    // The values arrive in the order of the SELECT: index 0 is Referenz, 3 is Ort. Format 'f' with
    // 0 decimals keeps large numbers out of exponent notation. arg() gets all four texts in one
    // call, so a "%1" inside a name is not replaced again.
    kontakte.forEachRow(kontakte.fields(), [&](const QVariantList &werte) {
        const double referenz = werte.value(0).toDouble();
        ui->cmbAdresse->addItem(u"%1, %2, %3 (%4)"_s.arg(werte.value(1).toString(), werte.value(2).toString(),
                                    werte.value(3).toString(), QString::number(referenz, 'f', 0)),
            referenz);
    });
    ui->cmbAdresse->setCurrentIndex(-1);
}

bool TBrief::eventFilter(QObject *objekt, QEvent *event)
{
    if (objekt == ui->cmbAdresse && event->type() == QEvent::FocusIn)
        TDatensatzleiste::ausfuehren([this] { adressenFuellen(); });
    return QDialog::eventFilter(objekt, event);
}

// The ID is looked up again in the open table; if its row is gone, the letter stays untouched.
// Otherwise the copied fields are saved at once.
void TBrief::voreinstellungWaehlen(int id)
{
    TDatensatzleiste::ausfuehren([&] {
        if (!m_voreinstellungen->locate(u"ID"_s, id))
            return;
        felderKopieren(*m_voreinstellungen, *m_brief, voreinstellungsfelder());
        m_brief->post();
    });
}

void TBrief::textvorlageWaehlen(int id)
{
    TDatensatzleiste::ausfuehren([&] {
        if (!m_textvorlagen->locate(u"ID"_s, id))
            return;
        felderKopieren(*m_textvorlagen, *m_brief, textvorlagenfelder());
        m_brief->post();
    });
}

// The lookup carries only the Referenz, so the fields to copy are read here, fresh from stamm; a
// contact deleted in the meantime changes nothing.
void TBrief::adresseWaehlen(double referenz)
{
    TDatensatzleiste::ausfuehren([&] {
        QueryDataset kontakt(m_verbindung);
        kontakt.setSql(u"SELECT AdresseBild, Briefanrede1, Telefax FROM stamm WHERE Referenz = :referenz"_s);
        kontakt.setParam(u"referenz"_s, referenz);
        kontakt.open();
        if (!kontakt.isEmpty())
            andereAdresseUebernehmen(kontakt, *m_brief);
    });
}

void TBrief::firmendatenClick()
{
    if (!DM2 || !DM2->tablesysdat)
        return;
    TDatensatzleiste::ausfuehren([this] { firmendatenUebernehmen(*DM2->tablesysdat, *m_brief); });
}

// feld also names the text box: Datum leads to edtDatum. Cancelling the font dialog gives no font
// and changes nothing. The INI entry is written after the letter's field, so an exception there
// leaves the INI as it was.
void TBrief::schriftFeldClick(const QString &feld)
{
    const auto eintrag = std::find_if(schriftfelder().cbegin(), schriftfelder().cend(),
        [&](const auto &paar) { return paar.first == feld; });
    auto *text = findChild<QTextEdit *>(u"edt"_s + feld);
    if (eintrag == schriftfelder().cend() || !text)
        return;
    const std::optional<QFont> schrift = schriftwahl(text->currentFont(), this);
    if (!schrift)
        return;
    TDatensatzleiste::ausfuehren([&] {
        felderMitSchrift(*m_brief, { feld }, *schrift, false);
        kalvero::IniFile ini(schriftIni);
        schriftMerken(ini, eintrag->second, *schrift);
    });
}

// True also when nothing is pending. uebernehmen() has to run before post(), so that the input
// held by the bound widgets goes into the row being saved.
bool TBrief::speichern()
{
    if (!m_brief->active() || m_brief->state() == DatasetState::Browse)
        return true;
    return TDatensatzleiste::ausfuehren([this] {
        m_bindung->uebernehmen();
        m_brief->post();
    });
}

// The window works on the same dataset as the lookup, so the lookup is filled again afterwards to
// show added, renamed or deleted rows.
void TBrief::voreinstellungenClick()
{
    if (!speichern())
        return;
    TBriefglobal fenster(*m_voreinstellungen, this);
    fenster.exec();
    auswahllistenFuellen();
}

void TBrief::textvorlagenClick()
{
    if (!speichern())
        return;
    TBriefvorlagen fenster(*m_textvorlagen, this);
    fenster.exec();
    auswahllistenFuellen();
}

// The report reads m_brief itself, hence the saving first. A missing GF also gives false, which
// berichtClick() relies on when it calls the verb. The context is shared, so it is emptied before
// the slots are set.
bool TBrief::berichtVorbereiten()
{
    if (!speichern() || !GF)
        return false;
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.leeren();
    kontext.berichtsname = ui->cmbBericht->currentText();
    kontext.setBerichtsdaten(1, DM2 ? DM2->tablesysdat : nullptr);
    kontext.setBerichtsdaten(2, m_brief.get());
    kontext.setBerichtsdaten(3, DM2 ? DM2->tablestamm : nullptr);
    return true;
}

void TBrief::berichtClick(void (TGF::*verb)())
{
    if (berichtVorbereiten())
        (GF->*verb)();
}

// accept(), reject() and the window's close button all end in done(), so this one test covers
// them.
void TBrief::done(int ergebnis)
{
    // Closing saves what was typed; a refused value keeps the editor open.
    if (!speichern())
        return;
    QDialog::done(ergebnis);
}

void briefOeffnen(kalvero::db::Dataset &briefe, QWidget *besitzer)
{
    if (!briefe.active() || briefe.isEmpty())
        return;
    // The editor reads the letter with its own query and would not see values that are still
    // unsaved here; a row that cannot be saved is not opened.
    if (briefe.state() != DatasetState::Browse && !TDatensatzleiste::ausfuehren([&] { briefe.post(); }))
        return;
    const QString briefid = briefe.value(u"ID"_s).toString();
    if (briefid.isEmpty())
        return;
    TBrief editor(briefe.connection(), besitzer);
    // Two failures are told apart: an error makes ausfuehren() return false, while a letter not
    // found gives the warning and no error, so the test for an empty dataset below ends the
    // function.
    if (!TDatensatzleiste::ausfuehren([&] {
            if (!editor.laden(briefid))
                meldungen().warning(u"Der Brief wurde nicht gefunden. Er wurde inzwischen gelöscht."_s);
        }))
        return;
    if (editor.brief().isEmpty())
        return;
    editor.exec();
    // The list is refreshed however the dialog ended, since choices in the editor are posted at
    // once.
    TDatensatzleiste::ausfuehren([&] { briefe.refresh(); });
}
