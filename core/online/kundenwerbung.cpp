/*
 * Shows the recommendation form, checks the entries and sends them as one message. The dialog
 * reaches the network, browser and help through the functions in Dienste, which
 * kundenwerbungsdienste() fills for normal use; checking, message text and reading of the answer
 * lie in the rules file. The two adviser fields can be bound to the settings record and are saved
 * before sending and whenever the dialog is hidden. Sending runs in a fixed order: check, save,
 * test the connection, send, show the answer.
 */
#include "core/online/kundenwerbung.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/online/herstellerdienste.h"
#include "core/online/webpost.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLineEdit *kundenwerbungsfeld(const QString &name)
{
    // Created without a parent; the form layout later hands it to its group box, which then
    // deletes it.
    auto *feld = new QLineEdit;
    feld->setObjectName(name);
    return feld;
}

void kundenwerbungsprotokoll(const QString &text)
{
    if (GF)
        GF->writelogentry(text);
}

} // namespace

TKundenwerbung::Dienste kundenwerbungsdienste()
{
    TKundenwerbung::Dienste dienste;
    // Without GF the form counts as offline, so btnSendenClick() stops before sending.
    dienste.internetVerbinden = [] { return GF && GF->checkinternetconnection(); };
    dienste.senden = [](const QString &nachricht) {
        const QString adresse = herstellerAdresse(
            pw().programmpfad, Herstellerhost::Service, QStringLiteral("/ostrelautoserver/kalverokwk"));
        // The log names the cause, while the user gets the general "not transmitted" message that
        // btnSendenClick() shows for an empty answer.
        if (adresse.isEmpty()) {
            kundenwerbungsprotokoll(QStringLiteral("Kundenwerbung: kein Service-Host eingerichtet"));
            return QString();
        }
        return sendehttp(QString(), QString(), nachricht, adresse, kundenwerbungsprotokoll);
    };
    dienste.vorabinfoOeffnen = [] {
        const QString adresse = herstellerAdresse(
            pw().programmpfad, Herstellerhost::Marke, QStringLiteral("/kunde-wirbt-kunde/"));
        // Without a configured brand host the button does nothing.
        if (!adresse.isEmpty())
            QDesktopServices::openUrl(QUrl(adresse));
    };
    dienste.hilfeOeffnen = [] {
        if (GF)
            GF->hilfeaufruf(QStringLiteral("kalveroempfehlen.htm"));
    };
    return dienste;
}

TKundenwerbung::TKundenwerbung(QWidget *parent)
    : TKundenwerbung(kundenwerbungsdienste(), parent)
{ }

// The widgets start without a parent and come to belong to the dialog through the layouts below,
// so no destructor has to delete them. Any function in dienste may be left unset, as each is
// tested before its call.
TKundenwerbung::TKundenwerbung(Dienste dienste, QWidget *parent)
    : QDialog(parent)
    , FBNachname(kundenwerbungsfeld(QStringLiteral("FBNachname")))
    , FBEmail(kundenwerbungsfeld(QStringLiteral("FBEmail")))
    , Anrede(new QComboBox)
    , Vorname(kundenwerbungsfeld(QStringLiteral("Vorname")))
    , Nachname(kundenwerbungsfeld(QStringLiteral("Nachname")))
    , Email(kundenwerbungsfeld(QStringLiteral("Email")))
    , Telefon(kundenwerbungsfeld(QStringLiteral("Telefon")))
    , Mobiltelefon(kundenwerbungsfeld(QStringLiteral("Mobiltelefon")))
    , btnSenden(new QPushButton(QStringLiteral("Daten absenden")))
    , btnVorabinfo(new QPushButton(QStringLiteral("Vorabinfo zu Kunde wirbt Kunde")))
    , btnHilfe(new QPushButton(QStringLiteral("Hilfe")))
    , btnSchliessen(new QPushButton(QStringLiteral("Schließen")))
    , m_dienste(std::move(dienste))
{
    setObjectName(QStringLiteral("Kundenwerbung"));
    setWindowTitle(QStringLiteral("Kundenwerbung"));
    Anrede->setObjectName(QStringLiteral("Anrede"));
    // Editable, so a form of address outside the two offered can be typed; for that reason
    // eingaben() reads the text and not the index.
    Anrede->setEditable(true);
    Anrede->addItems({ QStringLiteral("Frau"), QStringLiteral("Herr") });
    Anrede->setCurrentIndex(0);
    btnVorabinfo->setToolTip(QStringLiteral("Vorabinfos zu Kunde wirbt Kunde"));

    auto *spalten = new QVBoxLayout(this);
    auto *werber = new QGroupBox(QStringLiteral("Daten des Werbers:"));
    auto *werberFormular = new QFormLayout(werber);
    werberFormular->addRow(QStringLiteral("(Nachname)"), FBNachname);
    werberFormular->addRow(QStringLiteral("(Email)"), FBEmail);
    spalten->addWidget(werber);
    auto *kollege = new QGroupBox(
        QStringLiteral("Diesem/r Finanzberaterkollegen/-Kollegin möchte ich Kalvero weiterempfehlen:"));
    auto *kollegeFormular = new QFormLayout(kollege);
    kollegeFormular->addRow(QStringLiteral("Anrede:"), Anrede);
    kollegeFormular->addRow(QStringLiteral("Vorname:"), Vorname);
    kollegeFormular->addRow(QStringLiteral("Nachname:"), Nachname);
    kollegeFormular->addRow(QStringLiteral("Email-Adresse:"), Email);
    kollegeFormular->addRow(QStringLiteral("Telefon geschäftlich:"), Telefon);
    kollegeFormular->addRow(QStringLiteral("Mobiltelefon:"), Mobiltelefon);
    spalten->addWidget(kollege);
    auto *knoepfe = new QHBoxLayout;
    for (QPushButton *knopf : { btnSenden, btnVorabinfo, btnHilfe, btnSchliessen }) {
        // Push buttons in a QDialog are auto-default, so Enter in a field would press one of them.
        // This also covers the two adviser fields, which have no event filter.
        knopf->setAutoDefault(false);
        knoepfe->addWidget(knopf);
    }
    spalten->addLayout(knoepfe);

    // Enter moves on to the next field instead of closing the dialog.
    for (QWidget *feld : { static_cast<QWidget *>(Anrede), static_cast<QWidget *>(Vorname),
             static_cast<QWidget *>(Nachname), static_cast<QWidget *>(Email), static_cast<QWidget *>(Telefon),
             static_cast<QWidget *>(Mobiltelefon) })
        feld->installEventFilter(this);

    // The binding needs an open settings record. Without one m_bindung stays null: the adviser
    // fields then work as plain inputs whose text is sent but not saved.
    if (DM2 && DM2->tablesysdat && DM2->tablesysdat->active()) {
        m_bindung = new Feldbindung(DM2->tablesysdat, this);
        m_bindung->binde(FBNachname, QStringLiteral("FBNachname"));
        m_bindung->binde(FBEmail, QStringLiteral("FBEmail"));
    }
    connect(btnSenden, &QPushButton::clicked, this, &TKundenwerbung::btnSendenClick);
    connect(btnVorabinfo, &QPushButton::clicked, this, [this] {
        if (m_dienste.vorabinfoOeffnen)
            m_dienste.vorabinfoOeffnen();
    });
    connect(btnHilfe, &QPushButton::clicked, this, [this] {
        if (m_dienste.hilfeOeffnen)
            m_dienste.hilfeOeffnen();
    });
    // Closing hides the dialog, and hideEvent() then saves the adviser fields.
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::close);
    if (GF)
        GF->translation(this);
}

