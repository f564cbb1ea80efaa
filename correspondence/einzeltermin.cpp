/*
 * Shows one appointment row in a dialog and writes it back. laden() opens the row by its UID,
 * setcontrols() sets up the controls for its kind and calls anzeigen(), which copies the row into
 * the widgets. Typing puts the row into edit, but the typed values stay in the widgets until
 * uebernehmen() copies them back; speichern() does that and posts. While m_zeigt is set, changes
 * to the widgets come from the program and do not count as typing. Closing the dialog goes through
 * done(), which cancels what was not posted and closes the row.
 */
#include "correspondence/einzeltermin.h"

#include "contacts/ergebnisschnellsuche.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/records/terminregeln.h"
#include "core/reminders/terminerinnerung.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "ui_einzeltermin.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {
const QString terminFehlt = QStringLiteral("Der Termin wurde nicht gefunden. Er wurde inzwischen gelöscht.");
}
using kalvero::db::DatasetState;

namespace {

// Writes a number the German way with two decimals, so 1.5 becomes "1,50".
QString zweiStellen(double wert)
{
    return QLocale(QLocale::German).toString(wert, 'f', 2);
}

QTime uhrzeitAus(const QVariant &wert)
{
    // The remainder keeps the value within one day: 34200 seconds give 09:30, and 86400 give
    // 00:00.
    return QTime(0, 0).addSecs(int(sekundenDesTages(wert.toDateTime()) % (24 * 60 * 60)));
}

// The date columns take a date-time at 00:00, because the time of day has a column of its own.
QDateTime mitternachtVon(const QDate &tag)
{
    return QDateTime(tag, QTime(0, 0));
}

} // namespace

TEinzeltermin::TEinzeltermin(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TEinzeltermin>())
    , m_menue(new QMenu(this))
{
    ui->setupUi(this);
    // Dates show German day names ("Mo 16.06.2025") whatever the desktop's language.
    setLocale(QLocale(QLocale::German, QLocale::Germany));
    setObjectName(u"Einzeltermin"_s);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    labeleinzeltermin = ui->labeleinzeltermin;
    labeleinzeltermin->hide();
    kontaktsuche = kontaktImSchnellsuchfenster;
    // Read before the menu is built, because its switches take their first state from
    // m_wochenende.
    if (GF)
        m_wochenende = wochenendregelLesen(GF->einstellungsini());
    menueAufbauen();
    verbinden();
    // setcontrols() leaves this button alone when there is no Outlook calendar, so it stays
    // disabled for the life of the dialog.
    if (!outlookKalender()) {
        ui->btnOutlook->setEnabled(false);
        ui->btnOutlook->setToolTip(nichtVerfuegbarText());
    }
    if (GF)
        GF->translation(this);
}

TEinzeltermin::~TEinzeltermin() = default;

// Valid only after laden() has created the dataset; before that there is nothing to refer to.
kalvero::db::QueryDataset &TEinzeltermin::termin()
{
    return *m_termin;
}

void TEinzeltermin::menueAufbauen()
{
    QAction *heute = m_menue->addAction(u"heute"_s);
    connect(heute, &QAction::triggered, this, &TEinzeltermin::heuteClick);
    for (const Verschiebeschritt &schritt : verschiebeschritte()) {
        QAction *a = m_menue->addAction(schritt.text);
        // The number of days is copied into the handler, so it does not depend on the loop's
        // reference later.
        connect(a, &QAction::triggered, this, [this, tage = schritt.tage] { verschiebenClick(tage); });
    }
    m_menue->addSeparator();
    // The pointer to member lets one lambda serve the three flags. A switch changes only
    // m_wochenende in memory; done() writes it to the settings.
    const auto schalter = [this](const QString &text, bool Wochenendregel::*wert) {
        QAction *a = m_menue->addAction(text);
        a->setCheckable(true);
        // Set before the signal is connected, so the first state does not run the handler.
        a->setChecked(m_wochenende.*wert);
        connect(a, &QAction::toggled, this, [this, wert](bool an) { m_wochenende.*wert = an; });
    };
    schalter(u"Samstage für automatische Datierung erlauben"_s, &Wochenendregel::samstag);
    schalter(u"Sonntage für automatische Datierung erlauben"_s, &Wochenendregel::sonntag);
    schalter(u"Automatisch auf Montag vordatieren (Standard ist rückdatieren auf Freitag)"_s,
        &Wochenendregel::vordatieren);
}

