/*
 * Shows and edits staff records on three pages over one shared dataset, m_personal: bound controls
 * write into it, the navigation bar and the grid move through it, and currentChanged refreshes
 * what is not bound. Typed passwords take a path of their own: they wait in clear in
 * m_neuePasswoerter, are hashed or encrypted just before the record is posted and are dropped once
 * it is stored. The constructor builds the pages, showEvent() opens the table, and closing first
 * saves the open change; if that fails, the window stays open.
 */
#include "core/staff/mitarbeiter.h"

#include "contacts/ergebnisschnellsuche.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/fensterregister.h"
#include "core/organisation/datensatzleiste.h"
#include "core/staff/mailkontotest.h"
#include "core/staff/mitarbeiterregeln.h"
#include "platform/app/clock.h"
#include "platform/crypto/passwordhash.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/ordering.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The yellow of required fields.
const QString pflichtfeldStil = u"QLineEdit { background: #ffff99; }"_s;

// The dataset fields that baueListenseite() hands to the grid. The list is built at the first call
// and then shared.
const QStringList &listenspalten()
{
    static const QStringList spalten { u"Personalnummer"_s, u"Nachname"_s, u"Vorname"_s, u"Taetigkeit"_s,
        u"Abteilung"_s, u"Schreibzeichen"_s, u"Geburtsdatum"_s, u"Eintrittsdatum"_s, u"Austrittsdatum"_s,
        u"Familienstand"_s, u"Strasse"_s, u"Hausnummer"_s, u"Land"_s, u"Postleitzahl"_s, u"Ort"_s, u"Email"_s,
        u"Telefon"_s, u"TelefonDW"_s, u"MobilTelefon"_s, u"Telefax"_s, u"Briefanrede1"_s, u"AdresseBild"_s,
        u"Bemerkungen"_s };
    return spalten;
}

// The fields whose leaving rebuilds the address block.
const QStringList &adressfelder()
{
    static const QStringList felder { u"Adressanrede"_s, u"Vorname"_s, u"Nachname"_s, u"Adresszeile2"_s,
        u"Adresszeile3"_s, u"Strasse"_s, u"Hausnummer"_s, u"Laenderkuerzel"_s, u"Land"_s };
    return felder;
}

// Where each lookup box takes its choices from; the statements are fixed texts.
QString auswahlAbfrage(const QString &feld)
{
    // The keys are field names and at the same time the object names of the boxes, by which
    // auswahlFuellen() looks up its statement. A box renamed without its key would no longer be
    // filled.
    static const QHash<QString, QString> abfragen {
        { u"Taetigkeit"_s,
            u"SELECT DISTINCT Taetigkeit FROM Personal WHERE Taetigkeit IS NOT NULL ORDER BY Taetigkeit"_s },
        { u"Adressanrede"_s,
            u"SELECT DISTINCT Adressanrede FROM Personal WHERE Adressanrede IS NOT NULL ORDER BY Adressanrede"_s },
        { u"Abteilung"_s, u"SELECT Abteilung FROM Abteilungen ORDER BY Abteilung"_s },
        { u"Arbeitsgruppe"_s, u"SELECT Arbeitsgruppe FROM Arbeitsgruppen ORDER BY Arbeitsgruppe"_s },
        { u"Betriebsstaette"_s, u"SELECT Betriebsstaette FROM Betriebsstaetten ORDER BY Betriebsstaette"_s },
        { u"BezeichnungArbeitsplan"_s, u"SELECT Bezeichnung FROM Arbeitsplan ORDER BY Bezeichnung"_s },
        { u"Familienstand"_s, u"SELECT Familienstand FROM FAMSTAND ORDER BY Familienstand"_s },
        { u"Laenderkuerzel"_s, u"SELECT Laenderkuerzel FROM Laender ORDER BY Laenderkuerzel"_s },
    };
    // An unknown field gives an empty string, which callers take as "no list to load". That is how
    // the box Geschlecht keeps its two fixed entries.
    return abfragen.value(feld);
}

// Runs a mail test with the wait cursor and shows its outcome; a password that no longer
// decrypts (another user's key) is reported instead. A value the test needs that is missing
// (fehlt) is reported without trying.
void mailtestZeigen(const QString &fehlt, const std::function<Mailtestmeldung()> &test)
{
    if (!fehlt.isEmpty()) {
        meldungen().information(fehlt);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Mailtestmeldung meldung;
    try {
        // The test also decrypts the password, so a failure there lands in the catch below as
        // well. The exception must not leave this function, or the wait cursor would stay.
        meldung = test();
    } catch (const std::exception &fehler) {
        meldung = { MessageSink::Kind::Error, fehlertext(fehler) };
    }
    // Override cursors are stacked, so the one set above needs exactly one restore. It comes
    // before the message, which would otherwise be shown under the wait cursor.
    QApplication::restoreOverrideCursor();
    meldungen().show(meldung.art, meldung.text);
}

// The calendar colour is kept as the colour value of the original program: blue, green, red.
QColor kalenderfarbe(const QVariant &wert)
{
    // A null value becomes 0 and so black. The lowest byte is red: 33023 is 0x0080FF, which gives
    // red 255, green 128 and blue 0.
    const int farbe = wert.toInt();
    return QColor(farbe & 0xFF, (farbe >> 8) & 0xFF, (farbe >> 16) & 0xFF);
}

// The reverse of kalenderfarbe(): red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023. The
// alpha part is dropped.
int kalenderfarbwert(const QColor &farbe)
{
    return farbe.red() | (farbe.green() << 8) | (farbe.blue() << 16);
}

} // namespace

