/*
 * Builds and runs the contact window: a header with toolbar, search and key figures above nine
 * tabs, all fed by the shared contact dataset DM2->tablestamm. Search and navigator buttons put a
 * key into pw().aktuelleReferenz and call belegholen(), which saves the shown contact before the
 * loader opens the next. Dataset signals run into schluesselBeobachten(), which calls
 * kontaktwechsel() once the key differs from the remembered one; that refreshes the colours and,
 * through kalkstatus(), the lists of the current tab. Two flags, m_laedt and m_naviFlag, keep
 * moves made by a load from starting another. DM2 must exist before the window is created.
 */
#include "contacts/kontakte.h"

#include "contacts/adressebild.h"
#include "contacts/ergebnisschnellsuche.h"
#include "contacts/googleexport.h"
#include "contacts/kontakte_stammdaten.h"
#include "contracts/depotgrafiken.h"
#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/google/googleabgleich.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/klapppanel.h"
#include "correspondence/scan/scantopdf.h"
#include "invoices/rechnung.h"
#include "mail/mailverdrahtung.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "platform/ini/inifile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

// The window created last. The constructor sets it and the destructor clears it, so it is null
// whenever no contact window has been created yet.
TKontakte *Kontakte = nullptr;

namespace {

// Filled during static initialisation, before main() runs, so nichtVerfuegbarText() must not
// depend on the application object or on anything main() sets up.
const QString nichtVerfuegbar = nichtVerfuegbarText();
// First half of the ini section names: the panel's object name is appended, so AdvPanel3 is read
// from the section "KontakteAdvPanel3".
const QString panelAbschnitt = u"Kontakte"_s;
// The two captions name what the next click will do, not the state the button is in.
const QString verschiebenEin = u"Bereiche Verschieben einschalten"_s;
const QString verschiebenAus = u"Bereiche Verschieben ausschalten"_s;

// A colour as the colour fields store it: $BBGGRR.
QColor ausBgr(qint64 wert)
{
    // The lowest byte is red and the third one blue, the reverse of the usual RGB order: 255 gives
    // pure red, 16711680 (0xFF0000) pure blue.
    return QColor(int(wert & 0xFF), int((wert >> 8) & 0xFF), int((wert >> 16) & 0xFF));
}

// Restores the cursor however the reload ends.
class Wartecursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair
    // to the object's lifetime keeps that true on an early return or an exception as well.
    Wartecursor()
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Wartecursor()
    {
        QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and take away an override set by someone else.
    Wartecursor(const Wartecursor &) = delete;
    Wartecursor &operator=(const Wartecursor &) = delete;
};

QLabel *hinweis(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(u"font-style: italic;"_s);
    return label;
}

// Creates the line edit, names it and binds it to the field. The object name is "kopf" plus the
// field name, so the field Referenz gives "kopfReferenz"; this keeps header editors apart from
// editors of the same field on the tabs.
QLineEdit *anzeigefeld(Feldbindung &bindung, const QString &feld, bool nurLesen = true)
{
    auto *zeile = new QLineEdit;
    zeile->setObjectName(u"kopf"_s + feld);
    zeile->setReadOnly(nurLesen);
    bindung.binde(zeile, feld);
    return zeile;
}

} // namespace

namespace {

// The mail reader for the mail of the grid's current row; nothing without an ID.
void mailLeserOeffnen(QTableView &mails, const QString &tabelle, QWidget *besitzer)
{
    // The ID column is found by its field name instead of a fixed position, so the column order of
    // the grid does not matter. Without a model or without such a column, id stays empty and
    // nothing is opened.
    const QAbstractItemModel *modell = mails.model();
    QString id;
    for (int spalte = 0; modell && spalte < modell->columnCount(); ++spalte)
        if (modell->headerData(spalte, Qt::Horizontal, kalvero::db::DatasetModel::FieldNameRole)
                .toString()
                .compare(u"ID"_s, Qt::CaseInsensitive)
            == 0)
            id = modell->index(mails.currentIndex().row(), spalte).data(kalvero::db::DatasetModel::ValueRole).toString();
    if (id.isEmpty() || !fensterregister().vorhanden(u"Temailreader"_s))
        return;
    // The table and the ID travel through the shared programme values, not as arguments, so both
    // must be set before the reader is opened.
    pw().mailtabelle = tabelle;
    pw().mailid = id;
    fensterregister().oeffnen(u"Temailreader"_s, Lebensdauer::Neu, besitzer);
}

} // namespace