// Sees the events of the colleague's fields before they do. Return (main keyboard) and Enter
// (keypad) move the focus; true ends the handling there, so neither the field nor the dialog gets
// the key. Everything else takes the normal way.
bool TKundenwerbung::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (ereignis->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent *>(ereignis)->key();
        if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(objekt, ereignis);
}

// The adviser's name and address are part of the settings record: an edit is saved.
void TKundenwerbung::werberSpeichern()
{
    // DM2 is used below without a test: a binding exists only if DM2 and its table were there in
    // the constructor, and both must outlive the dialog.
    if (!m_bindung)
        return;
    m_bindung->uebernehmen();
    // Posting is valid only while a record is being edited or inserted, so a dataset in another
    // state is left alone.
    const auto zustand = DM2->tablesysdat->state();
    if (zustand == kalvero::db::DatasetState::Edit || zustand == kalvero::db::DatasetState::Insert)
        DM2->tablesysdat->post();
}

void TKundenwerbung::hideEvent(QHideEvent *event)
{
    // An exception must not leave a Qt event handler. A failed save is reported here, and the
    // dialog is hidden all the same.
    try {
        werberSpeichern();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
    QDialog::hideEvent(event);
}

Kundenwerbungsdaten TKundenwerbung::eingaben() const
{
    // The order must match the members of Kundenwerbungsdaten. All of them are strings, so the
    // compiler would not notice two swapped entries.
    return { FBNachname->text(), FBEmail->text(), Anrede->currentText(), Vorname->text(), Nachname->text(),
        Email->text(), Telefon->text(), Mobiltelefon->text() };
}

// Each step that fails shows its own message and returns with the dialog still open, so the
// entries can be corrected or sent again.
void TKundenwerbung::btnSendenClick()
{
    const Kundenwerbungsdaten daten = eingaben();
    const QString fehlt = kundenwerbungPruefen(daten);
    if (!fehlt.isEmpty()) {
        meldungen().information(fehlt);
        return;
    }
    // Comes before the connection test, so the adviser's own data are kept even if nothing can be
    // sent.
    werberSpeichern();
    if (!m_dienste.internetVerbinden || !m_dienste.internetVerbinden()) {
        meldungen().information(QStringLiteral("Keine Internetverbindung gefunden"));
        return;
    }
    // An unset senden gives an empty answer and so takes the same path as a failed transfer.
    const QString antwort = m_dienste.senden ? m_dienste.senden(kundenwerbungNachricht(daten)) : QString();
    if (antwort.isEmpty()) {
        meldungen().information(kundenwerbungNichtUebermittelt);
        return;
    }
    if (const auto ergebnis = kundenwerbungErgebnis(antwort))
        meldungen().information(*ergebnis);
}