TMitarbeiter::TMitarbeiter(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(verbindung))
    , m_personal(std::make_unique<kalvero::db::TableDataset>(m_db))
{
    setObjectName(u"Mitarbeiter"_s);
    setWindowTitle(u"Mitarbeiter oder Benutzer"_s);
    setMinimumSize(942, 718);
    m_personal->setObjectName(u"tablePersonal"_s);
    m_personal->setTableName(u"Personal"_s);
    // The two hooks tie the form to the dataset: the first fills a new record, the second replaces
    // typed passwords by their protected form before each post, whichever button or handler
    // started it.
    m_personal->onNewRecord = [](Dataset &d) { mitarbeiterNeuerDatensatz(d, kalvero::Clock::now()); };
    m_personal->beforePost = [this](Dataset &d) { passwoerterSchuetzen(d); };
    // These three functions are members so that they can be replaced: the search, the opening of a
    // mail address and the colour dialog are called only through them.
    schnellsuche = schnellsucheTreffer;
    adresseOeffnen = [](const QString &adresse) { QDesktopServices::openUrl(QUrl(adresse)); };
    farbwahl = [this](const QColor &bisher) { return QColorDialog::getColor(bisher, this); };
    // Must exist before the pages are built, because zeile(), auswahl() and the check boxes bind
    // themselves through it.
    m_bindung = new Feldbindung(m_personal.get(), this);

    auto *zeilen = new QVBoxLayout(this);
    auto *kopf = new QToolBar;
    kopf->setToolButtonStyle(Qt::ToolButtonTextOnly);
    kopf->addAction(u"Fenster schließen"_s, this, [this] { close(); })->setObjectName(u"actSchliessen"_s);
    // GF may be null; the help entry then does nothing.
    kopf->addAction(u"Hilfe zu diesem Fenster"_s, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Mitarbeiter.htm"_s);
    });
    leiste = new TDatensatzleiste(
        { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
            Datensatzknopf::Letzter, Datensatzknopf::Einfuegen, Datensatzknopf::Loeschen,
            Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen },
        this);
    // The bar works on the same dataset as the forms and the grid, so a move made in one is a move
    // for all of them.
    leiste->setDataset(m_personal.get());
    auto *leisten = new QHBoxLayout;
    leisten->addWidget(kopf);
    leisten->addWidget(leiste);
    leisten->addStretch(1);
    zeilen->addLayout(leisten);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(u"PageControl1"_s);
    // The two form pages hold more rows than the smallest window shows: they scroll.
    const auto rollbar = [](QWidget *seite) {
        auto *rahmen = new QScrollArea;
        // Lets the page grow with the window; without it the page would keep its own size inside
        // the scroll area.
        rahmen->setWidgetResizable(true);
        rahmen->setFrameShape(QFrame::NoFrame);
        rahmen->setWidget(seite);
        return rahmen;
    };
    PageControl1->addTab(rollbar(baueMitarbeiterseite()), u"Mitarbeiter"_s);
    PageControl1->addTab(rollbar(baueVerwaltungsseite()), u"Verwaltung"_s);
    PageControl1->addTab(baueListenseite(), u"Liste Mitarbeiter"_s);
    zeilen->addWidget(PageControl1);

    // Refreshes what the binding does not cover. Passwords typed for the record just left are
    // dropped first, so that they cannot be stored with the next one. The handler uses AdresseBild
    // and the supervisor box, so the pages have to be built before a record becomes current.
    connect(m_personal.get(), &Dataset::currentChanged, this, [this] {
        m_neuePasswoerter.clear();
        passwoerterZeigen();
        AdresseBild->setPlainText(
            m_personal->active() ? m_personal->value(u"AdresseBild"_s).toString() : QString());
        vorgesetzteFuellen();
    });
    // adressebilden() only writes the field; this handler brings the new text into the read-only
    // box. Field names are compared without regard to case.
    connect(m_personal.get(), &Dataset::fieldChanged, this, [this](const QString &feld) {
        if (feld.compare(u"AdresseBild"_s, Qt::CaseInsensitive) == 0)
            AdresseBild->setPlainText(m_personal->value(u"AdresseBild"_s).toString());
    });
    // Comes last, when all pages and their texts exist.
    if (GF)
        GF->translation(this);
}

TMitarbeiter::~TMitarbeiter() = default;

kalvero::db::TableDataset &TMitarbeiter::tablePersonal() const
{
    return *m_personal;
}

// Creates a line edit bound to the field. The object name is the field name, and plzEnter() and
// other handlers find the edit by it. For the fields in adressfelder() leaving the edit also
// rebuilds the address block.
QLineEdit *TMitarbeiter::zeile(const QString &feld)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(feld);
    m_bindung->binde(edit, feld);
    if (adressfelder().contains(feld))
        connect(edit, &QLineEdit::editingFinished, this, [this] { adressebilden(); });
    return edit;
}

// Creates an editable box, so a value that is not in the list can be typed as well. The event
// filter reloads the choices each time the box gets the focus, which brings in entries added
// elsewhere in the meantime.
QComboBox *TMitarbeiter::auswahl(const QString &feld)
{
    auto *box = new QComboBox;
    box->setObjectName(feld);
    box->setEditable(true);
    box->installEventFilter(this);
    m_bindung->binde(box, feld);
    return box;
}

// Creates a password edit that is deliberately not bound: the record holds only the hashed or
// encrypted form, which must not appear in the edit, and clear text must not reach the record. The
// typed text goes to m_neuePasswoerter under the field name until passwoerterSchuetzen() takes it
// over.
QLineEdit *TMitarbeiter::passwortfeld(const QString &feld)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(feld);
    edit->setEchoMode(QLineEdit::Password);
    // textEdited comes only from typing, so the clear() in passwoerterZeigen() does not count as a
    // new, empty password. The record is put into edit state first; if that fails, the text is not
    // noted, as there would be no post to store it.
    connect(edit, &QLineEdit::textEdited, this, [this, feld](const QString &text) {
        if (!TDatensatzleiste::ausfuehren([this] { mitarbeiterBearbeiten(*m_personal); }))
            return;
        m_neuePasswoerter.insert(feld, text);
    });
    m_passwortfelder.insert(feld, edit);
    return edit;
}