void TEinzeltermin::verbinden()
{
    connect(ui->btnSpeichern, &QToolButton::clicked, this, &TEinzeltermin::btnSpeichernClick);
    connect(ui->btnVerwerfen, &QToolButton::clicked, this, &TEinzeltermin::btnVerwerfenClick);
    connect(ui->btnLoeschen, &QToolButton::clicked, this, &TEinzeltermin::btnLoeschenClick);
    connect(ui->btnOutlook, &QToolButton::clicked, this, &TEinzeltermin::btnOutlookClick);
    connect(ui->btnHilfe, &QToolButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(u"einzeltermin.htm"_s);
    });
    connect(ui->btnReferenzen, &QToolButton::toggled, ui->pnlReferenzen, &QWidget::setVisible);
    connect(ui->btnBerichtBearbeiten, &QToolButton::clicked, this,
        [this] { berichtClick(&TGF::BerichtsBearbeitung); });
    connect(ui->btnBerichtVorschau, &QToolButton::clicked, this,
        [this] { berichtClick(&TGF::BerichtsVorschau); });
    connect(ui->btnBerichtDruck, &QToolButton::clicked, this, [this] { berichtClick(&TGF::BerichtsDruck); });
    connect(ui->btnAkt, &QPushButton::clicked, this, &TEinzeltermin::btnAktClick);
    connect(ui->btnWV, &QPushButton::clicked, this, &TEinzeltermin::btnWVClick);
    connect(ui->btnVerschiebung, &QPushButton::clicked, this, [this] { m_menue->popup(QCursor::pos()); });
    connect(ui->pnlFarbe, &QPushButton::clicked, this, &TEinzeltermin::pnlFarbeClick);
    connect(ui->btnKontaktsuche, &QToolButton::clicked, this, [this] {
        // An empty result means that no contact was picked, and the row stays as it is.
        if (const std::optional<double> referenz = kontaktsuche(ui->edtKontaktsuche->text()))
            Kundenwahl(*referenz);
    });
    connect(ui->edtKontaktsuche, &QLineEdit::returnPressed, ui->btnKontaktsuche, &QToolButton::click);
    ui->edtKontaktsuche->installEventFilter(this);
    // Labels have no clicked signal, so eventFilter() turns a mouse release on them into a click.
    ui->lblKontakt->installEventFilter(this);
    ui->lblLink->installEventFilter(this);
    connect(ui->chkGanztaegig, &QCheckBox::clicked, this, [this] {
        uebernehmen();
        setcontrols();
    });
    // activated is emitted for the user's choice only, so anzeigen() can set the index without
    // starting an edit. The index itself is the stored value.
    connect(ui->cmbShape, &QComboBox::activated, this, [this](int index) {
        bearbeiten();
        m_termin->setValue(u"Shape"_s, index);
    });
    connect(ui->cmbMitarbeiter, &QComboBox::activated, this, [this](int index) {
        // The entry carries number, surname, first name and colour in this order, as
        // nachschlagelistenLaden() packs them.
        const QVariantList staff = ui->cmbMitarbeiter->itemData(index).toList();
        // Picking the employee already assigned must not put the row into edit.
        if (staff.isEmpty() || staff.value(0).toInt() == m_termin->value(u"Personalnummer"_s).toInt())
            return;
        bearbeiten();
        m_termin->setValue(u"Personalnummer"_s, staff.value(0));
        m_termin->setValue(u"PNachname"_s, staff.value(1));
        m_termin->setValue(u"PVorname"_s, staff.value(2));
        // An employee without a colour, stored as 0, gets white.
        m_termin->setValue(u"PFarbe"_s, staff.value(3).toInt() > 0 ? staff.value(3).toInt() : farbeWeiss);
        setcontrols();
    });
    connect(ui->cmbKontaktart, &QComboBox::activated, this, [this](int index) {
        const QString art = ui->cmbKontaktart->itemText(index);
        if (art == m_termin->value(u"Kontaktart"_s).toString())
            return;
        bearbeiten();
        m_termin->setValue(u"Kontaktart"_s, art);
        // The item number belongs to the contact kind, so both change together.
        m_termin->setValue(u"Artikelnummer"_s, ui->cmbKontaktart->itemData(index).toString());
    });

    // Any typing puts the row into edit, which the toolbar shows.
    const auto geaendert = [this] {
        if (!m_zeigt)
            bearbeiten();
    };
    // textEdited is emitted for the user's typing only, unlike the signals connected below.
    for (QLineEdit *feld : { ui->edtBetreff, ui->edtLocation, ui->edtKm, ui->edtStundensatz })
        connect(feld, &QLineEdit::textEdited, this, geaendert);
    connect(ui->memNotiz, &QPlainTextEdit::textChanged, this, geaendert);
    for (QDateEdit *feld : { ui->dtBeginnDatum, ui->dtEndeDatum, ui->dtErledigt })
        connect(feld, &QDateEdit::dateChanged, this, geaendert);
    for (QTimeEdit *feld : { ui->tmBeginnUhrzeit, ui->tmEndeUhrzeit })
        connect(feld, &QTimeEdit::timeChanged, this, geaendert);
    for (QCheckBox *feld : { ui->chkAbgerechnet, ui->chkAlarm, ui->chkErledigt, ui->chkKalenderAnzeige })
        connect(feld, &QCheckBox::toggled, this, geaendert);
    connect(ui->spnAlarmBefore, &QSpinBox::valueChanged, this, geaendert);
}