// The binding is created in the initialiser list from DM2->tablestamm, and the pages built in the
// body bind their editors to it. The tab pages must all exist before the connections at the end
// are made, because the slots use their widgets.
TKontakte::TKontakte(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_bindung(new Feldbindung(DM2->tablestamm, this))
{
    setObjectName(u"Kontakte"_s);
    setWindowTitle(u"Kontakte"_s);
    Kontakte = this;

    m_mailings = new kalvero::db::DatasetModel(m_lader.queryMailings(), this);
    m_telefonate = new kalvero::db::DatasetModel(m_lader.queryTelefonate(), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(kopfBauen());
    AdvOfficePager1 = new QTabWidget;
    AdvOfficePager1->setObjectName(u"AdvOfficePager1"_s);
    AdvKundenInfo = kundenInfoBauen();
    AdvStammdaten = stammdatenBauen();
    AdvAbschluesse = abschluesseBauen();
    AdvDepot = depotBauen();
    AdvDoku = dokumenteBauen();
    AdvBriefe = korrespondenzBauen({ { u"wwDBGrid15"_s, DM2->sourceletter2 } });
    AdvEmail = korrespondenzBauen(
        { { u"gridEmailEingang"_s, DM2->sourcekundenEmailE }, { u"gridEmail"_s, DM2->sourceKundenEmail } });
    // Each grid is paired with the table its mails come from, since the same reader serves both.
    // The names must match those given to korrespondenzBauen() just above, as findChild() looks
    // the grids up by them.
    for (const auto &[name, tabelle] : { std::pair { u"gridEmailEingang"_s, u"EmailEingang"_s },
             std::pair { u"gridEmail"_s, u"Email"_s } }) {
        auto *mails = AdvEmail->findChild<QTableView *>(name);
        connect(mails, &QTableView::doubleClicked, this, [this, mails, tabelle] { mailLeserOeffnen(*mails, tabelle, this); });
    }
    AdvMailings = korrespondenzBauen({ { u"gridMailings"_s, m_mailings } });
    // A click on a mailing's name opens it in the mail merge or the newsletter.
    if (auto *mailings = AdvMailings->findChild<QTableView *>(u"gridMailings"_s))
        connect(mailings, &QTableView::clicked, this, [this](const QModelIndex &index) {
            // Clicks in other columns of the mailing grid do nothing. For a click on Bezeichnung,
            // the kind is taken from the Art column of the same row and the name from the clicked
            // cell itself.
            if (index.data(kalvero::db::DatasetModel::FieldNameRole)
                    .toString()
                    .compare(u"Bezeichnung"_s, Qt::CaseInsensitive)
                != 0)
                return;
            const QModelIndex art = m_mailings->index(index.row(), m_mailings->columnOf(u"Art"_s));
            mailingOeffnen(art.data(kalvero::db::DatasetModel::ValueRole).toInt(), index.data().toString());
        });
    AdvTelefonate = korrespondenzBauen({ { u"gridTelefonate"_s, m_telefonate } });
    // The order here is the tab order, and reiter() casts the tab index straight to
    // Kontaktlader::Reiter. A page that is inserted or moved needs the same change in that
    // enumeration, or the loader fills the wrong tab.
    const QList<QPair<QWidget *, QString>> seiten { { AdvKundenInfo, u"Kunden-Info"_s },
        { AdvStammdaten, u"Stammdaten"_s }, { AdvAbschluesse, u"Abschlüsse"_s },
        { AdvDepot, u"Vermögen Depot"_s }, { AdvDoku, u"Dokumente"_s }, { AdvBriefe, u"Briefe"_s },
        { AdvEmail, u"Emails"_s }, { AdvMailings, u"Mailings"_s }, { AdvTelefonate, u"Telefonate"_s } };
    // Runs parallel to seiten: entry i is the object name of page i, so both lists must change
    // together.
    const QStringList namen { u"AdvKundenInfo"_s, u"AdvStammdaten"_s, u"AdvAbschluesse"_s, u"AdvDepot"_s,
        u"AdvDoku"_s, u"AdvBriefe"_s, u"AdvEmail"_s, u"AdvMailings"_s, u"AdvTelefonate"_s };
    for (int i = 0; i < seiten.size(); ++i) {
        seiten.at(i).first->setObjectName(namen.at(i));
        AdvOfficePager1->addTab(seiten.at(i).first, seiten.at(i).second);
    }
    layout->addWidget(AdvOfficePager1, 1);
    // Connected only after the tabs were added. Adding the first tab to an empty QTabWidget
    // already emits currentChanged, which would start kalkstatus() in the middle of construction.
    connect(AdvOfficePager1, &QTabWidget::currentChanged, this, &TKontakte::reiterGewechselt);

    auto *stamm = DM2->tablestamm;
    // One change of contact may raise several of these signals. That is harmless, because
    // schluesselBeobachten() compares keys and acts only on a real difference.
    for (auto signal : { &kalvero::db::Dataset::currentChanged, &kalvero::db::Dataset::stateChanged,
             &kalvero::db::Dataset::dataReset })
        connect(stamm, signal, this, &TKontakte::schluesselBeobachten);
    // Goes directly to kontaktwechsel(), without the key comparison and regardless of m_laedt, so
    // that the display is also refreshed when the same contact was opened again.
    connect(&m_lader, &Kontaktlader::geoeffnet, this, &TKontakte::kontaktwechsel);
    // The callback captures this, and the destructor has to remove it again. It may fire on any
    // move of the navigator; queryNaviAfterScroll() decides which of them count.
    m_lader.queryNavi()->afterScroll = [this](kalvero::db::Dataset &) { queryNaviAfterScroll(); };
    bearbeitungVerdrahten();

    if (GF) {
        checkBetreuer->setChecked(GF->einstellungsini().lesen(einstellung::checkBetreuer()));
        GF->translation(this);
    }
}

TKontakte::~TKontakte()
{
    // Detached before the members are destroyed, so that a scroll during the teardown of the
    // loader cannot call into a window that is half gone.
    m_lader.queryNavi()->afterScroll = nullptr;
    // If a newer window has taken over the global pointer in the meantime, it must keep it; only
    // the window's own entry is cleared.
    if (Kontakte == this)
        Kontakte = nullptr;
}

// ---- Layout -------------------------------------------------------------------------------

QWidget *TKontakte::kopfBauen()
{
    auto *kopf = new QWidget;
    auto *spalten = new QVBoxLayout(kopf);
    spalten->setContentsMargins(0, 0, 0, 0);

    auto *leiste = new QToolBar;
    leiste->setObjectName(u"Toolbar"_s);
    // Adds an action to the toolbar and returns it for connecting. With verfuegbar set to false
    // the action stays visible but disabled, and its tooltip gives the reason.
    const auto aktion = [leiste](const QString &text, bool verfuegbar = true) {
        QAction *neu = leiste->addAction(text);
        neu->setEnabled(verfuegbar);
        if (!verfuegbar)
            neu->setToolTip(nichtVerfuegbar);
        return neu;
    };
    connect(aktion(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"kontakte.htm"_s);
    });
    actVorheriger = aktion(u"Vorheriger Datensatz"_s);
    actNaechster = aktion(u"Nächster Datensatz"_s);
    actAbbrechen = aktion(u"Bearbeiten abbrechen"_s);
    aktion(u"Export Outlook"_s, false);
    aktion(u"PDF-Export"_s, false);
    aktion(u"Drucken"_s, false);
    aktion(u"Vorschau"_s, false);
    aktion(u"Design"_s, false);
    // The report choice with its "Neu" for a new report of the contact.
    auto *berichte = new QComboBox;
    berichte->setObjectName(u"cbBerichte"_s);
    berichte->setMinimumWidth(140);
    stammdaten::gesperrt(*berichte);
    leiste->addWidget(berichte);
    auto *berichtNeu = new QToolButton;
    berichtNeu->setObjectName(u"btnBerichtNeu"_s);
    auto *eigenerBericht = new QAction(u"Neu"_s, berichtNeu);
    eigenerBericht->setObjectName(u"actEigenerBerichtNeu"_s);
    eigenerBericht->setToolTip(u"neuen eigenen Bericht hinzufügen"_s);
    verfuegbarMitFenster(*eigenerBericht, u"TEigeneBerichte"_s);
    connect(eigenerBericht, &QAction::triggered, this, [this] {
        // Exceptions must not leave a slot, as Qt does not support them passing through a signal
        // emission. They end here as a message.
        try {
            fensterregister().oeffnen(u"TEigeneBerichte"_s, Lebensdauer::Modal, this);
        } catch (const std::exception &fehler) {
            meldungen().error(fehlertext(fehler));
        }
    });
    berichtNeu->setDefaultAction(eigenerBericht);
    leiste->addWidget(berichtNeu);
    QAction *google = aktion(u"Google Kontakte"_s);
    google->setObjectName(u"actGoogleKontakte"_s);
    google->setToolTip(u"Den angezeigten Kontakt in GoogleContacts übertragen/aktualisieren"_s);
    connect(google, &QAction::triggered, this, &TKontakte::nachGoogleUebertragen);
    connect(aktion(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    actUebernehmen = aktion(u"Übernehmen"_s);
    actNeu = aktion(u"Neu"_s);
    actErster = aktion(u"Erster Datensatz"_s);
    actLetzter = aktion(u"Letzter Datensatz"_s);
    // The four navigation actions differ only in the dataset method they hand over; naviBewegen()
    // does the saving, loading and end-of-list handling for all of them.
    connect(actErster, &QAction::triggered, this, [this] { naviBewegen(&kalvero::db::Dataset::first); });
    connect(actVorheriger, &QAction::triggered, this, [this] { naviBewegen(&kalvero::db::Dataset::prior); });
    connect(actNaechster, &QAction::triggered, this, [this] { naviBewegen(&kalvero::db::Dataset::next); });
    connect(actLetzter, &QAction::triggered, this, [this] { naviBewegen(&kalvero::db::Dataset::last); });
    connect(actAbbrechen, &QAction::triggered, this, [] {
        if (DM2->tablestamm->active())
            DM2->tablestamm->cancel();
    });
    // After a new contact is saved, the dataset has left the Insert state and its key counts for
    // the first time. The explicit check makes sure its lists are loaded even if no signal led
    // there.
    connect(actUebernehmen, &QAction::triggered, this, [this] {
        if (sichern())
            schluesselBeobachten();
    });
    connect(actNeu, &QAction::triggered, this, &TKontakte::btnNeuClick);

    auto *aktionen = new QToolButton;
    aktionen->setObjectName(u"btnAktionen"_s);
    aktionen->setText(u"Aktionen"_s);
    aktionen->setPopupMode(QToolButton::InstantPopup);
    auto *menue = new QMenu(aktionen);
    connect(menue->addAction(u"Neuen Kontakt anlegen"_s), &QAction::triggered, this, &TKontakte::btnNeuClick);
    QAction *gespraechsnotiz = menue->addAction(u"Neue Gesprächsnotiz"_s);
    gespraechsnotiz->setObjectName(u"actNeueGespraechsnotiz"_s);
    connect(gespraechsnotiz, &QAction::triggered, this, [this] { neuerTermin(true); });
    QAction *wiedervorlage = menue->addAction(u"Neue Wiedervorlage"_s);
    wiedervorlage->setObjectName(u"actNeueWiedervorlage"_s);
    connect(wiedervorlage, &QAction::triggered, this, [this] { neuerTermin(false); });
    QAction *vertrag = menue->addAction(u"Neuer Geschäftsabschluß"_s);
    vertrag->setObjectName(u"actNeuerAbschluss"_s);
    connect(vertrag, &QAction::triggered, this, &TKontakte::neuerVertrag);
    QAction *rechnung = menue->addAction(u"Neue Rechnung"_s);
    rechnung->setObjectName(u"actNeueRechnung"_s);
    // The conditions are checked from left to right: a contact that cannot be saved gets no
    // invoice, and Referenz is read only when the dataset is open and has a row.
    connect(rechnung, &QAction::triggered, this, [this] {
        if (sichern() && DM2->tablestamm->active() && !DM2->tablestamm->isEmpty())
            rechnungFuerKontakt(DM2->tablestamm->value(u"Referenz"_s).toDouble(), window());
    });
    QAction *depoteintrag = menue->addAction(u"Neuer Depoteintrag"_s);
    depoteintrag->setObjectName(u"actNeuerDepoteintrag"_s);
    verfuegbarMitFenster(*depoteintrag, u"TDepotEinzelwert"_s);
    connect(depoteintrag, &QAction::triggered, this, &TKontakte::neuerDepoteintrag);
    for (const QString &text : { u"Kontakt in GoogleMaps anzeigen"_s,
             u"Kontakt (Stammdaten) duplizieren"_s, u"Visitenkarte erstellen / versenden"_s }) {
        QAction *eintrag = menue->addAction(text);
        eintrag->setEnabled(false);
        eintrag->setToolTip(nichtVerfuegbar);
    }
    QAction *kontaktliste = menue->addAction(u"Kontaktliste"_s);
    kontaktliste->setObjectName(u"actKontaktliste"_s);
    // Passes the click on to the main window's own action. Because trigger() is called only when
    // that action is enabled, the menu entry follows its availability; without a main window
    // nothing happens.
    connect(kontaktliste, &QAction::triggered, this, [] {
        if (QAction *liste = Form1 ? Form1->aktion(u"ActKontaktliste"_s) : nullptr;
            liste && liste->isEnabled())
            liste->trigger();
    });
    connect(menue->addAction(u"Fenster schließen"_s), &QAction::triggered, this, &QWidget::close);
    aktionen->setMenu(menue);
    leiste->addWidget(aktionen);
    spalten->addWidget(leiste);

    auto *zeile = new QHBoxLayout;
    auto *suche = new QGridLayout;
    suche->addWidget(new QLabel(u"Suche nach Kontakt:"_s), 0, 0);
    wwDBEdit61 = new QLineEdit;
    wwDBEdit61->setObjectName(u"wwDBEdit61"_s);
    wwDBEdit61->setToolTip(u"Suche Kontakt nach Nachname, Vorname, Namenszeile2, Kundennummer, Nachname "
                           u"Lebenspartner  (Suche starten mit <RETURN/ENTER>)"_s);
    // The search starts on Return only, not with each typed character, since a hit replaces the
    // shown contact.
    connect(wwDBEdit61, &QLineEdit::returnPressed, this, [this] { suchen(wwDBEdit61->text()); });
    suche->addWidget(wwDBEdit61, 1, 0);
    suche->addWidget(new QLabel(u"Referenz"_s), 2, 0);
    suche->addWidget(anzeigefeld(*m_bindung, u"Referenz"_s), 3, 0);
    zeile->addLayout(suche);

    m_erloese = new KlappPanel(u"AdvPanel8"_s, u"Erlöse/Kosten"_s);
    auto *erloese = new QGridLayout;
    const QList<QPair<QString, QString>> zahlen { { u"Ertrag"_s, u"Provisionen"_s },
        { u"KostenVermittler"_s, u"Kosten VM"_s }, { u"Kosten"_s, u"kalk. Kst."_s },
        { u"ErtragRechnung"_s, u"Rechnungen"_s }, { u"Deckungsbeitrag"_s, u"Deck.Beitrag"_s } };
    for (int i = 0; i < zahlen.size(); ++i) {
        erloese->addWidget(new QLabel(zahlen.at(i).second), i, 0);
        // The comparison is the read-only argument: it is false for Deckungsbeitrag alone, so the
        // other four figures are locked against input.
        erloese->addWidget(
            anzeigefeld(*m_bindung, zahlen.at(i).first, zahlen.at(i).first != u"Deckungsbeitrag"_s), i, 1);
    }
    Shape2 = new QFrame;
    Shape2->setObjectName(u"Shape2"_s);
    Shape2->setFixedSize(16, 16);
    // Without this the frame would not paint its palette's Window colour, and the customer class
    // colour set by kontaktwechsel() would stay invisible.
    Shape2->setAutoFillBackground(true);
    erloese->addWidget(Shape2, 0, 2);
    m_erloese->inhalt()->addLayout(erloese);
    zeile->addWidget(m_erloese);

    auto *kontakt = new QGroupBox(u"Kontakt"_s);
    auto *kontaktRaster = new QGridLayout(kontakt);
    auto *adressebild = new QTextEdit;
    adressebild->setObjectName(u"Adressebild"_s);
    adressebild->setReadOnly(true);
    adressebild->setMaximumHeight(90);
    m_bindung->binde(adressebild, u"Adressebild"_s);
    kontaktRaster->addWidget(adressebild, 0, 0, 4, 1);
    const QList<QPair<QString, QString>> kontaktfelder { { u"TelefonPrivat"_s, u"privat"_s },
        { u"TelefonGeschaeftlich"_s, u"geschäftl."_s }, { u"TelefonMobil"_s, u"mobil"_s },
        { u"Telefax"_s, u"Fax"_s }, { u"Email"_s, u"E-mail:"_s }, { u"Geburtsdatum"_s, u"Geb.-Datum"_s },
        { u"Alter"_s, u"Jahre"_s } };
    for (int i = 0; i < kontaktfelder.size(); ++i) {
        // Fills four rows and then starts a second block three columns further right. Telefax (i =
        // 3) lands in row 3, columns 1 and 2; Email (i = 4) in row 0, columns 4 and 5. Column 3
        // stays free for the dial buttons placed below.
        kontaktRaster->addWidget(new QLabel(kontaktfelder.at(i).second), i % 4, 1 + (i / 4) * 3);
        kontaktRaster->addWidget(anzeigefeld(*m_bindung, kontaktfelder.at(i).first), i % 4, 2 + (i / 4) * 3);
    }
    // The dial images of the private, business and mobile number.
    for (int i = 0; i < 3; ++i) {
        // Indexes into kontaktfelder again, so its first three entries must remain the phone
        // numbers that can be dialled, in the same rows as their buttons.
        const stammdaten::Zusatz bild = stammdaten::waehlen(kontaktfelder.at(i).first);
        auto *waehlen = new QToolButton;
        waehlen->setObjectName(u"kopf"_s + bild.objektname);
        waehlen->setText(bild.text);
        stammdaten::waehlknopf(*waehlen, kontaktfelder.at(i).first);
        kontaktRaster->addWidget(waehlen, i, 3);
    }
    zeile->addWidget(kontakt, 1);

    auto *bank = new QGroupBox(u"Zuordnung Bank"_s);
    auto *bankRaster = new QGridLayout(bank);
    const QList<QPair<QString, QString>> bankfelder { { u"Filialnummer"_s, u"Filiale"_s },
        { u"Kundennummer"_s, u"Kundennr."_s }, { u"Geschaeftsstelle"_s, u"Geschäftsst."_s },
        { u"BetreuerDB"_s, u"Betreuer:"_s }, { u"PNachname"_s, u"zust. MA:"_s },
        { u"PVorname"_s, QString() } };
    for (int i = 0; i < bankfelder.size(); ++i) {
        bankRaster->addWidget(new QLabel(bankfelder.at(i).second), i, 0);
        bankRaster->addWidget(anzeigefeld(*m_bindung, bankfelder.at(i).first), i, 1);
    }
    evdaten = new QCheckBox(u"Einwill. Datenübermitt. liegt vor"_s);
    evdaten->setObjectName(u"evdaten"_s);
    // Needed for the red background kontaktwechsel() sets when no consent is recorded; without it
    // the palette colour behind the text is not drawn.
    evdaten->setAutoFillBackground(true);
    // A button fills with its Button role; the consent colours are set on Window.
    evdaten->setBackgroundRole(QPalette::Window);
    m_bindung->binde(evdaten, u"EVDaten"_s);
    // The row number is the size of the field list, which puts the box directly below the last
    // field even when the list grows.
    bankRaster->addWidget(evdaten, int(bankfelder.size()), 0, 1, 2);
    zeile->addWidget(bank);
    spalten->addLayout(zeile);
    return kopf;
}

QTableView *TKontakte::gitter(const QString &name, kalvero::db::DatasetModel *quelle)
{
    auto *tabelle = new QTableView;
    tabelle->setObjectName(name);
    // Shown here, edited with the tab's own functions.
    gitterBinden(*tabelle, *quelle, false);
    return tabelle;
}

QWidget *TKontakte::stammdatenBauen()
{
    auto *bereich = new QScrollArea;
    bereich->setWidgetResizable(true);
    bereich->verticalScrollBar()->setSingleStep(20);
    // Stored before the event filter is installed, because eventFilter() compares the watched
    // object with this area's viewport.
    m_stammdatenBereich = bereich;
    bereich->viewport()->installEventFilter(this);
    auto *inhalt = new QWidget;
    m_panelStapel = new QVBoxLayout(inhalt);
    for (const stammdaten::Panel &panel : stammdaten::panels()) {
        KlappPanel *klapp = stammdaten::bauen(panel, *m_bindung, inhalt);
        m_panelStapel->addWidget(klapp);
        // AdvPanel9 is shown in the stack but kept out of m_klappPanels. The buttons for
        // collapsing, moving and saving, as well as the title clicks, therefore leave it alone.
        if (panel.name == u"AdvPanel9"_s)
            continue;
        m_klappPanels.append(klapp);
        // The filter sits on the title label, a direct child of the panel. eventFilter() relies on
        // this: it takes the label's parent as the panel that was clicked.
        if (auto *titel = klapp->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            titel->installEventFilter(this);
    }
    // Runs after all panels are built, so it reaches each button on the page. Those with a
    // "suchfeld" property start a search with the current value of the named field; the rest stay
    // unconnected here.
    for (QToolButton *knopf : inhalt->findChildren<QToolButton *>()) {
        const QString feld = knopf->property("suchfeld").toString();
        if (!feld.isEmpty())
            connect(knopf, &QToolButton::clicked, this, [this, feld] {
                if (DM2->tablestamm->active())
                    suchen(DM2->tablestamm->field(feld).asString());
            });
    }

    auto *einstellungen = new QGroupBox(u"Einstellungen zu den Bereichen:"_s);
    auto *knoepfe = new QHBoxLayout(einstellungen);
    btnMinimieren = new QPushButton(u"alle Bereiche minimieren"_s);
    btnMaximieren = new QPushButton(u"alle Bereiche maximieren"_s);
    btnVerschieben = new QPushButton(u"Bereiche verschieben einschalten"_s);
    // A checkable button changes its state before it emits clicked, so verschiebenSetzen() already
    // reads the new state.
    btnVerschieben->setCheckable(true);
    // Has no action of its own on the panels: its checked state is what paneleinstellen() asks
    // before it collapses the others.
    btnSelektiv = new QPushButton(u"Bereiche selektiv maximieren"_s);
    btnSelektiv->setCheckable(true);
    btnEinstellungSpeichern = new QPushButton(u"  Einstellung speichern"_s);
    for (QPushButton *knopf :
        { btnMinimieren, btnMaximieren, btnVerschieben, btnSelektiv, btnEinstellungSpeichern })
        knoepfe->addWidget(knopf);
    connect(btnMinimieren, &QPushButton::clicked, this, [this] {
        for (KlappPanel *panel : std::as_const(m_klappPanels))
            panel->setCollapsed(true);
    });
    connect(btnMaximieren, &QPushButton::clicked, this, [this] {
        for (KlappPanel *panel : std::as_const(m_klappPanels))
            panel->setCollapsed(false);
    });
    connect(btnVerschieben, &QPushButton::clicked, this, &TKontakte::verschiebenSetzen);
    connect(btnSelektiv, &QPushButton::clicked, this, &TKontakte::verschiebenSetzen);
    connect(btnEinstellungSpeichern, &QPushButton::clicked, this, &TKontakte::panelsSpeichern);
    m_panelStapel->addWidget(einstellungen);
    // The stretch takes up the free height below the settings box, so collapsed panels stay packed
    // at the top instead of spreading over the page.
    m_panelStapel->addStretch(1);
    bereich->setWidget(inhalt);
    return bereich;
}

QWidget *TKontakte::depotBauen()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *oben = new QHBoxLayout;
    const QList<QPair<QString, QString>> wphg { { u"Risikoklasse"_s, u"KapitalanlageCheck-RK:"_s },
        { u"WPHG_vom"_s, u"vom:"_s }, { u"WPHGAblauf"_s, u"gültig bis:"_s } };
    for (const auto &[feld, titel] : wphg) {
        oben->addWidget(new QLabel(titel));
        auto *zeile = new QLineEdit;
        zeile->setObjectName(u"depot"_s + feld);
        m_bindung->binde(zeile, feld);
        oben->addWidget(zeile);
    }
    // The same follow-up as "WV w/Ablauf" beside WPHGAblauf on the master data.
    auto *wv = new QToolButton;
    wv->setObjectName(u"btnWVDepot"_s);
    wv->setText(u"WV"_s);
    oben->addWidget(wv);
    oben->addWidget(new QLabel(u"Auswahl Depotname:"_s));
    auswahldepotname = new QComboBox;
    auswahldepotname->setObjectName(u"auswahldepotname"_s);
    auswahldepotname->setEditable(true);
    // Index 0 is the entry for all portfolios. kalkstatus() puts it back in the same place on each
    // refill and selects it.
    auswahldepotname->addItem(Kontaktlader::alleDepotwerte());
    // The signal activated comes only from a choice by the user, not from refilling the box in
    // code, so loading a contact does not trigger a second load of the portfolios.
    connect(auswahldepotname, &QComboBox::activated, this, [this] {
        try {
            m_lader.depotsLaden(auswahldepotname->currentText());
        } catch (const kalvero::db::DbError &fehler) {
            meldungen().error(fehler.message());
        }
    });
    oben->addWidget(auswahldepotname, 1);
    spalte->addLayout(oben);
    // The charts of the shown contact's portfolio, and the position editor on a double click.
    auto *grafiken = new QHBoxLayout;
    grafiken->addWidget(new QLabel(u"Grafik:"_s));
    const QStringList grafiknamen { u"Erfolg zu Einstandswerten"_s, u"Erfolg"_s, u"nach Bestand"_s,
        u"nach Branche"_s, u"nach Risiko"_s };
    // The position in grafiknamen is the chart number given to depotgrafikZeigen(). Reordering the
    // captions would make the buttons open other charts.
    for (int art = 0; art < grafiknamen.size(); ++art) {
        auto *knopf = new QPushButton(grafiknamen[art]);
        knopf->setObjectName(u"btnDepotgrafik%1"_s.arg(art));
        connect(knopf, &QPushButton::clicked, this, [this, art] { depotgrafikZeigen(art, this); });
        grafiken->addWidget(knopf);
    }
    grafiken->addStretch(1);
    spalte->addLayout(grafiken);
    QTableView *offene = gitter(u"gridDepotwert"_s, DM2->sourcedepotwert);
    QTableView *alle = gitter(u"gridDepbew"_s, DM2->sourceDepBew);
    // Moves the list of all positions to the row with the same Nummer and then opens the editor on
    // it. Both datasets must be open, and if the number is not found there, nothing is opened.
    connect(offene, &QTableView::doubleClicked, this, [this] {
        // The open position is edited as the row of the list of every position.
        if (DM2->tabledepotwert->active() && !DM2->tabledepotwert->isEmpty() && DM2->tabledepbew->active()
            && DM2->tabledepbew->locate(u"Nummer"_s, DM2->tabledepotwert->value(u"Nummer"_s)))
            depotpositionOeffnen();
    });
    connect(alle, &QTableView::doubleClicked, this, &TKontakte::depotpositionOeffnen);
    spalte->addWidget(offene, 1);
    spalte->addWidget(alle, 1);
    return seite;
}

QWidget *TKontakte::dokumenteBauen()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    // Not just for display: kalkstatus() writes the contact's archive folder into this field, and
    // dokumentEinscannen() later reads its scan target from it.
    edtarchiv = new QLineEdit;
    edtarchiv->setObjectName(u"edtarchiv"_s);
    edtarchiv->setReadOnly(true);
    spalte->addWidget(edtarchiv);
    auto *einscannen = new QPushButton(u"Dokument einscannen"_s);
    einscannen->setObjectName(u"btnEinscannen"_s);
    connect(einscannen, &QPushButton::clicked, this, &TKontakte::dokumentEinscannen);
    spalte->addWidget(einscannen, 0, Qt::AlignLeft);
    spalte->addWidget(hinweis(nichtVerfuegbar), 1, Qt::AlignTop);
    return seite;
}

void TKontakte::dokumentEinscannen()
{
    // The scan window gets a function instead of a fixed path, so the answer follows the contact
    // shown at the moment of asking. The QPointer turns null when this window is destroyed, and
    // the function then returns an empty string instead of touching a dead widget.
    scanfensterZeigen([fenster = QPointer<TKontakte>(this)]() -> QString {
        // Only a saved contact that is shown has a folder of its own: never the archive's root.
        const auto *stamm = DM2 ? DM2->tablestamm : nullptr;
        if (!fenster || !stamm || !stamm->active() || stamm->isEmpty() || stamm->state() == DatasetState::Insert)
            return {};
        return fenster->edtarchiv->text();
    });
}

// Builds a page with one read-only grid for each name and model pair, sharing the height equally.
// The name becomes the grid's object name, by which the constructor finds the mail and mailing
// grids again.
QWidget *TKontakte::korrespondenzBauen(const QList<QPair<QString, kalvero::db::DatasetModel *>> &gitterliste)
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    for (const auto &[name, quelle] : gitterliste)
        spalte->addWidget(gitter(name, quelle), 1);
    spalte->addWidget(hinweis(u"Bearbeiten: "_s + nichtVerfuegbar));
    return seite;
}

// ---- Loading ------------------------------------------------------------------------------

Kontaktlader::Reiter TKontakte::reiter() const
{
    // Valid only as long as the tabs stand in the same order as the values of
    // Kontaktlader::Reiter.
    return static_cast<Kontaktlader::Reiter>(AdvOfficePager1->currentIndex());
}

// Returns true only if the save went through; callers stop what they were about to do on false. An
// Abort is swallowed without a message, a validation error becomes a warning and a database error
// an error message.
bool TKontakte::sichern()
{
    // Comes first so that input still sitting in a bound editor is part of what gets saved.
    m_bindung->uebernehmen();
    try {
        Kontaktlader::kontaktSichern();
        return true;
    } catch (const kalvero::db::Abort &) {
    } catch (const kalvero::db::ValidationError &fehler) {
        meldungen().warning(u"Der Kontakt konnte nicht gespeichert werden:\n"_s + fehler.message());
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(u"Der Kontakt konnte nicht gespeichert werden:\n"_s + fehler.message());
    }
    return false;
}

void TKontakte::belegholen()
{
    // A contact that cannot be saved stays shown with what was typed.
    if (!sichern())
        return;
    // While the loader works, the dataset passes through states that look like a change of
    // contact. The flag makes schluesselBeobachten() ignore them; a single check after the load
    // replaces them.
    m_laedt = true;
    try {
        m_lader.belegholen();
    } catch (const kalvero::db::Abort &) {
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(u"Der Kontakt konnte nicht geladen werden:\n"_s + fehler.message());
    }
    // Placed behind the catch blocks so that the flag is also cleared after a failed load. Left
    // set, it would stop the window from noticing any later change of contact.
    m_laedt = false;
    schluesselBeobachten();
}

void TKontakte::schluesselBeobachten()
{
    // belegholen() calls this method again once the load has ended, so nothing is missed by
    // returning here.
    if (m_laedt)
        return;
    auto *stamm = DM2->tablestamm;
    // A contact being entered counts as no key yet: its save then loads its lists.
    const QVariant schluessel = stamm->active() && !stamm->isEmpty() && stamm->state() != DatasetState::Insert
        ? stamm->value(u"Referenz"_s)
        : QVariant();
    // While a contact is being entered the key is a null QVariant. Once it is saved with key 12,
    // null and 12 differ and its lists are loaded; editing and saving contact 12 afterwards leaves
    // the key equal and reloads nothing.
    if (schluessel != m_gezeigterSchluessel)
        kontaktwechsel();
}

void TKontakte::kontaktwechsel()
{
    auto *stamm = DM2->tablestamm;
    const bool zeile = stamm->active() && !stamm->isEmpty();
    // Must be stored before kalkstatus() runs. That method saves, and a save can raise dataset
    // signals that lead back into schluesselBeobachten(); with the key already in place it finds
    // no difference and the recursion never starts.
    m_gezeigterSchluessel
        = zeile && stamm->state() != DatasetState::Insert ? stamm->value(u"Referenz"_s) : QVariant();
    // Lists are loaded only in the Browse state. During Edit or Insert, kalkstatus() would post
    // the record while the user is still typing, so only the colours below are updated then.
    if (stamm->active() && stamm->state() == DatasetState::Browse) {
        kalkstatus();
        // An address block of fewer than two characters, whether empty or a single leftover
        // character, counts as missing and is built anew.
        if (zeile && stamm->field(u"Adressebild"_s).asString().size() < 2)
            adressebilden();
    }
    // Also true for a new contact in an otherwise empty dataset, as its fields can be read during
    // Insert. If it is false no field is touched and the class colour falls back to 0, which is
    // black.
    const bool aktiv = stamm->active() && (zeile || stamm->state() == DatasetState::Insert);
    QPalette farbe = Shape2->palette();
    farbe.setColor(QPalette::Window, ausBgr(aktiv ? stamm->field(u"KundenklasseFarbe"_s).asInt() : 0));
    Shape2->setPalette(farbe);
    QPalette einwilligung = evdaten->palette();
    // Without a contact this is false as well, so an empty window shows the same yellow on red as
    // a contact without recorded consent.
    const bool liegtVor = aktiv && stamm->field(u"EVDaten"_s).asBool();
    einwilligung.setColor(QPalette::WindowText, liegtVor ? QColor(Qt::darkBlue) : QColor(Qt::yellow));
    einwilligung.setColor(QPalette::Window, liegtVor ? palette().color(QPalette::Button) : QColor(Qt::red));
    evdaten->setPalette(einwilligung);
}

void TKontakte::kalkstatus()
{
    if (!sichern()) {
        // The contact stays in edit; the master data show what could not be saved.
        const QSignalBlocker sperre(AdvOfficePager1);
        // The signals are blocked because the switch would otherwise call reiterGewechselt() and
        // from there kalkstatus() again, which would fail to save a second time and repeat the
        // message.
        AdvOfficePager1->setCurrentWidget(AdvStammdaten);
        // The slot that normally keeps this value was blocked, so it is updated by hand. The
        // loading below then works for the master data tab.
        m_letzterReiter = AdvOfficePager1->currentIndex();
    }
    // Stays empty when loading fails; the selection box then offers only the entry for all
    // portfolios.
    QStringList depotnamen;
    {
        // The inner block ends the wait cursor as soon as loading is over, before the widgets
        // below are refilled.
        Wartecursor warten;
        try {
            depotnamen = m_lader.kalkstatus(reiter(), checkerledigteWV->isChecked());
        } catch (const kalvero::db::Abort &) {
        } catch (const kalvero::db::DbError &fehler) {
            meldungen().error(fehler.message());
        } catch (const kalvero::db::ValidationError &fehler) {
            meldungen().error(fehler.message());
        }
    }
    // Clearing and refilling changes the current entry several times. Blocking keeps these
    // intermediate states from reaching listeners.
    const QSignalBlocker sperre(auswahldepotname);
    auswahldepotname->clear();
    auswahldepotname->addItem(Kontaktlader::alleDepotwerte());
    auswahldepotname->addItems(depotnamen);
    auswahldepotname->setCurrentIndex(0);
    edtarchiv->setText(m_lader.archivordner());
    fusszeilenAuffrischen();
}

void TKontakte::reiterGewechselt()
{
    if (AdvOfficePager1->currentIndex() == m_letzterReiter)
        return;
    // Set before kalkstatus(), which may itself switch to the master data tab and overwrite the
    // value when the save fails. Set afterwards, it would not have been known during that call.
    m_letzterReiter = AdvOfficePager1->currentIndex();
    kalkstatus();
}

// ---- Navigation and search ----------------------------------------------------------------

void TKontakte::naviBewegen(void (kalvero::db::Dataset::*schritt)())
{
    // The key before the step. It is compared with the key reported after the step to tell a real
    // move from a press at the end of the list; with an empty navigator it stays empty.
    QString vorher;
    try {
        // Runs while m_naviFlag is still false, so the scrolls it causes are not taken for the
        // user's step.
        m_lader.naviPositionieren();
        auto *navi = m_lader.queryNavi();
        if (!navi->isEmpty())
            vorher = kalvero::db::formatKey(navi->field(u"Referenz"_s).asDouble());
        m_naviZiel.clear();
        // Opens the gate just before the step. If the navigator goes from key 12 to key 13,
        // queryNaviAfterScroll() stores 13 in m_naviZiel and closes the gate; if it does not
        // scroll, m_naviZiel stays empty.
        m_naviFlag = true;
        (navi->*schritt)();
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(fehler.message());
    }
    // A button that did not move the navigator (already at the end) loads nothing.
    m_naviFlag = false;
    // Covers both forms of not moving: no scroll at all, and a scroll that ended on the same key.
    if (m_naviZiel.isEmpty() || m_naviZiel == vorher)
        return;
    pw().aktuelleReferenz = m_naviZiel;
    m_naviZiel.clear();
    belegholen();
}

void TKontakte::queryNaviAfterScroll()
{
    // Only the navigator buttons load; the load's own moves of the navigator do not.
    if (!m_naviFlag)
        return;
    // Cleared at the first scroll, so one press of a button yields one target even if the dataset
    // reports further scrolls.
    m_naviFlag = false;
    m_naviZiel = kalvero::db::formatKey(m_lader.queryNavi()->field(u"Referenz"_s).asDouble());
}

void TKontakte::suchen(const QString &text)
{
    // Searches the five listed fields for the text. A null result means there is no contact to
    // show, and the current one stays. Used by the search line as well as by the buttons with a
    // "suchfeld" property.
    kalvero::db::Dataset *ergebnis = schnellsuche(u"SucheAdressen"_s,
        { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s },
        text);
    if (!ergebnis)
        return;
    pw().aktuelleReferenz = kalvero::db::formatKey(ergebnis->field(u"Referenz"_s).asDouble());
    belegholen();
}

void TKontakte::btnNeuClick()
{
    // The master data must be in front, since the new contact is completed there and the focus
    // goes to its edtAnrede at the end.
    AdvOfficePager1->setCurrentWidget(AdvStammdaten);
    if (!GF)
        return;
    TEingabedialog &eingabe = GF->AdvInputTaskDialog1();
    eingabe.setTitle(u"Neuer Kontakt: Nachname"_s);
    eingabe.setInstruction(u"Bitte geben Sie den Nachnamen für diesen neuen Kontakt ein"_s);
    eingabe.setContent(QString());
    eingabe.setInputText(u"Nachnamen eingeben"_s);
    if (eingabe.execute() != TEingabedialog::ok || eingabe.inputText().isEmpty())
        return;
    // The contact shown so far is saved before the new row is appended. If that fails, no new
    // contact is begun and the old one stays with its input.
    if (!sichern())
        return;
    auto *stamm = DM2->tablestamm;
    try {
        if (!stamm->active())
            belegholen();
        // The new row is in the Insert state, which schluesselBeobachten() treats as having no
        // key, so the header changes but no lists are loaded for it yet.
        stamm->append();
        stamm->setValue(u"Nachname"_s, eingabe.inputText());
        // The key comes from the new-contact rule; the shown statement names one contact,
        // so the new one is loaded by its key to stay shown.
        QVariant schluessel = stamm->value(u"Referenz"_s);
        stamm->post();
        // The key is normally there before the post. Only if it was still empty is it read again
        // from the stored row, since belegholen() needs it to find the new contact.
        if (schluessel.isNull())
            schluessel = stamm->value(u"Referenz"_s);
        pw().aktuelleReferenz = kalvero::db::formatKey(schluessel.toDouble());
        belegholen();
        // Reloading leaves the contact in Browse; this opens it again so the user can go on typing
        // the remaining data.
        stamm->edit();
    } catch (const kalvero::db::Abort &) {
    } catch (const kalvero::db::ValidationError &fehler) {
        meldungen().warning(u"Der Kontakt konnte nicht gespeichert werden:\n"_s + fehler.message());
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(u"Der Kontakt konnte nicht gespeichert werden:\n"_s + fehler.message());
    }
    if (auto *anrede = findChild<QWidget *>(u"edtAnrede"_s))
        anrede->setFocus();
}

// The leading :: is required: inside the class the member of the same name hides the free function
// that does the work.
void TKontakte::adressebilden()
{
    ::adressebilden(*DM2->tablestamm);
}

// ---- Panels -------------------------------------------------------------------------------

void TKontakte::paneleinstellen(int nummer)
{
    if (btnSelektiv->isChecked())
        return;
    // For number 3 this opens AdvPanel3 and collapses the other managed panels. A number that
    // matches no panel collapses all of them.
    const QString name = u"AdvPanel%1"_s.arg(nummer);
    for (KlappPanel *panel : std::as_const(m_klappPanels))
        panel->setCollapsed(panel->objectName() != name);
}

void TKontakte::verschiebenSetzen()
{
    // Only the caption and the cursor change here. The moving itself is done in eventFilter(),
    // which asks the button's state at each press.
    btnVerschieben->setText(btnVerschieben->isChecked() ? verschiebenAus : verschiebenEin);
    for (KlappPanel *panel : std::as_const(m_klappPanels))
        panel->setCursor(btnVerschieben->isChecked() ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

bool TKontakte::eventFilter(QObject *watched, QEvent *event)
{
    // The cases are tried in a fixed order: a double click on a note field, input handled by
    // eingabeFilter(), the wheel on the master data page, and finally presses and releases on
    // panel titles. Returning true ends the handling of the event, so a later case sees only what
    // the earlier ones left over.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (const QString feld = watched->property("notizfeld").toString(); !feld.isEmpty()) {
            notizBearbeiten(feld, watched->property("notiztitel").toString());
            return true;
        }
    }
    if (eingabeFilter(watched, event))
        return true;
    if (watched == m_stammdatenBereich->viewport() && event->type() == QEvent::Wheel) {
        // One line per wheel step: the long master-data page is read panel by panel.
        QScrollBar *leiste = m_stammdatenBereich->verticalScrollBar();
        // Qt reports 120 for one notch of a usual wheel. One notch towards the user gives -120, so
        // schritte is -1 and the page moves down by one single step, the 20 pixels set in
        // stammdatenBauen(). The scroll bar itself limits the value to its range.
        const int schritte = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
        leiste->setValue(leiste->value() - schritte * leiste->singleStep());
        // Consumed here, otherwise the scroll area would scroll by its own amount on top.
        return true;
    }
    // For a panel title the parent is the panel. Other watched objects, and panels not in
    // m_klappPanels, get the default handling.
    auto *panel = qobject_cast<KlappPanel *>(watched->parent());
    if (!panel || !m_klappPanels.contains(panel))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // In move mode the press only remembers the panel; the release finishes the move.
        // Otherwise the number is cut from the object name, so "AdvPanel12" gives 12 and that
        // panel is opened.
        if (btnVerschieben->isChecked())
            m_gezogen = panel;
        else
            paneleinstellen(panel->objectName().mid(QStringLiteral("AdvPanel").size()).toInt());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_gezogen) {
        // Moving a panel puts it in the place of the panel it was dropped on; the stack
        // keeps every panel aligned to the top.
        const QPoint ziel = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        for (KlappPanel *anderes : std::as_const(m_klappPanels)) {
            if (anderes == m_gezogen || !anderes->rect().contains(anderes->mapFromGlobal(ziel)))
                continue;
            // Taken before the dragged panel is removed. With A, B, C, dropping A on C gives index
            // 2 and the order B, C, A; dropping C on A gives index 0 and C, A, B. Read after the
            // removal, the first case would end as B, A, C.
            const int index = m_panelStapel->indexOf(anderes);
            m_panelStapel->removeWidget(m_gezogen);
            m_panelStapel->insertWidget(index, m_gezogen);
            break;
        }
        // Cleared even if the mouse was released outside all panels, so an abandoned drag does not
        // carry over to the next release.
        m_gezogen = nullptr;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString TKontakte::panelsIni() const
{
    // The path is joined without a separator, so programmpfad must already end in one.
    return pw().programmpfad + u"panelskontakte.ini"_s;
}

void TKontakte::panelsSpeichern()
{
    kalvero::IniFile ini(panelsIni());
    for (KlappPanel *panel : std::as_const(m_klappPanels))
        panel->lageSpeichern(ini, panelAbschnitt);
}

void TKontakte::panelsLaden()
{
    const kalvero::IniFile ini(panelsIni());
    QList<QPair<int, KlappPanel *>> reihenfolge;
    for (KlappPanel *panel : std::as_const(m_klappPanels)) {
        panel->lageLaden(ini, panelAbschnitt);
        // -1 marks a panel without a stored position, which the check below relies on.
        reihenfolge.append({ ini.readInteger(panelAbschnitt + panel->objectName(), u"Top"_s, -1), panel });
    }
    // If even one panel has no stored position, for example before the first save, the arrangement
    // is left as built rather than sorted on partial data.
    if (std::any_of(
            reihenfolge.cbegin(), reihenfolge.cend(), [](const auto &eintrag) { return eintrag.first < 0; }))
        return;
    // The stored tops give the order in which the user arranged the panels.
    std::stable_sort(reihenfolge.begin(), reihenfolge.end(),
        [](const auto &links, const auto &rechts) { return links.first < rechts.first; });
    // Finds the topmost place held by a managed panel; the sorted panels are inserted from there
    // without gaps. A widget that stood between them, such as AdvPanel9, ends up behind them: with
    // P1, P2, P9, P3 and the stored order P3, P1, P2 the result is P3, P1, P2, P9.
    int anfang = m_panelStapel->count();
    for (KlappPanel *panel : std::as_const(m_klappPanels))
        anfang = std::min(anfang, m_panelStapel->indexOf(panel));
    for (int i = 0; i < reihenfolge.size(); ++i) {
        m_panelStapel->removeWidget(reihenfolge.at(i).second);
        m_panelStapel->insertWidget(anfang + i, reihenfolge.at(i).second);
    }
}

void TKontakte::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They must not reset the panels or reopen the navigator; each show() made by the
    // programme does.
    if (event->spontaneous())
        return;
    panelsLaden();
    m_erloese->lageLaden(kalvero::IniFile(pw().programmpfad + u"kalvero.ini"_s), u"kundenklasse"_s);
    stammdaten::auswahllistenFuellen(*this);
    try {
        m_lader.naviOeffnen();
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(fehler.message());
    }
}

void TKontakte::closeEvent(QCloseEvent *event)
{
    if (!pw().programmpfad.isEmpty())
        QDir::setCurrent(pw().programmpfad);
    {
        kalvero::IniFile ini(pw().programmpfad + u"kalvero.ini"_s);
        m_erloese->lageSpeichern(ini, u"kundenklasse"_s);
    }
    // A switch made in code emits currentChanged just like a click, so unless this tab is already
    // in front it also runs kalkstatus() with its save.
    AdvOfficePager1->setCurrentWidget(AdvKundenInfo);
    // Counterpart to the constructor, which sets the check box from the same setting.
    if (GF)
        GF->einstellungsini().schreiben(einstellung::checkBetreuer(), checkBetreuer->isChecked());
    // A new contact that was opened but never typed into goes with the window.
    m_bindung->uebernehmen();
    // Has to follow uebernehmen(): only then is input still waiting in an editor part of the row
    // when it is judged as untouched or not.
    Kontaktlader::unberuehrteNeueZeileVerwerfen();
    event->accept();
}

void TKontakte::nachGoogleUebertragen()
{
    // Saving first means that what is transferred is also what is stored. A failed save or a
    // missing contact ends the action here.
    if (!sichern() || !DM2->tablestamm->active() || DM2->tablestamm->isEmpty())
        return;
    try {
        // Thrown only to be caught a few lines below, so that the missing module is reported in
        // the same way as a failed transfer.
        if (!GF)
            throw kalvero::Error(nichtVerfuegbar);
        // In this case the user has to consent in the browser and start the transfer again; it is
        // not repeated automatically.
        if (kontaktNachGoogle(GF->google(), *DM2->tablestamm) == Googleexport::ZustimmungOffen)
            meldungen().information(u"Google fragt im Browser nach der Zustimmung zum Zugriff auf die Kontakte. "
                                    "Danach den Kontakt bitte erneut übertragen."_s);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}