QHBoxLayout *TMitarbeiter::mailzeile(
    const QString &feld, const QString &knopfname, const QString &beschriftung)
{
    auto *reihe = new QHBoxLayout;
    reihe->addWidget(zeile(feld));
    auto *knopf = new QPushButton(beschriftung);
    knopf->setObjectName(knopfname);
    // The address is read from the record at the click, not when the button is built, so it
    // belongs to the record then shown.
    connect(knopf, &QPushButton::clicked, this,
        [this, feld] { adresseOeffnen(u"mailto:"_s + m_personal->value(feld).toString()); });
    reihe->addWidget(knopf);
    return reihe;
}

// Creates the button that opens the window where the entries of a box are maintained. It is not
// returned but left in the box's property "neuKnopf", from which the caller takes it to place it
// in the layout.
void TMitarbeiter::neuKnopf(const QString &fenster, QComboBox *box)
{
    auto *knopf = new QPushButton(u"NEU"_s);
    knopf->setObjectName(u"btnNeu"_s + fenster);
    // A window that is not registered leaves the button disabled, with a tool tip that says why.
    // This is decided once, when the page is built.
    knopf->setEnabled(fensterregister().vorhanden(fenster));
    knopf->setToolTip(knopf->isEnabled() ? QString() : nichtVerfuegbarText());
    connect(knopf, &QPushButton::clicked, this, [this, fenster, box] {
        try {
            fensterregister().oeffnen(fenster, Lebensdauer::Modal, this);
        } catch (const std::exception &fehler) {
            meldungen().error(fehlertext(fehler));
        }
        // The window is modal, so its entries are saved or discarded by now, and the box can offer
        // the new ones at once. This also runs after a failed opening, where it does no harm to
        // the typed text.
        auswahlFuellen(*box);
    });
    box->setProperty("neuKnopf", QVariant::fromValue<QObject *>(knopf));
}