void TEinzeltermin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // einzelterminOeffnen() has loaded the row already, and loading again would replace the
    // dataset, along with any edit in it. After done() the row is closed, so showing the same
    // dialog again loads it afresh.
    if (m_termin && m_termin->active())
        return;
    try {
        if (!laden())
            meldungen().warning(terminFehlt);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TEinzeltermin::nachschlagelistenLaden()
{
    kalvero::db::Connection &db = *DM2->ADOConnection1;
    // Both lists are emptied first, as each laden() fills them again.
    ui->cmbMitarbeiter->clear();
    // Employees with a leaving date are left out, so an appointment of such an employee finds no
    // entry in the list.
    QSqlQuery personal = db.exec(u"SELECT Personalnummer, Nachname, Vorname, Farbe FROM Personal"
                                 " WHERE Austrittsdatum IS NULL ORDER BY Personalnummer"_s);
    while (personal.next()) {
        const QVariantList werte { personal.value(0).toInt(), personal.value(1).toString(),
            personal.value(2).toString(), personal.value(3).toInt() };
        // The text has to begin with the number and a space, because anzeigen() finds the employee
        // by that prefix.
        ui->cmbMitarbeiter->addItem(
            u"%1 %2 %3"_s.arg(werte[0].toString(), werte[1].toString(), werte[2].toString()), werte);
    }
    ui->cmbKontaktart->clear();
    QSqlQuery arten = db.exec(u"SELECT Kontaktart, Artikelnummer FROM Kontaktarten ORDER BY Kontaktart"_s);
    while (arten.next())
        ui->cmbKontaktart->addItem(arten.value(0).toString(), arten.value(1).toString());
}

bool TEinzeltermin::laden()
{
    // Without a database connection the result is the same as for a row that does not exist.
    if (!DM2 || !DM2->ADOConnection1)
        return false;
    nachschlagelistenLaden();
    m_termin = std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1);
    // The report template addresses the row by this name.
    m_termin->setObjectName(u"queryEinzeltermin"_s);
    m_termin->setSql(u"SELECT * FROM TermineNeu WHERE UID = :uid"_s);
    m_termin->setUpdateTable(u"TermineNeu"_s);
    // The comparison value is trimmed and in upper case, so the label may hold the UID in lower
    // case or with blanks around it.
    m_termin->setParam(u"uid"_s, labeleinzeltermin->text().trimmed().toUpper());
    // Set before the row is opened, so that each post runs the saving rule. The clock is read at
    // the time of the post, not when the dialog opens.
    m_termin->beforePost
        = [](kalvero::db::Dataset &zeile) { einzelterminSpeicherregel(zeile, kalvero::Clock::now()); };
    m_termin->afterPost = [](kalvero::db::Dataset &zeile) {
        // The settings are looked up at each post, so switching the Google sync while the dialog
        // is open takes effect with the next save.
        googleNachDemSpeichernAusfuehren(zeile,
            DM2 && DM2->queryGoogleSettings && googleSyncEingeschaltet(*DM2->queryGoogleSettings),
            pw().googleimportaktiv);
    };
    m_termin->open();
    setcontrols();
    return !m_termin->isEmpty();
}