QWidget *TMitarbeiter::baueMitarbeiterseite()
{
    auto *seite = new QWidget;
    auto *spalten = new QHBoxLayout(seite);

    auto *stamm = new QGroupBox(u"Stammdaten"_s);
    auto *s = new QFormLayout(stamm);
    auto *nummer = new QHBoxLayout;
    QLineEdit *personalnummer = zeile(u"Personalnummer"_s);
    personalnummer->setStyleSheet(pflichtfeldStil);
    auto *berechnen = new QPushButton(u"Pers.Nr.berechnen"_s);
    berechnen->setObjectName(u"btnPersNr"_s);
    connect(berechnen, &QPushButton::clicked, this, &TMitarbeiter::btnPersNrClick);
    nummer->addWidget(personalnummer);
    nummer->addWidget(berechnen);
    s->addRow(u"Personalnummer"_s, nummer);
    for (const QString &feld : { u"Nachname"_s, u"Vorname"_s, u"Geburtsdatum"_s }) {
        QLineEdit *edit = zeile(feld);
        if (feld == u"Nachname"_s)
            edit->setStyleSheet(pflichtfeldStil);
        s->addRow(feld, edit);
    }
    s->addRow(u"Familienstand"_s, auswahl(u"Familienstand"_s));
    QLineEdit *zeichen = zeile(u"Schreibzeichen"_s);
    zeichen->setStyleSheet(pflichtfeldStil);
    s->addRow(u"Schreibzeichen"_s, zeichen);
    QComboBox *anrede = auswahl(u"Adressanrede"_s);
    // The box is not made by zeile(), so the rebuilding of the address on leaving has to be
    // connected here, on its inner line edit.
    connect(anrede->lineEdit(), &QLineEdit::editingFinished, this, [this] { adressebilden(); });
    s->addRow(u"Adressanrede"_s, anrede);
    for (const QString &feld : { u"Briefanrede1"_s, u"Adresszeile2"_s, u"Adresszeile3"_s, u"Strasse"_s,
             u"Hausnummer"_s, u"Postleitzahl"_s, u"Ort"_s }) {
        QLineEdit *edit = zeile(feld);
        // Enter in these two starts the postal-code search.
        if (feld == u"Postleitzahl"_s || feld == u"Ort"_s)
            edit->installEventFilter(this);
        s->addRow(feld, edit);
    }
    QComboBox *laender = auswahl(u"Laenderkuerzel"_s);
    // textActivated is sent only for a choice by the user. Text set by the program, as when
    // another record is shown, does not start the lookup of the country.
    connect(laender, &QComboBox::textActivated, this, &TMitarbeiter::laenderkuerzelGewaehlt);
    s->addRow(u"Laenderkuerzel"_s, laender);
    s->addRow(u"Land"_s, zeile(u"Land"_s));
    auto *kennzeichen = new QCheckBox(u"Länderkennzeichen in Adresse anzeigen"_s);
    kennzeichen->setObjectName(u"Laenderkennzeichen"_s);
    m_bindung->binde(kennzeichen, u"Laenderkennzeichen"_s);
    // clicked is sent only for the user's click, not when the binding sets the box for another
    // record. With toggled, mere browsing could put records into edit state.
    connect(kennzeichen, &QCheckBox::clicked, this, [this] { adressebilden(); });
    s->addRow(QString(), kennzeichen);
    auto *geschlecht = new QComboBox;
    geschlecht->setObjectName(u"Geschlecht"_s);
    geschlecht->setEditable(true);
    geschlecht->addItems({ u"männlich"_s, u"weiblich"_s });
    m_bindung->binde(geschlecht, u"Geschlecht"_s);
    s->addRow(u"Geschlecht"_s, geschlecht);
    AdresseBild = new QPlainTextEdit;
    AdresseBild->setObjectName(u"AdresseBild"_s);
    // The text is computed by adressebilden(), so it is shown only and not bound as an input.
    AdresseBild->setReadOnly(true);
    AdresseBild->setFixedHeight(90);
    s->addRow(u"Anschrift"_s, AdresseBild);
    auto *kinder = new QHBoxLayout;
    for (int i = 1; i <= 5; ++i)
        kinder->addWidget(zeile(u"Kind%1"_s.arg(i)));
    s->addRow(u"Kinder (Geburtsdaten)"_s, kinder);
    auto *privat = new QGroupBox(u"Privat"_s);
    auto *p = new QFormLayout(privat);
    for (const QString &feld : { u"Telefon"_s, u"Telefax"_s, u"MobilTelefon"_s })
        p->addRow(feld, zeile(feld));
    p->addRow(u"Email"_s, mailzeile(u"Email"_s, u"btnEmail"_s, u"Email"_s));
    auto *links = new QVBoxLayout;
    links->addWidget(stamm);
    links->addWidget(privat);
    spalten->addLayout(links);

    auto *firma = new QGroupBox(u"Firmendaten"_s);
    auto *f = new QFormLayout(firma);
    f->addRow(u"Taetigkeit"_s, auswahl(u"Taetigkeit"_s));
    m_vorgesetzter = new QComboBox;
    m_vorgesetzter->setObjectName(u"PersonalnummerVG"_s);
    m_vorgesetzter->installEventFilter(this);
    // The box is not bound, because it shows a name but stores a number: the item data holds the
    // Personalnummer. Entry 0 carries a null value, so choosing it removes the supervisor.
    // activated is sent only for the user's choice, so filling the box does not edit the record.
    connect(m_vorgesetzter, &QComboBox::activated, this, [this](int index) {
        const QVariant nummer = m_vorgesetzter->itemData(index);
        TDatensatzleiste::ausfuehren([&] {
            mitarbeiterBearbeiten(*m_personal);
            m_personal->setValue(u"PersonalnummerVG"_s, nummer);
        });
    });
    f->addRow(u"Vorgesetzter"_s, m_vorgesetzter);
    const QList<std::pair<QString, QString>> organisation { { u"Arbeitsgruppe"_s, u"TArbeitsgruppen"_s },
        { u"Abteilung"_s, u"TAbteilungen"_s }, { u"Betriebsstaette"_s, u"TBetriebsstaetten"_s } };
    for (const auto &[feld, fenster] : organisation) {
        auto *reihe = new QHBoxLayout;
        QComboBox *box = auswahl(feld);
        neuKnopf(fenster, box);
        reihe->addWidget(box);
        // The button that neuKnopf() has just left in the property.
        reihe->addWidget(qvariant_cast<QPushButton *>(box->property("neuKnopf")));
        f->addRow(feld, reihe);
    }
    for (const QString &feld : { u"TelefonDW"_s, u"Unterzeichner"_s, u"BenutzerkuerzelAccess"_s })
        f->addRow(feld, zeile(feld));
    f->addRow(u"Passwort"_s, passwortfeld(u"Passwort"_s));
    f->addRow(u"EmailFirma"_s, mailzeile(u"EmailFirma"_s, u"btnEmailFirma"_s, u"Email Firma"_s));
    QLineEdit *eintritt = zeile(u"Eintrittsdatum"_s);
    eintritt->setStyleSheet(pflichtfeldStil);
    f->addRow(u"Eintrittsdatum"_s, eintritt);
    f->addRow(u"Austrittsdatum"_s, zeile(u"Austrittsdatum"_s));
    auto *urlaub = new QHBoxLayout;
    auto *anspruch = new QCheckBox(u"Urlaubsanspruch"_s);
    anspruch->setObjectName(u"Urlaubsanspruch"_s);
    m_bindung->binde(anspruch, u"Urlaubsanspruch"_s);
    urlaub->addWidget(anspruch);
    urlaub->addWidget(zeile(u"UrlaubsanspruchTage"_s));
    f->addRow(QString(), urlaub);
    auto *farbe = new QPushButton(u"Kalenderfarbe"_s);
    farbe->setObjectName(u"Farbe"_s);
    connect(farbe, &QPushButton::clicked, this, [this] {
        const QColor neu = farbwahl(kalenderfarbe(m_personal->value(u"Farbe"_s)));
        // A cancelled dialog returns an invalid colour. Leaving here keeps the record out of edit
        // state.
        if (!neu.isValid())
            return;
        TDatensatzleiste::ausfuehren([&] {
            mitarbeiterBearbeiten(*m_personal);
            m_personal->setValue(u"Farbe"_s, kalenderfarbwert(neu));
        });
    });
    f->addRow(u"Farbe"_s, farbe);

    auto *dienst = new QGroupBox(u"Dienst- und Arbeitszeiten"_s);
    auto *d = new QFormLayout(dienst);
    auto *plan = new QHBoxLayout;
    QComboBox *arbeitsplan = auswahl(u"BezeichnungArbeitsplan"_s);
    connect(arbeitsplan, &QComboBox::textActivated, this, &TMitarbeiter::arbeitsplanGewaehlt);
    neuKnopf(u"TArbeitsplan"_s, arbeitsplan);
    plan->addWidget(arbeitsplan);
    // As with the organisation boxes, the button comes from the property set by neuKnopf().
    plan->addWidget(qvariant_cast<QPushButton *>(arbeitsplan->property("neuKnopf")));
    d->addRow(u"Arbeitsplan"_s, plan);
    auto *tage = new QHBoxLayout;
    for (const QString &tag : { u"MO"_s, u"DI"_s, u"MI"_s, u"DO"_s, u"FR"_s, u"SA"_s, u"SO"_s }) {
        tage->addWidget(new QLabel(tag));
        tage->addWidget(zeile(tag));
    }
    d->addRow(tage);
    auto *saetze = new QGroupBox(u"Stundensätze"_s);
    auto *r = new QFormLayout(saetze);
    for (const QString &feld : { u"Stundensatz"_s, u"StundensatzIntern"_s, u"kmSatz"_s })
        r->addRow(feld, zeile(feld));
    auto *bemerkungen = new QTextEdit;
    bemerkungen->setObjectName(u"Bemerkungen"_s);
    m_bindung->binde(bemerkungen, u"Bemerkungen"_s);
    auto *pflicht = new QLabel(u"gelbe Felder = Pflichtfelder"_s);
    auto *rechts = new QVBoxLayout;
    rechts->addWidget(firma);
    rechts->addWidget(dienst);
    rechts->addWidget(saetze);
    rechts->addWidget(new QLabel(u"Bemerkungen"_s));
    rechts->addWidget(bemerkungen);
    rechts->addWidget(pflicht);
    spalten->addLayout(rechts);
    return seite;
}

QWidget *TMitarbeiter::baueVerwaltungsseite()
{
    auto *seite = new QWidget;
    auto *zeilen = new QVBoxLayout(seite);
    auto *mail = new QGroupBox(u"Emaileinrichtung"_s);
    auto *m = new QFormLayout(mail);
    for (const QString &feld : { u"EmailAbsenderName"_s, u"EmailAbsenderOrganisation"_s,
             u"EmailAbsenderAdresse"_s, u"EmailPosteingangsserver"_s })
        m->addRow(feld, zeile(feld));
    m->addRow(u"Pop Port (995, 110)"_s, zeile(u"EmailPopPort"_s));
    auto *popSsl = new QCheckBox(u"SSL/TLS"_s);
    popSsl->setObjectName(u"EmailPOPSSL"_s);
    m_bindung->binde(popSsl, u"EmailPOPSSL"_s);
    m->addRow(QString(), popSsl);
    m->addRow(u"EmailBenutzerKonto"_s, zeile(u"EmailBenutzerKonto"_s));
    m->addRow(u"EmailBenutzerPasswort"_s, passwortfeld(u"EmailBenutzerPasswort"_s));
    auto *test = new QPushButton(u"TEST"_s);
    test->setObjectName(u"btnPop3Test"_s);
    connect(test, &QPushButton::clicked, this, &TMitarbeiter::btnPop3TestClick);
    m->addRow(QString(), test);
    m->addRow(u"EmaiPostausgangsserver"_s, zeile(u"EmaiPostausgangsserver"_s));
    m->addRow(u"SMTP Port (587, 465, 25)"_s, zeile(u"EmailSMTPPort"_s));
    // The EmailSMTPSSL and EmailAuthent boxes feed smtpKonto(): the first goes into the choice of
    // the TLS mode, the second tells whether to log in.
    for (const auto &[feld, text] : { std::pair { u"EmailSMTPSSL"_s, u"SSL/TLS"_s },
             std::pair { u"EmailAuthent"_s, u"Authentifizierung"_s } }) {
        auto *haken = new QCheckBox(text);
        haken->setObjectName(feld);
        m_bindung->binde(haken, feld);
        m->addRow(QString(), haken);
    }
    m->addRow(u"EmailBenutzerKontoSMTP"_s, zeile(u"EmailBenutzerKontoSMTP"_s));
    m->addRow(u"EmailBenutzerPasswortSMTP"_s, passwortfeld(u"EmailBenutzerPasswortSMTP"_s));
    auto *knoepfe = new QHBoxLayout;
    auto *kopieren = new QPushButton(u"Emaildaten von oben kopieren"_s);
    kopieren->setObjectName(u"btnEmaildatenKopieren"_s);
    connect(kopieren, &QPushButton::clicked, this, &TMitarbeiter::btnEmaildatenKopierenClick);
    auto *senden = new QPushButton(u"Test-Email senden"_s);
    senden->setObjectName(u"btnSmtpTest"_s);
    connect(senden, &QPushButton::clicked, this, &TMitarbeiter::btnSmtpTestClick);
    knoepfe->addWidget(kopieren);
    knoepfe->addWidget(senden);
    m->addRow(knoepfe);
    for (const auto &[feld, text] :
        { std::pair { u"beiEmailEmpfangmiteinbeziehen"_s, u"Emailkonto bei Emailempfang miteinbeziehen"_s },
            std::pair {
                u"Emailpool"_s, u"Emails im Pool bereitstellen (aktive Benutzerwaltung relevant)"_s } }) {
        auto *haken = new QCheckBox(text);
        haken->setObjectName(feld);
        m_bindung->binde(haken, feld);
        m->addRow(QString(), haken);
    }
    m->addRow(new QLabel(u"Je Mitarbeiter ist nur ein POP3-Konto möglich. Die Ports müssen in einer Firewall "
                         "freigegeben sein."_s));
    zeilen->addWidget(mail);

    auto *login = new QGroupBox(u"Benutzerverwaltung"_s);
    auto *l = new QFormLayout(login);
    QLineEdit *loginName = zeile(u"LoginName"_s);
    loginName->setStyleSheet(pflichtfeldStil);
    l->addRow(u"LoginName (Pflichtfeld)"_s, loginName);
    // Not the same field as Passwort on the first page: Password is the login password and is
    // stored as a hash, while Passwort is encrypted and can be read back.
    l->addRow(u"Password"_s, passwortfeld(u"Password"_s));
    auto *aktiv = new QCheckBox(u"Benutzer aktivieren"_s);
    aktiv->setObjectName(u"Enabled"_s);
    m_bindung->binde(aktiv, u"Enabled"_s);
    l->addRow(QString(), aktiv);
    for (const QString &feld : { u"CreatedDate"_s, u"LastAccess"_s }) {
        QLineEdit *edit = zeile(feld);
        // Bound for display only; the user cannot change these two dates here.
        edit->setReadOnly(true);
        l->addRow(feld, edit);
    }
    l->addRow(
        new QLabel(u"Die Benutzerverwaltung wird abschließend in den Programmoptionen eingeschaltet."_s));
    zeilen->addWidget(login);
    zeilen->addStretch(1);
    return seite;
}