void TEinzeltermin::setcontrols()
{
    if (!m_termin)
        return;
    kalvero::db::Dataset &t = *m_termin;
    const int art = t.value(u"TerminArt"_s).toInt();
    // Kind, all-day flag and contact key decide together which controls are active or visible; the
    // lines below only apply the result.
    const Terminsteuerung s
        = terminsteuerung(art, t.value(u"AllDayEventOutlook"_s).toBool(), t.value(u"Referenz"_s).toDouble());
    for (QWidget *feld : std::initializer_list<QWidget *> { ui->dtBeginnDatum, ui->tmBeginnUhrzeit,
             ui->dtEndeDatum, ui->tmEndeUhrzeit, ui->edtBetreff, ui->memNotiz, ui->edtLocation, ui->edtKm,
             ui->edtKontaktsuche, ui->btnKontaktsuche, ui->chkGanztaegig, ui->chkAlarm, ui->spnAlarmBefore,
             ui->chkErledigt, ui->dtErledigt })
        feld->setEnabled(s.eingabenAktiv);
    // Must follow the loop above, which has just given the time fields the general state; an
    // all-day appointment can have its own state for them.
    ui->tmBeginnUhrzeit->setEnabled(s.uhrzeitenAktiv);
    ui->tmEndeUhrzeit->setEnabled(s.uhrzeitenAktiv);
    ui->cmbKontaktart->setVisible(s.kontaktartSichtbar);
    ui->lblKontaktart->setVisible(s.kontaktartSichtbar);
    ui->chkKalenderAnzeige->setVisible(s.kalenderanzeigeSichtbar);
    // Without a calendar the constructor has disabled the button, and this must not enable it
    // again.
    if (outlookKalender())
        ui->btnOutlook->setEnabled(s.outlookAktiv);
    ui->lblArt->setText(s.artText);
    ui->btnAkt->setVisible(s.aktSichtbar);
    ui->btnWV->setVisible(s.wvSichtbar);
    ui->btnVerschiebung->setVisible(s.verschiebungSichtbar);
    ui->pnlReferenzen->setVisible(ui->btnReferenzen->isChecked());
    anzeigen();
}