QWidget *TMitarbeiter::baueListenseite()
{
    auto *seite = new QWidget;
    auto *zeilen = new QVBoxLayout(seite);
    auto *suche = new QHBoxLayout;
    suche->addWidget(new QLabel(u"Suche:"_s));
    edtSuche = new QLineEdit;
    edtSuche->setObjectName(u"edtSuche"_s);
    edtSuche->installEventFilter(this);
    // textEdited leaves out changes made by the program, so only typing moves the current record.
    connect(edtSuche, &QLineEdit::textEdited, this, &TMitarbeiter::suchen);
    suche->addWidget(edtSuche);
    zeilen->addLayout(suche);
    wwDBGrid1 = new QTableView;
    wwDBGrid1->setObjectName(u"wwDBGrid1"_s);
    // The grid reads the same dataset as the forms, so it needs no copy of the rows and shows the
    // same current record.
    m_modell = new kalvero::db::DatasetModel(m_personal.get(), this);
    gitterBinden(*wwDBGrid1, *m_modell, false);
    gitterSpalten(*wwDBGrid1, listenspalten());
    connect(wwDBGrid1, &QTableView::doubleClicked, this,
        [this](const QModelIndex &index) { listeDoppelklick(index.row()); });
    zeilen->addWidget(wwDBGrid1);
    return seite;
}

// Opens the table at the first showing and leaves an open one alone, so its current record stays
// when the window is shown again. The sort order is set before opening, and the lookup boxes are
// filled after it, so that the supervisor box can select the value of the current record.
void TMitarbeiter::showEvent(QShowEvent *ereignis)
{
    if (!m_personal->active()) {
        TDatensatzleiste::ausfuehren([this] {
            m_personal->setSort(u"Personalnummer"_s);
            m_personal->open();
        });
    }
    // The supervisor box has a filling of its own, with numbers behind the names, and is therefore
    // left out here. Boxes without a statement keep their entries.
    for (QComboBox *box : findChildren<QComboBox *>())
        if (box != m_vorgesetzter && !auswahlAbfrage(box->objectName()).isEmpty())
            auswahlFuellen(*box);
    vorgesetzteFuellen();
    QDialog::showEvent(ereignis);
}

// Receives the events of the lookup boxes, the search edit and the edits Postleitzahl and Ort. On
// focus it reloads a box, sorts the list by name for the search, or remembers the text for
// plzEnter(). The search edit is tested before the general line edit, since it is one too. Focus
// events are passed on, so the control still receives them.
bool TMitarbeiter::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (ereignis->type() == QEvent::FocusIn) {
        if (objekt == m_vorgesetzter)
            vorgesetzteFuellen();
        else if (auto *box = qobject_cast<QComboBox *>(objekt))
            auswahlFuellen(*box);
        else if (objekt == edtSuche)
            TDatensatzleiste::ausfuehren([this] { m_personal->setSort(u"Nachname, Vorname"_s); });
        else if (auto *edit = qobject_cast<QLineEdit *>(objekt))
            m_textBeimBetreten.insert(edit, edit->text());
    } else if (ereignis->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent *>(ereignis)->key();
        auto *edit = qobject_cast<QLineEdit *>(objekt);
        // Enter is consumed here. Passed on, it would reach the dialog, where it can press a
        // default button.
        if (edit && objekt != edtSuche && (taste == Qt::Key_Return || taste == Qt::Key_Enter)) {
            plzEnter(edit->objectName());
            return true;
        }
    }
    return QDialog::eventFilter(objekt, ereignis);
}

// Reloads the choices of a box and keeps its text. clear() also empties the edit line, so the text
// is saved before and put back at the end, even if the query fails. A text that is not in the list
// therefore survives.
void TMitarbeiter::auswahlFuellen(QComboBox &box)
{
    const QString abfrage = auswahlAbfrage(box.objectName());
    if (abfrage.isEmpty())
        return;
    const QString text = box.currentText();
    // Keeps the box's own signals from the handlers connected to it while it is emptied and
    // refilled; the blocker ends with the function.
    const QSignalBlocker ruhe(box);
    box.clear();
    try {
        QSqlQuery zeilen = m_db->exec(abfrage);
        while (zeilen.next())
            box.addItem(zeilen.value(0).toString());
    } catch (const std::exception &) {
        // A list that cannot be read leaves the box with what is typed.
    }
    box.setEditText(text);
}