void TEinzeltermin::anzeigen()
{
    kalvero::db::Dataset &t = *m_termin;
    // Keeps the setters below from putting the row into edit through their change signals.
    m_zeigt = true;
    ui->edtBetreff->setText(t.value(u"Betreff"_s).toString());
    ui->dtBeginnDatum->setDate(t.value(u"BeginnDatum"_s).toDate());
    ui->tmBeginnUhrzeit->setTime(uhrzeitAus(t.value(u"BeginnUhrzeit"_s)));
    ui->dtEndeDatum->setDate(t.value(u"EndeDatum"_s).toDate());
    ui->tmEndeUhrzeit->setTime(uhrzeitAus(t.value(u"EndeUhrzeit"_s)));
    // setPlainText() resets the cursor and the undo history, so an unchanged note is left alone.
    if (ui->memNotiz->toPlainText() != t.value(u"TerminNotiz"_s).toString())
        ui->memNotiz->setPlainText(t.value(u"TerminNotiz"_s).toString());
    ui->edtLocation->setText(t.value(u"Location"_s).toString());
    // Shown through asString(), the same form that uebernehmen() compares with, so an untouched
    // number does not look changed.
    ui->edtKm->setText(t.field(u"gefahrenekm"_s).asString());
    ui->edtStundensatz->setText(t.field(u"Stundensatz"_s).asString());
    ui->chkAbgerechnet->setChecked(t.value(u"abgerechnet"_s).toBool());
    ui->chkGanztaegig->setChecked(t.value(u"AllDayEventOutlook"_s).toBool());
    ui->chkAlarm->setChecked(t.value(u"Alarm"_s).toBool());
    ui->spnAlarmBefore->setValue(t.value(u"AlarmBefore"_s).toInt());
    const QDateTime erledigt = t.value(u"TerminErledigt"_s).toDateTime();
    ui->chkErledigt->setChecked(erledigt.isValid());
    // A null date means not done. The disabled or unticked field then offers today, which is
    // stored only once the box is ticked.
    ui->dtErledigt->setDate(erledigt.isValid() ? erledigt.date() : kalvero::Clock::today());
    ui->chkKalenderAnzeige->setChecked(t.value(u"KalenderAnzeige"_s).toBool());
    ui->lblDauer->setText(u"Dauer: %1 h"_s.arg(zweiStellen(t.value(u"DauerStunden"_s).toDouble())));
    ui->lblAufwand->setText(u"Aufwand: %1"_s.arg(zweiStellen(t.value(u"Aufwand"_s).toDouble())));
    ui->cmbShape->setCurrentIndex(t.value(u"Shape"_s).toInt());
    farbeZeigen(t.value(u"Color"_s).toInt());
    // The space ends the number: "1 " finds "1 Meier" but not "12 Huber". When nothing matches,
    // the index is -1 and the box shows no employee.
    const int personal
        = ui->cmbMitarbeiter->findText(t.field(u"Personalnummer"_s).asString() + u' ', Qt::MatchStartsWith);
    ui->cmbMitarbeiter->setCurrentIndex(personal);
    const int pfarbe = t.value(u"PFarbe"_s).toInt();
    // An empty style sheet removes the colour left from the employee shown before.
    ui->cmbMitarbeiter->setStyleSheet(
        pfarbe > 0 ? u"QComboBox { background: %1; }"_s.arg(farbeAusWindows(pfarbe).name()) : QString());
    ui->cmbKontaktart->setCurrentIndex(ui->cmbKontaktart->findText(t.value(u"Kontaktart"_s).toString()));
    ui->lblKontakt->setText(kontaktzeile(t));
    ui->lblMitarbeiterzeile->setText(mitarbeiterzeile(t));
    ui->edtQuelle->setText(t.value(u"Quelle"_s).toString());
    ui->edtAbschlussreferenz->setText(t.field(u"Abschlussreferenz"_s).asString());
    ui->lblLink->setText(t.value(u"LinkText"_s).toString());
    ui->edtRefUID->setText(t.value(u"UID"_s).toString());
    ui->edtRefGoogle->setText(t.value(u"GoogleID"_s).toString());
    ui->edtRefOutlook->setText(t.value(u"GUIDOutlook"_s).toString());
    m_zeigt = false;
    knoepfeAnpassen();
}

void TEinzeltermin::farbeZeigen(int farbe)
{
    ui->pnlFarbe->setStyleSheet(
        u"QPushButton { background: %1; border: 1px solid gray; }"_s.arg(farbeAusWindows(farbe).name()));
}

void TEinzeltermin::knoepfeAnpassen()
{
    // Saving and discarding need a pending edit; deleting is offered only without one.
    const bool bearbeitet = m_termin && m_termin->state() != DatasetState::Browse;
    ui->btnLoeschen->setEnabled(!bearbeitet);
    ui->btnSpeichern->setEnabled(bearbeitet);
    ui->btnVerwerfen->setEnabled(bearbeitet);
}