// Fills the supervisor box and selects the supervisor of the current record. It runs whenever
// another record becomes current, on focus and on showing, so the list follows changes in the
// staff table.
void TMitarbeiter::vorgesetzteFuellen()
{
    const QSignalBlocker ruhe(m_vorgesetzter);
    m_vorgesetzter->clear();
    // The empty entry has to be number 0: the selection below falls back to it, and its null value
    // stands for "no supervisor".
    m_vorgesetzter->addItem(QString(), QVariant());
    try {
        QSqlQuery zeilen
            = m_db->exec(u"SELECT Personalnummer, Nachname, Vorname FROM Personal ORDER BY %1, %2"_s.arg(
                kalvero::db::germanOrderBy(u"Nachname"_s, *m_db),
                kalvero::db::germanOrderBy(u"Vorname"_s, *m_db)));
        // All three values go into one arg() call, which replaces the places in a single pass.
        // With chained calls a percent sign and digit within a name could be taken for a place.
        while (zeilen.next())
            m_vorgesetzter->addItem(u"%1 - %2, %3"_s.arg(zeilen.value(0).toString(),
                                        zeilen.value(1).toString(), zeilen.value(2).toString()),
                zeilen.value(0));
    } catch (const std::exception &) {
        // The choice stays empty when the staff cannot be read.
    }
    const QVariant aktuell = m_personal->active() ? m_personal->value(u"PersonalnummerVG"_s) : QVariant();
    // With the entries "empty", 3 and 7 the value 7 selects index 2. For an unknown 9 findData()
    // gives -1, which max() turns into 0, the empty entry; the record itself is not changed by
    // this.
    m_vorgesetzter->setCurrentIndex(
        aktuell.isNull() ? 0 : std::max(0, m_vorgesetzter->findData(aktuell.toInt())));
}

// Empties the password edits and only hints by the placeholder that something is stored. Without
// an open table the hint stays off.
void TMitarbeiter::passwoerterZeigen()
{
    for (auto it = m_passwortfelder.cbegin(); it != m_passwortfelder.cend(); ++it) {
        const bool gespeichert = m_personal->active() && !m_personal->value(it.key()).toString().isEmpty();
        it.value()->clear();
        it.value()->setPlaceholderText(gespeichert ? u"(gespeichert)"_s : QString());
    }
}

// Runs before each post and writes the typed passwords into the record. An emptied edit deletes
// the stored password; the login password becomes a hash, which cannot be turned back; the others
// are encrypted, because the mail tests need them in clear. Fields that were not typed in are not
// touched, so a stored value is never protected twice.
void TMitarbeiter::passwoerterSchuetzen(Dataset &personal)
{
    for (auto it = m_neuePasswoerter.cbegin(); it != m_neuePasswoerter.cend(); ++it) {
        if (it.value().isEmpty())
            personal.setValue(it.key(), QVariant());
        else if (it.key() == u"Password"_s)
            personal.setValue(it.key(), kalvero::hashPassword(it.value()));
        else
            personal.setValue(it.key(), kalvero::Protector::instance().protect(it.value()));
    }
    // Once stored, the fields show the stored state; a failed save keeps what was typed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_personal->state() == kalvero::db::DatasetState::Browse) {
                m_neuePasswoerter.clear();
                passwoerterZeigen();
            }
        },
        Qt::QueuedConnection);
}

// Returns the mail password in clear. A typed text goes first, even an empty one. After a save by
// the test buttons it may still be there, as it is dropped only by the queued call; otherwise the
// stored value is decrypted.
QString TMitarbeiter::mailpasswort(const QString &feld) const
{
    if (m_neuePasswoerter.contains(feld))
        return m_neuePasswoerter.value(feld);
    return kalvero::Protector::instance().unprotect(m_personal->value(feld).toString());
}

// Puts the next number into the record but does not save it; the user can still change it or
// cancel.
void TMitarbeiter::btnPersNrClick()
{
    TDatensatzleiste::ausfuehren([this] {
        mitarbeiterBearbeiten(*m_personal);
        m_personal->setValue(u"Personalnummer"_s, naechstePersonalnummer(*m_db));
    });
}

// Rebuilds the address block from the fields of the record. Without a record there is nothing to
// do, but an empty table with a new row being entered is not in Browse state and passes the check.
void TMitarbeiter::adressebilden()
{
    if (!m_personal->active()
        || (m_personal->isEmpty() && m_personal->state() == kalvero::db::DatasetState::Browse))
        return;
    TDatensatzleiste::ausfuehren([this] {
        // Text still waiting in a control must be in the record first, or the block would be built
        // from old values.
        m_bindung->uebernehmen();
        mitarbeiterBearbeiten(*m_personal);
        // The leading :: calls the free function of the same name; without it the name would mean
        // this method. The fieldChanged handler then shows the result.
        m_personal->setValue(u"AdresseBild"_s, ::adressebilden(mitarbeiteranschrift(*m_personal)));
    });
}

// Handles Enter in Postleitzahl and Ort. If the edit held "80331" on entry and now holds "10115",
// the search runs and a hit fills the postal code, town and country fields. With the text
// unchanged the search is skipped, and only the address is rebuilt and the focus moved on. A field
// that was emptied ends the handling at once.
void TMitarbeiter::plzEnter(const QString &feld)
{
    if (feld != u"Postleitzahl"_s && feld != u"Ort"_s) {
        focusNextChild();
        return;
    }
    auto *edit = findChild<QLineEdit *>(feld);
    const QString text = edit->text();
    if (text != m_textBeimBetreten.value(edit)) {
        if (text.isEmpty())
            return;
        m_bindung->uebernehmen();
        // Remembered before the search, so that the same text does not start it again if there is
        // no hit.
        m_textBeimBetreten.insert(edit, text);
        if (Dataset *treffer = schnellsuche(u"SuchePLZ"_s, { u"PLZ"_s, u"Ort"_s }, text)) {
            TDatensatzleiste::ausfuehren([&] {
                mitarbeiterBearbeiten(*m_personal);
                m_personal->setValue(u"Postleitzahl"_s, treffer->value(u"PLZ"_s));
                m_personal->setValue(u"Ort"_s, treffer->value(u"Ort"_s));
                m_personal->setValue(u"Laenderkuerzel"_s, treffer->value(u"Laenderkuerzel"_s));
                m_personal->setValue(u"Land"_s, treffer->value(u"Land"_s));
            });
            // The hit was written to the record only. The controls are refreshed, and the text now
            // shown becomes the new comparison value, since a search by town may have changed it.
            m_bindung->anzeigen();
            m_textBeimBetreten.insert(edit, edit->text());
        }
    }
    adressebilden();
    if (auto *geburtsdatum = findChild<QLineEdit *>(u"Geburtsdatum"_s))
        geburtsdatum->setFocus();
}

void TMitarbeiter::laenderkuerzelGewaehlt(const QString &kuerzel)
{
    TDatensatzleiste::ausfuehren([&] {
        // The country is read before the record is put into edit state, so a failing query leaves
        // the record as it is.
        const QVariant land = m_db->scalar(
            u"SELECT Land FROM Laender WHERE Laenderkuerzel = :kuerzel"_s, { { u"kuerzel"_s, kuerzel } });
        mitarbeiterBearbeiten(*m_personal);
        m_personal->setValue(u"Laenderkuerzel"_s, kuerzel);
        m_personal->setValue(u"Land"_s, land);
    });
    m_bindung->anzeigen();
}

void TMitarbeiter::arbeitsplanGewaehlt(const QString &bezeichnung)
{
    TDatensatzleiste::ausfuehren([&] {
        mitarbeiterBearbeiten(*m_personal);
        m_personal->setValue(u"BezeichnungArbeitsplan"_s, bezeichnung);
        // The chosen name is stored first, then the plan's values are taken over. Both are in one
        // ausfuehren(), so an error in either is handled in the same place.
        arbeitsplanUebernehmen(*m_personal, *m_db, bezeichnung);
    });
    m_bindung->anzeigen();
}

// Copies the incoming mail data to the outgoing side. The record knows only stored passwords, so a
// typed one is copied separately in m_neuePasswoerter. If none was typed, an outgoing password
// typed earlier is removed, as it would otherwise overwrite the copied one at the next post.
void TMitarbeiter::btnEmaildatenKopierenClick()
{
    TDatensatzleiste::ausfuehren([this] {
        emaildatenKopieren(*m_personal);
        if (m_neuePasswoerter.contains(u"EmailBenutzerPasswort"_s))
            m_neuePasswoerter.insert(
                u"EmailBenutzerPasswortSMTP"_s, m_neuePasswoerter.value(u"EmailBenutzerPasswort"_s));
        else
            m_neuePasswoerter.remove(u"EmailBenutzerPasswortSMTP"_s);
    });
    m_bindung->anzeigen();
    if (auto *server = findChild<QLineEdit *>(u"EmaiPostausgangsserver"_s))
        server->setFocus();
}

// Saves the record together with text that is still only in a control. False means that the change
// could not be saved, and the callers then stop.
bool TMitarbeiter::offeneAenderungSpeichern()
{
    m_bindung->uebernehmen();
    return offeneZeileSpeichern(*m_personal);
}

void TMitarbeiter::btnPop3TestClick()
{
    if (!offeneAenderungSpeichern())
        return;
    // Saved first, so the test uses what the form shows. The password is fetched inside the
    // function passed on, so that a failing decryption is caught and shown by mailtestZeigen().
    mailtestZeigen(fehlenderPop3Wert(*m_personal), [&] {
        return pop3KontoTesten(*m_personal, mailpasswort(u"EmailBenutzerPasswort"_s), pw().programmpfad);
    });
}

void TMitarbeiter::btnSmtpTestClick()
{
    if (!offeneAenderungSpeichern())
        return;
    // Same order as for the incoming server, but with the outgoing password, which is a field of
    // its own.
    mailtestZeigen(fehlenderSmtpWert(*m_personal), [&] {
        return smtpKontoTesten(*m_personal, mailpasswort(u"EmailBenutzerPasswortSMTP"_s), pw().programmpfad);
    });
}

void TMitarbeiter::suchen(const QString &text)
{
    // An emptied search keeps the current record. Otherwise the beginning of the name is enough
    // and case does not matter: "mei" finds "Meier".
    if (text.isEmpty())
        return;
    TDatensatzleiste::ausfuehren([&] {
        m_personal->locate(u"Nachname"_s, text,
            kalvero::db::LocateOption::CaseInsensitive | kalvero::db::LocateOption::PartialKey);
    });
}

void TMitarbeiter::listeDoppelklick(int zeile)
{
    // The row comes from the grid and counts in its sorted order, so it is handed over as a view
    // row and not as a record number.
    TDatensatzleiste::ausfuehren([&] { m_personal->moveToViewRow(zeile); });
    PageControl1->setCurrentIndex(0);
}

// Saves and closes the table. False keeps the window open, so that the user can correct the record
// or cancel the change.
bool TMitarbeiter::schliessen()
{
    if (!offeneAenderungSpeichern())
        return false;
    try {
        m_personal->close();
    } catch (const std::exception &) {
        // The rows are saved; a failing close changes nothing for the user.
    }
    return true;
}

void TMitarbeiter::closeEvent(QCloseEvent *ereignis)
{
    // QDialog::closeEvent() calls reject() for a visible dialog. m_geschlossen is set before that,
    // so the saving is not run a second time.
    if (!m_geschlossen && !schliessen()) {
        ereignis->ignore();
        return;
    }
    m_geschlossen = true;
    QDialog::closeEvent(ereignis);
}

// Escape comes here without a close event, so the same saving is needed. A failed save returns
// before QDialog::reject() and leaves the dialog open.
void TMitarbeiter::reject()
{
    if (!m_geschlossen && !schliessen())
        return;
    m_geschlossen = true;
    QDialog::reject();
}