void TEinzeltermin::bearbeiten()
{
    // Can be called on each keystroke: a row already in edit is not put there again, and an empty
    // result is never edited.
    if (m_termin && m_termin->active() && !m_termin->isEmpty() && m_termin->state() == DatasetState::Browse)
        m_termin->edit();
    knoepfeAnpassen();
}

void TEinzeltermin::uebernehmen()
{
    // Outside an edit the widgets only mirror the row, so there is nothing to copy.
    if (!m_termin || m_termin->state() == DatasetState::Browse)
        return;
    kalvero::db::Dataset &t = *m_termin;
    // Writes only values that differ, so untouched columns are not assigned again.
    const auto setzen = [&](const QString &feld, const QVariant &wert) {
        if (t.value(feld) != wert)
            t.setValue(feld, wert);
    };
    setzen(u"Betreff"_s, ui->edtBetreff->text());
    setzen(u"BeginnDatum"_s, mitternachtVon(ui->dtBeginnDatum->date()));
    setzen(u"BeginnUhrzeit"_s, uhrzeitwert(ui->tmBeginnUhrzeit->time()));
    setzen(u"EndeDatum"_s, mitternachtVon(ui->dtEndeDatum->date()));
    setzen(u"EndeUhrzeit"_s, uhrzeitwert(ui->tmEndeUhrzeit->time()));
    setzen(u"TerminNotiz"_s, ui->memNotiz->toPlainText());
    setzen(u"Location"_s, ui->edtLocation->text());
    // Compared and assigned as text, so the field itself does the conversion to its number.
    if (ui->edtKm->text() != t.field(u"gefahrenekm"_s).asString())
        t.field(u"gefahrenekm"_s).setAsString(ui->edtKm->text());
    if (ui->edtStundensatz->text() != t.field(u"Stundensatz"_s).asString())
        t.field(u"Stundensatz"_s).setAsString(ui->edtStundensatz->text());
    setzen(u"abgerechnet"_s, ui->chkAbgerechnet->isChecked());
    setzen(u"AllDayEventOutlook"_s, ui->chkGanztaegig->isChecked());
    setzen(u"Alarm"_s, ui->chkAlarm->isChecked());
    setzen(u"AlarmBefore"_s, ui->spnAlarmBefore->value());
    // An unticked box writes null, which anzeigen() reads back as not done.
    setzen(u"TerminErledigt"_s,
        ui->chkErledigt->isChecked() ? QVariant(mitternachtVon(ui->dtErledigt->date())) : QVariant());
    setzen(u"KalenderAnzeige"_s, ui->chkKalenderAnzeige->isChecked());
}

bool TEinzeltermin::speichern()
{
    // Nothing pending counts as success, so callers can go on to print or close.
    if (!m_termin || m_termin->state() == DatasetState::Browse)
        return true;
    // Events still waiting are handled first, so the widgets are up to date when their values are
    // read.
    QCoreApplication::processEvents();
    try {
        uebernehmen();
        m_termin->post();
    } catch (const kalvero::db::Abort &) {
        // The post was stopped on purpose, so no message appears. As with the errors below, the
        // widgets keep what was typed, because anzeigen() is not reached.
        return false;
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return false;
    }
    // Shows the row as posted, including what the saving rule set in it.
    anzeigen();
    return true;
}

void TEinzeltermin::heuteClick()
{
    bearbeiten();
    m_termin->setValue(u"BeginnDatum"_s, mitternachtVon(kalvero::Clock::today()));
    m_termin->setValue(u"BeginnUhrzeit"_s, uhrzeitwert(QTime(9, 0)));
    m_zeigt = true;
    // The widgets must get the new values too: speichern() copies them into the row and would
    // otherwise bring the old date and time back.
    ui->dtBeginnDatum->setDate(kalvero::Clock::today());
    ui->tmBeginnUhrzeit->setTime(QTime(9, 0));
    m_zeigt = false;
    speichern();
}

void TEinzeltermin::verschiebenClick(int tage)
{
    bearbeiten();
    // Taken over first, so the shift starts from a date just typed and not from the stored one.
    // With 16 June typed over a stored 10 June, the days count from the 16th.
    uebernehmen();
    const QDate neu = verschoben(m_termin->value(u"BeginnDatum"_s).toDate(), tage, m_wochenende);
    m_termin->setValue(u"BeginnDatum"_s, mitternachtVon(neu));
    m_zeigt = true;
    // Unlike the entry for today, a shift is not saved at once, so the user can shift again or
    // discard. The field has to show the new date, as the later save reads it from there.
    ui->dtBeginnDatum->setDate(neu);
    m_zeigt = false;
}

void TEinzeltermin::btnAktClick()
{
    uebernehmen();
    terminUmwidmen(*m_termin, terminartAktivitaet);
    if (!speichern())
        return;
    // The new kind changes which controls are shown, so the focus is set only after they are
    // arranged.
    setcontrols();
    ui->cmbKontaktart->setFocus();
}

void TEinzeltermin::btnWVClick()
{
    uebernehmen();
    terminUmwidmen(*m_termin, terminartWiedervorlage);
    // After a failed save the controls stay as they were, with the typed values still in them.
    if (speichern())
        setcontrols();
}

void TEinzeltermin::Kundenwahl(double referenz)
{
    if (referenz == 0 || !m_termin)
        return;
    // setcontrols() refills the widgets from the row, so typed values must be copied into it first
    // or they would be lost.
    uebernehmen();
    kontaktZuordnen(*m_termin, referenz);
    knoepfeAnpassen();
    setcontrols();
}

void TEinzeltermin::btnSpeichernClick()
{
    // The question comes up only if the row has an Outlook id and a calendar is available. It is
    // asked before saving, but the transfer waits until the save has succeeded.
    const bool nachOutlook = !m_termin->value(u"GUIDOutlook"_s).toString().isEmpty() && outlookKalender()
        && meldungen().ask(u"Dieser Termin wurde bereits an Outlook übertragen, jetzt aktualisieren?"_s);
    if (!speichern())
        return;
    if (nachOutlook)
        btnOutlookClick();
    schliessen();
}

void TEinzeltermin::btnVerwerfenClick()
{
    m_termin->cancel();
    schliessen();
}

void TEinzeltermin::btnLoeschenClick()
{
    if (m_termin->isEmpty() || !meldungen().ask(u"Datensatz löschen?"_s))
        return;
    try {
        // The dialog deletes through its own query: the Google event stays, as only the
        // calendar's delete removes it.
        m_termin->remove();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    schliessen();
}

void TEinzeltermin::btnOutlookClick()
{
    Outlookkalender *outlook = outlookKalender();
    // Only real appointments go to Outlook; other kinds are ignored here without a message.
    if (!outlook || m_termin->value(u"TerminArt"_s).toInt() != terminartTermin)
        return;
    try {
        // Pending input is copied into the row first, so the transfer sends what the dialog shows.
        uebernehmen();
        outlookUebertragen(*m_termin, *outlook);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    // Shows what the transfer may have written into the row.
    anzeigen();
    meldungen().information(u"Termin wurde in MS Outlook übertragen."_s);
}

void TEinzeltermin::lblLinkClick()
{
    // Cleared first, so that a row without a link leaves no earlier target behind.
    pw().sprungtermin.clear();
    const QString link = m_termin->value(u"LinkUID"_s).toString();
    if (link.isEmpty())
        return;
    pw().sprungtermin = link;
    // The link was read before this, as closing the dialog closes the row. The jump starts only
    // after the dialog has been closed.
    schliessen();
    terminerinnerung().sprungStarten();
}

void TEinzeltermin::lblKontaktClick()
{
    // A failed post does not stop the way to the contact. The edit then stays pending, and the
    // test at the end keeps the dialog open for it.
    try {
        uebernehmen();
        m_termin->post();
    } catch (const std::exception &) { }
    const double referenz = m_termin->value(u"Referenz"_s).toDouble();
    if (referenz == 0)
        return;
    // The key must be set before the action below is triggered.
    pw().aktuelleReferenz = kalvero::db::formatKey(referenz);
    if (Form1) {
        QAction *kontakte = Form1->aktion(u"ActKontaktverwaltung"_s);
        if (kontakte && kontakte->isEnabled())
            kontakte->trigger();
    }
    if (m_termin->state() == DatasetState::Browse)
        schliessen();
}

void TEinzeltermin::pnlFarbeClick()
{
    if (m_termin->value(u"TerminArt"_s).toInt() != terminartTermin) {
        meldungen().information(u"Die Farbe können Sie nur bei Terminen festlegen. Bei Aktivitäten, "
                                u"Wiedervorlagen, Geburtstage etc. "
                                u"ist die Farbe fest vorgegeben."_s);
        return;
    }
    const QColor farbe = QColorDialog::getColor(farbeAusWindows(m_termin->value(u"Color"_s).toInt()), this);
    // An invalid colour means that the colour dialog was cancelled.
    if (!farbe.isValid())
        return;
    bearbeiten();
    m_termin->setValue(u"Color"_s, farbeNachWindows(farbe));
    // Only the button is repainted; anzeigen() would overwrite typed values not yet copied into
    // the row.
    farbeZeigen(farbeNachWindows(farbe));
}

bool TEinzeltermin::berichtVorbereiten()
{
    // Saved first, so the report finds the row as the dialog shows it; a failed save stops the
    // report.
    if (!speichern() || !GF)
        return false;
    Berichtskontext &kontext = GF->berichte().kontext;
    // Clears what an earlier report left before the name and the two data sources are set.
    kontext.leeren();
    kontext.berichtsname = berichtsnamen::einzeltermin;
    kontext.setBerichtsdaten(1, DM2 ? DM2->tablesysdat : nullptr);
    // The report gets a plain pointer; the dialog keeps ownership, so the row must not be used
    // after the dialog is gone.
    kontext.setBerichtsdaten(2, m_termin.get());
    return true;
}

void TEinzeltermin::berichtClick(void (TGF::*verb)())
{
    // berichtVorbereiten() returns false when GF is null, so the call through GF is reached only
    // with an object.
    if (berichtVorbereiten())
        (GF->*verb)();
}

void TEinzeltermin::schliessen()
{
    done(QDialog::Accepted);
}

void TEinzeltermin::done(int ergebnis)
{
    // The weekend rule is kept even if the appointment itself is discarded.
    if (GF)
        wochenendregelSchreiben(GF->einstellungsini(), m_wochenende);
    // An edit still pending when the dialog closes by its close box is not saved.
    if (m_termin) {
        m_termin->cancel();
        // The dataset object stays but is no longer active, which is how showEvent() knows that it
        // must load again.
        m_termin->close();
    }
    QDialog::done(ergebnis);
}

void TEinzeltermin::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter moves on like Tab instead of pressing a default button. The note needs it for new
    // lines and the search field for starting the search; with Shift the dialog handles it as
    // usual.
    if (enter && !(event->modifiers() & Qt::ShiftModifier) && focusWidget() != ui->memNotiz
        && focusWidget() != ui->edtKontaktsuche) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TEinzeltermin::eventFilter(QObject *objekt, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (objekt == ui->lblKontakt)
            lblKontaktClick();
        else if (objekt == ui->lblLink)
            lblLinkClick();
    } else if (event->type() == QEvent::FocusIn && objekt == ui->edtKontaktsuche) {
        // Entering the search field empties it, so each search starts with a new text.
        ui->edtKontaktsuche->clear();
    }
    // The event is passed on, so labels and search field still react in their normal way.
    return QDialog::eventFilter(objekt, event);
}

void einzelterminOeffnen(const QString &uid, QWidget *besitzer)
{
    TEinzeltermin dialog(besitzer);
    dialog.labeleinzeltermin->setText(uid);
    // An appointment deleted meanwhile (a reminder still names it) or a failing database
    // gets a message instead of an empty dialog whose buttons cannot work.
    try {
        // Loaded before exec(), so a failure is reported without the dialog ever appearing, and
        // showEvent() finds the row open.
        if (!dialog.laden()) {
            meldungen().warning(terminFehlt);
            return;
        }
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    dialog.exec();
}
