/*
 * Builds the newsletter window and runs the dispatch from it. One page shows the address query,
 * one edits the rows of the Newsletter table and sends the current one, and one lists past
 * mailings. Dataset events keep the attachment list and the priority box in step with the current
 * row, while bound widgets handle the plain fields. versendenClick saves pending input, checks
 * addresses and account, passes content and recipients to newsletter::versenden and then records
 * the dispatch date and, on request, the mailing. Showing the window opens the tables and closing
 * it saves the open row and closes them.
 */
#include "mail/newsletter.h"

#include "contacts/lists/listenfenster.h"
#include "core/common/auffrischbox.h"
#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/textroutinen.h"
#include "core/common/textvolleditor.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "dbadmin/richtext.h"
#include "mail/mailfrmmessageeditor.h"
#include "mail/mailingliste.h"
#include "mail/mailversand.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/values.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// The position of a text is the value stored in Prioritaet, 0 for "highest" to 4 for "lowest", so
// reordering the list would change the meaning of existing rows.
const QStringList &prioritaetstexte()
{
    static const QStringList texte { u"highest"_s, u"high"_s, u"normal"_s, u"low"_s, u"lowest"_s };
    return texte;
}

// Creates a line edit already tied to a dataset field. It has no parent yet; the layout it is
// added to takes care of that.
QLineEdit *feldzeile(Feldbindung &bindung, const QString &feld, const QString &name, bool nurLesen = false)
{
    auto *zeile = new QLineEdit;
    zeile->setObjectName(name);
    bindung.binde(zeile, feld);
    zeile->setReadOnly(nurLesen);
    return zeile;
}

QTextEdit *vorlagenfeld(const QString &name)
{
    auto *feld = new QTextEdit;
    feld->setObjectName(name);
    feld->setReadOnly(true);
    return feld;
}

} // namespace

// The initialisers read m_umgebung and not the moved-from parameter, so m_umgebung has to be
// declared before the members that use it. The address query comes from the caller, while the two
// table datasets belong to the window.
TNewsletter::TNewsletter(Umgebung umgebung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_umgebung(std::move(umgebung))
    , m_adressen(m_umgebung.adressen)
    , m_newsletter(std::make_unique<kalvero::db::TableDataset>(m_umgebung.db))
    , m_schnellbrief(std::make_unique<kalvero::db::TableDataset>(m_umgebung.db))
    , m_seiten(new QTabWidget)
    , m_mailingliste(new TMailingliste(2, m_umgebung.db))
{
    setObjectName(u"Newsletter"_s);
    setWindowTitle(u"Newsletter - Zusammenstellung und Versand"_s);
    QDir().mkpath(m_umgebung.kopienordner);

    m_newsletter->setObjectName(u"tableNewsletter"_s);
    m_newsletter->setTableName(u"Newsletter"_s);
    m_newsletter->setSort(u"Datum DESC"_s);
    // Runs on append and gives a new row its defaults. The sender account is reloaded first so
    // that changed settings reach the new newsletter; without an account the sender fields are
    // left unset. Names and addresses are cut to 50 characters.
    m_newsletter->onNewRecord = [this](Dataset &daten) {
        daten.setValue(u"ID"_s, kalvero::db::newGuid());
        daten.setValue(u"Bezeichnung"_s, u"Neuer Newsletter"_s);
        daten.setValue(u"Datum"_s, kalvero::Clock::now());
        daten.setValue(u"Prioritaet"_s, 2);
        daten.setValue(u"Empfangsbestaetigung"_s, false);
        kontoLaden();
        if (m_konto) {
            daten.setValue(u"Absendername"_s, m_konto->absenderName.left(50));
            daten.setValue(u"Absenderemail"_s, m_konto->absenderAdresse.left(50));
            daten.setValue(u"CCEmail"_s, m_konto->absenderAdresse.left(50));
        }
        // beforePost stores whatever the list shows, so the previous newsletter's attachments
        // would otherwise be saved with the new row.
        m_anlagen->clear();
    };
    // The attachment list is not bound to a field, so its paths are written into Anlagen at each
    // post. A path that anlagenAnzeigen did not put into the list is therefore gone from the row
    // after the next save.
    m_newsletter->beforePost = [this](Dataset &daten) {
        daten.setValue(u"Anlagen"_s, newsletter::anlagentext(m_anlagen->pfade()));
    };
    // Both displays are unbound and have to be refreshed by hand when the current row changes. The
    // handlers use widgets that versandseite() creates later, so the table must not be opened
    // before the pages exist.
    m_newsletter->afterScroll = [this](Dataset &) {
        anlagenAnzeigen();
        prioritaetAnzeigen();
    };

    m_schnellbrief->setObjectName(u"SchnellBrief"_s);
    m_schnellbrief->setTableName(u"SchnellBrief"_s);
    m_schnellbrief->setSort(u"Beschreibung"_s);
    m_schnellbrief->setReadOnly(true);

    // Held as a replaceable function, like dateiWaehlen below. A cancelled dialog gives nullopt,
    // which differs from a confirmed but empty text.
    nameErfragen = [this](const QString &titel, const QString &anweisung, const QString &vorgabe) {
        std::optional<QString> ergebnis;
        TEingabedialog dialog(TEingabedialog::Art::Text, this);
        dialog.setTitle(titel);
        dialog.setInstruction(anweisung);
        dialog.setInputText(vorgabe);
        if (dialog.execute() == TEingabedialog::ok)
            ergebnis = dialog.inputText();
        return ergebnis;
    };
    dateiWaehlen = [this] { return QFileDialog::getOpenFileName(this, u"Anlage hinzufügen"_s); };

    m_seiten->setObjectName(u"AdvPageControl1"_s);
    // The address page has to stay first because adressenPruefen selects it by index 0; the other
    // pages are found by their widget.
    m_seiten->addTab(adressseite(), u"Adresszusammenstellung   "_s);
    m_seiten->addTab(versandseite(), u"Newsletterversand   "_s);
    m_seiten->addTab(m_mailingliste, u"Liste der Mailings"_s);
    // Connected after the tabs are added, so building the window does not load the list. After
    // that it is reloaded each time its tab comes up, which also brings in mailings recorded in
    // the meantime.
    connect(m_seiten, &QTabWidget::currentChanged, this, [this](int seite) {
        if (m_seiten->widget(seite) == m_mailingliste)
            m_mailingliste->laden();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_seiten);
    resize(1240, 820);
    // Comes last because the walk starts at this window and needs the finished widget tree.
    if (GF)
        GF->translation(this);
}

// Destroying the unique_ptr members needs the complete dataset types, which are included here.
TNewsletter::~TNewsletter() = default;

QWidget *TNewsletter::adressseite()
{
    auto *seite = new QWidget;
    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter });
    leiste->setObjectName(u"leisteAdressen"_s);
    leiste->setDataset(m_adressen);
    m_adressgitter = new QTableView;
    m_adressgitter->setObjectName(u"wwDBGridAdressen"_s);
    // The model is a child of the window and is released with it; the grid does not own it.
    gitterBinden(*m_adressgitter, *new kalvero::db::DatasetModel(m_adressen, this), false);
    gitterSpalten(*m_adressgitter,
        { u"ID"_s, u"Email"_s, u"Nachname"_s, u"Vorname"_s, u"KeinNewsletter"_s, u"Ort"_s, u"Land"_s,
            u"Geburtsdatum"_s, u"Kundennummer"_s, u"Suchmerkmale"_s });
    auswahlmenue(*m_adressgitter, u"Mehrfachauswahl ein/aus"_s, {});
    QAction *pruefen = leiste->addAction(u"Em@iladressen vorprüfen"_s);
    pruefen->setObjectName(u"actPruefen"_s);
    pruefen->setToolTip(u"syntaxprüfung der emailadressen"_s);
    // Calls without an argument, so quiet keeps its default; connecting the method directly would
    // pass the action's checked flag in its place.
    connect(pruefen, &QAction::triggered, this, [this] { adressenPruefen(); });
    QAction *excel = leiste->addAction(u"Excel"_s);
    excel->setObjectName(u"actExcelAdressen"_s);
    excel->setToolTip(u"Bericht in Excel exportieren"_s);
    // Exports what the grid holds, so its column setup above also shapes the Excel sheet.
    connect(excel, &QAction::triggered, this,
        [this] { wwgridexcelexport(*m_adressgitter, u"Emailadressen.xls"_s, programmExportwege(this)); });
    hilfeUndSchliessen(*leiste, *this, u"Newsletterversand.htm"_s);
    auto *hinweis
        = new QLabel(u"Änderungen bitte vorab in der Kontaktverwaltung durchführen (haben hier keine  "
                     u"Auswirkungen)"_s);
    hinweis->setObjectName(u"lblHinweis"_s);
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(leiste);
    layout->addWidget(hinweis);
    layout->addWidget(m_adressgitter, 1);
    return seite;
}

// Builds the dispatch page from left to right: newsletter list, fields with the dispatch box,
// template panel. m_einblenden, m_bindung and the labels created here are used by other methods,
// and vorlagenseite() is called at the end because it connects to m_einblenden.
QWidget *TNewsletter::versandseite()
{
    auto *seite = new QWidget;
    m_versandseite = seite;
    auto *leiste = new TDatensatzleiste(
        { Datensatzknopf::Loeschen, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen });
    leiste->setObjectName(u"leisteNewsletter"_s);
    leiste->setDataset(m_newsletter.get());
    leiste->hilfe(u"Newsletterversand.htm"_s);
    QAction *neu = leiste->aktion(u"neuen Newsletter anlegen"_s);
    neu->setObjectName(u"actNeuerNewsletter"_s);
    connect(neu, &QAction::triggered, this, &TNewsletter::neuerNewsletterClick);
    // The action is the single switch for the template panel; its checked state decides the
    // panel's visibility.
    m_einblenden = leiste->aktion(u"Texte aus Serienbriefvorlagen einblenden"_s);
    m_einblenden->setObjectName(u"actVorlagenEinblenden"_s);
    m_einblenden->setCheckable(true);
    QAction *schliessen = leiste->addAction(u"Schließen"_s);
    schliessen->setToolTip(u"Fenster schließen"_s);
    connect(schliessen, &QAction::triggered, this, &QWidget::close);

    // The newsletter list; a click on its caption makes a new one.
    auto *kopf = new QPushButton(u"Newsletter"_s);
    kopf->setObjectName(u"pnlListeKopf"_s);
    kopf->setFlat(true);
    kopf->setToolTip(u"Klick: neuen Newsletter anlegen"_s);
    connect(kopf, &QPushButton::clicked, this, &TNewsletter::neuerNewsletterClick);
    m_liste = new QTableView;
    m_liste->setObjectName(u"wwDBGridNewsletter"_s);
    m_liste->setMinimumWidth(200);
    m_liste->horizontalHeader()->setStretchLastSection(true);
    gitterBinden(*m_liste, *new kalvero::db::DatasetModel(m_newsletter.get(), this), false);
    gitterSpalten(*m_liste, { u"Bezeichnung"_s });
    auto *liste = new QWidget;
    auto *listenlayout = new QVBoxLayout(liste);
    listenlayout->setContentsMargins(0, 0, 0, 0);
    listenlayout->addWidget(kopf);
    listenlayout->addWidget(m_liste, 1);

    // The fields of the current newsletter.
    m_bindung = new Feldbindung(m_newsletter.get(), this);
    auto *felder = new QWidget;
    auto *form = new QGridLayout(felder);
    auto *von = new QHBoxLayout;
    von->addWidget(feldzeile(*m_bindung, u"Absendername"_s, u"edtVonName"_s), 1);
    von->addWidget(feldzeile(*m_bindung, u"Absenderemail"_s, u"edtVonEmail"_s), 1);
    form->addWidget(new QLabel(u"VON:"_s), 0, 0);
    form->addLayout(von, 0, 1);
    form->addWidget(new QLabel(u"CC:"_s), 1, 0);
    form->addWidget(feldzeile(*m_bindung, u"CCEmail"_s, u"edtCC"_s), 1, 1);
    form->addWidget(new QLabel(u"Betreff:"_s), 2, 0);
    form->addWidget(feldzeile(*m_bindung, u"Betreff"_s, u"edtBetreff"_s), 2, 1);
    m_prioritaet = new QComboBox;
    m_prioritaet->setObjectName(u"cbPrioritaet"_s);
    m_prioritaet->addItems(prioritaetstexte());
    // activated fires only on a choice by the user. With currentIndexChanged, prioritaetAnzeigen
    // would put a row into edit mode merely by scrolling to it.
    connect(m_prioritaet, &QComboBox::activated, this, [this](int stufe) {
        TDatensatzleiste::ausfuehren([&] {
            if (m_newsletter->isEmpty())
                return;
            // A value can be set only while the row is being edited or inserted. A row already in
            // one of those states is left there, so earlier unsaved input stays.
            if (m_newsletter->state() == DatasetState::Browse)
                m_newsletter->edit();
            m_newsletter->setValue(u"Prioritaet"_s, stufe);
        });
    });
    auto *bestaetigung = new QCheckBox(u"Empfangsbestätigung"_s);
    bestaetigung->setObjectName(u"cbEmpfangsbestaetigung"_s);
    m_bindung->binde(bestaetigung, u"Empfangsbestaetigung"_s);
    auto *optionen = new QHBoxLayout;
    optionen->addWidget(m_prioritaet);
    optionen->addWidget(bestaetigung);
    optionen->addStretch(1);
    form->addWidget(new QLabel(u"Priorität:"_s), 3, 0);
    form->addLayout(optionen, 3, 1);
    auto *daten = new QHBoxLayout;
    // Both dates are read-only because the code sets them, Datum on creation and Versanddatum
    // after a dispatch. The second gets its own label as it shares the row labelled "Datum".
    for (const QString &feld : { u"Datum"_s, u"Versanddatum"_s }) {
        QLineEdit *datum = feldzeile(*m_bindung, feld, u"edt"_s + feld, true);
        // The width is measured from a sample date in the current font, plus 16 pixels for frame
        // and margins, so the full time stays readable.
        datum->setMinimumWidth(datum->fontMetrics().horizontalAdvance(u"00.00.0000 00:00:00"_s) + 16);
        if (feld == u"Versanddatum"_s)
            daten->addWidget(new QLabel(feld));
        daten->addWidget(datum);
    }
    daten->addStretch(1);
    form->addWidget(new QLabel(u"Datum"_s), 4, 0);
    form->addLayout(daten, 4, 1);
    form->addWidget(
        new QLabel(u"Email Text mit Anrede (mit Doppelklick ist Feld editierbar): "_s), 5, 0, 1, 2);
    m_text = new QTextEdit;
    m_text->setObjectName(u"DBRichEditNewstext"_s);
    m_bindung->binde(m_text, u"Newstext"_s);
    volleditorAnbinden(*m_text);
    form->addWidget(m_text, 6, 0, 1, 2);
    form->setRowStretch(6, 1);

    m_anlagen = new TAnlagenliste;
    m_anlagen->setMaximumHeight(110);
    // The opener is optional; without it a click on an attachment does nothing.
    m_anlagen->bedienungEinrichten([this](const QString &pfad) {
        if (m_umgebung.oeffnen)
            m_umgebung.oeffnen(pfad);
    });
    auto *anlage = new QPushButton(u"Anlage hinzufügen: "_s);
    anlage->setObjectName(u"btnAnlage"_s);
    // An empty path means the file dialog was cancelled, and the row is then left untouched.
    connect(anlage, &QPushButton::clicked, this, [this] {
        if (const QString pfad = dateiWaehlen(); !pfad.isEmpty())
            anlageHinzufuegen(pfad);
    });
    form->addWidget(anlage, 7, 0, Qt::AlignTop);
    form->addWidget(m_anlagen, 7, 1);

    // Counters, dispatch and progress.
    auto *versand = new QGroupBox;
    versand->setObjectName(u"pnlVersand"_s);
    auto *versandlayout = new QGridLayout(versand);
    m_anzahlAdressen = new QLabel(u"0"_s);
    m_anzahlAdressen->setObjectName(u"lblAnzahlAdressen"_s);
    m_anzahlMails = new QLabel(u"0"_s);
    m_anzahlMails->setObjectName(u"lblAnzahlMails"_s);
    m_anzahlVersendet = new QLabel(u"0"_s);
    m_anzahlVersendet->setObjectName(u"lblAnzahlVersendet"_s);
    versandlayout->addWidget(new QLabel(u"Anzahl der Email-Adressen:"_s), 0, 0);
    versandlayout->addWidget(m_anzahlAdressen, 0, 1);
    versandlayout->addWidget(new QLabel(u"Anzahl der zu versendenen Emails:"_s), 1, 0);
    versandlayout->addWidget(m_anzahlMails, 1, 1);
    versandlayout->addWidget(new QLabel(u"Anzahl der versendeten Mails"_s), 2, 0);
    versandlayout->addWidget(m_anzahlVersendet, 2, 1);
    auto *zaehlen = new QPushButton(u"Anzahl der Emails neu berechnen"_s);
    zaehlen->setObjectName(u"btnNeuBerechnen"_s);
    connect(zaehlen, &QPushButton::clicked, this, &TNewsletter::neuBerechnen);
    auto *senden = new QPushButton(u"Emails aufbereiten und versenden"_s);
    senden->setObjectName(u"btnVersenden"_s);
    connect(senden, &QPushButton::clicked, this, &TNewsletter::versendenClick);
    versandlayout->addWidget(zaehlen, 0, 2);
    versandlayout->addWidget(senden, 1, 2);
    // The label text is HTML, so a folder name with characters such as & or < has to be escaped.
    // The link target "ordner" is just a marker; the handler ignores it and opens the folder
    // itself.
    auto *ordner = new QLabel(u"<a href=\"ordner\">%1</a>"_s.arg(m_umgebung.kopienordner.toHtmlEscaped()));
    ordner->setObjectName(u"lblKopienordner"_s);
    ordner->setToolTip(u"hier finden Sie die erstellten Emaildateien Ihrer Newsletter"_s);
    connect(ordner, &QLabel::linkActivated, this, [this] {
        if (m_umgebung.oeffnen)
            m_umgebung.oeffnen(m_umgebung.kopienordner);
    });
    versandlayout->addWidget(ordner, 5, 0, 1, 3);
    m_gesamt = new QProgressBar;
    m_gesamt->setObjectName(u"ProgressBar1"_s);
    // Both bars stay hidden until the first message begins, and versendenClick hides them again
    // when the run ends.
    m_gesamt->setVisible(false);
    m_nachricht = new QProgressBar;
    m_nachricht->setObjectName(u"ProgressBar2"_s);
    m_nachricht->setVisible(false);
    versandlayout->addWidget(m_gesamt, 3, 0, 1, 3);
    versandlayout->addWidget(m_nachricht, 4, 0, 1, 3);
    form->addWidget(versand, 8, 0, 1, 2);

    auto *teiler = new QSplitter;
    teiler->addWidget(liste);
    teiler->addWidget(felder);
    teiler->addWidget(vorlagenseite());
    // Index 1 is the field area, which takes most of the extra space when the window grows.
    teiler->setStretchFactor(1, 3);
    teiler->setSizes({ 220, 700, 300 });
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(leiste);
    layout->addWidget(teiler, 1);
    return seite;
}

// Builds the panel for taking text from serial letter templates. It starts hidden and follows
// m_einblenden, which versandseite() must have created already.
QWidget *TNewsletter::vorlagenseite()
{
    m_vorlagenpanel = new QGroupBox(u"Texte aus Serienbriefvorlagen"_s);
    m_vorlagenpanel->setObjectName(u"pnlVorlagen"_s);
    m_vorlagenpanel->setVisible(false);
    auto *box = new Auffrischbox;
    // Runs before the list drops down and reads the templates afresh, so new or renamed ones
    // appear. The names are gathered completely before the box is filled, because filling it fires
    // currentTextChanged, whose handler moves the cursor of the same dataset.
    box->vorDemOeffnen = [this] {
        const QString gewaehlt = m_vorlage->currentText();
        TDatensatzleiste::ausfuehren([this] {
            m_schnellbrief->close();
            m_schnellbrief->open();
        });
        QStringList namen;
        TDatensatzleiste::ausfuehren([&] {
            m_schnellbrief->forEachRow({ &m_schnellbrief->field(u"Beschreibung"_s) },
                [&](const QVariantList &werte) { namen << werte.value(0).toString(); });
        });
        m_vorlage->clear();
        m_vorlage->addItems(namen);
        // Clearing the box lost the choice; setting it again also brings the previews back through
        // currentTextChanged.
        m_vorlage->setCurrentText(gewaehlt);
    };
    m_vorlage = box;
    m_vorlage->setObjectName(u"cbVorlage"_s);
    m_vorlageBetreff = vorlagenfeld(u"DBRichEditVorlageBetreff"_s);
    m_vorlageText = vorlagenfeld(u"DBRichEditVorlageText"_s);
    m_vorlageGruss = vorlagenfeld(u"DBRichEditVorlageGruss"_s);
    // Shows the chosen template by moving m_schnellbrief to its row. If no name is chosen, the
    // table is closed or the name is not found, the three previews are emptied so that no text of
    // another template stays visible.
    connect(m_vorlage, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (name.isEmpty() || !m_schnellbrief->active() || !m_schnellbrief->locate(u"Beschreibung"_s, name)) {
            m_vorlageBetreff->clear();
            m_vorlageText->clear();
            m_vorlageGruss->clear();
            return;
        }
        m_vorlageBetreff->setHtml(m_schnellbrief->field(u"Betreff"_s).asString());
        m_vorlageText->setHtml(m_schnellbrief->field(u"Text"_s).asString());
        m_vorlageGruss->setHtml(m_schnellbrief->field(u"Gruss"_s).asString());
    });
    auto *uebernehmen = new QPushButton(u"< Betreff und Text aus diesem Serienbrief übernehmen"_s);
    uebernehmen->setObjectName(u"btnVorlageUebernehmen"_s);
    connect(uebernehmen, &QPushButton::clicked, this, &TNewsletter::vorlageUebernehmen);
    auto *gruss = new QPushButton(u"< obigen Gruß anfügen (an gesetzte Cursor-Stelle)"_s);
    gruss->setObjectName(u"btnGrussAnfuegen"_s);
    connect(gruss, &QPushButton::clicked, this, &TNewsletter::grussAnfuegen);
    auto *zu = new QPushButton(u"Schließen"_s);
    zu->setObjectName(u"btnVorlagenSchliessen"_s);
    // Goes through the action instead of hiding the panel directly, otherwise the action would
    // stay checked and need two clicks to show it again.
    connect(zu, &QPushButton::clicked, this, [this] { m_einblenden->setChecked(false); });
    connect(m_einblenden, &QAction::toggled, m_vorlagenpanel, &QWidget::setVisible);

    auto *layout = new QVBoxLayout(m_vorlagenpanel);
    auto *wahl = new QHBoxLayout;
    wahl->addWidget(new QLabel(u"auswählen: "_s));
    wahl->addWidget(m_vorlage, 1);
    layout->addLayout(wahl);
    layout->addWidget(m_vorlageBetreff, 1);
    layout->addWidget(m_vorlageText, 3);
    layout->addWidget(uebernehmen);
    layout->addWidget(m_vorlageGruss, 1);
    layout->addWidget(gruss);
    layout->addWidget(zu, 0, Qt::AlignRight);
    return m_vorlagenpanel;
}

// This and the following accessors dereference without a null check, which holds because the
// constructor builds the pages before anyone can call them.
QTabWidget &TNewsletter::seiten() const
{
    return *m_seiten;
}

kalvero::db::QueryDataset &TNewsletter::queryEmailExport() const
{
    return *m_adressen;
}

kalvero::db::TableDataset &TNewsletter::tableNewsletter() const
{
    return *m_newsletter;
}

QTableView &TNewsletter::adressgitter() const
{
    return *m_adressgitter;
}

TAnlagenliste &TNewsletter::anlagen() const
{
    return *m_anlagen;
}

QLabel &TNewsletter::anzahlAdressen() const
{
    return *m_anzahlAdressen;
}

QLabel &TNewsletter::anzahlMails() const
{
    return *m_anzahlMails;
}

QLabel &TNewsletter::anzahlVersendet() const
{
    return *m_anzahlVersendet;
}

QTextEdit &TNewsletter::newstext() const
{
    return *m_text;
}

QWidget &TNewsletter::vorlagenpanel() const
{
    return *m_vorlagenpanel;
}

QComboBox &TNewsletter::vorlagenwahl() const
{
    return *m_vorlage;
}

QAction &TNewsletter::vorlagenEinblenden() const
{
    return *m_einblenden;
}

TMailingliste &TNewsletter::mailingliste() const
{
    return *m_mailingliste;
}

// Keeps either an account or the reason for its absence. The message is not shown here, since a
// missing account matters only on dispatch; versendenClick displays m_kontofehler then.
void TNewsletter::kontoLaden()
{
    try {
        m_konto = versandkontoLaden(m_umgebung.db, m_umgebung.programmpfad);
        m_kontofehler.clear();
    } catch (const kalvero::Error &fehler) {
        m_konto.reset();
        m_kontofehler = fehler.message();
    }
}

void TNewsletter::oeffnen()
{
    // The address query is closed first so that reopening it reads current contacts, even if the
    // caller had it open already.
    TDatensatzleiste::ausfuehren([this] {
        m_schnellbrief->open();
        m_adressen->close();
        m_adressen->open();
        m_newsletter->open();
    });
    wwgridautosize(*m_adressgitter);
    kontoLaden();
    // Counts the rows of the query just opened, so it must follow the block above.
    neuBerechnen();
    m_einblenden->setChecked(false);
}

// The list is cleared before the checks, so an empty or closed table leaves no attachments of an
// earlier row on display.
void TNewsletter::anlagenAnzeigen()
{
    m_anlagen->clear();
    if (!m_newsletter->active() || m_newsletter->isEmpty())
        return;
    for (const QString &pfad : newsletter::vorhandeneAnlagen(m_newsletter->field(u"Anlagen"_s).asString()))
        m_anlagen->anlageHinzufuegen(pfad);
}

void TNewsletter::prioritaetAnzeigen()
{
    const bool zeile = m_newsletter->active() && !m_newsletter->isEmpty();
    // Stored values outside the list are pulled to its ends, so 7 shows as "lowest" and -1 as
    // "highest". Without a row or with a null value "normal" is shown.
    const int stufe = zeile && !m_newsletter->field(u"Prioritaet"_s).isNull()
        ? static_cast<int>(std::clamp<qint64>(m_newsletter->field(u"Prioritaet"_s).asInt(), 0, 4))
        : 2;
    m_prioritaet->setCurrentIndex(stufe);
}

// The path goes into the list first, because post fires beforePost, which copies the list into the
// row. Posting also saves other edits pending in that row.
void TNewsletter::anlageHinzufuegen(const QString &pfad)
{
    if (!m_newsletter->active() || m_newsletter->isEmpty())
        return;
    m_anlagen->anlageHinzufuegen(pfad);
    TDatensatzleiste::ausfuehren([this] {
        if (m_newsletter->state() == DatasetState::Browse)
            m_newsletter->edit();
        m_newsletter->post();
    });
}

// Serves callers that know a newsletter by name only. The table may still be closed at this point
// and is opened before the search.
void TNewsletter::newsletterZeigen(const QString &bezeichnung)
{
    m_seiten->setCurrentWidget(m_versandseite);
    TDatensatzleiste::ausfuehren([&] {
        if (!m_newsletter->active())
            m_newsletter->open();
        m_newsletter->locate(u"Bezeichnung"_s, bezeichnung);
    });
}

void TNewsletter::neuerNewsletterClick()
{
    // Stays false when the query fails, so no newsletter is created on an unread setting.
    bool perMail = false;
    TDatensatzleiste::ausfuehren(
        [&] { perMail = m_umgebung.db->scalar(u"SELECT MailPerOstrel FROM sysdat"_s).toBool(); });
    if (!perMail) {
        meldungen().information(
            u"Der Newsletterversand ist nur möglich, wenn Sie in den lokalen Programmoptionen "
            u"den Emailversand mit Kalvero gewählt haben"_s);
        return;
    }
    const std::optional<QString> name = nameErfragen(u"Neue Newslettervorlage anlegen"_s,
        u"Bitte geben Sie den Namen für den neuen Newsletter ein:"_s, u"Newslettername eingeben"_s);
    if (!name || name->trimmed().isEmpty())
        return;
    // Trimmed and cut before the duplicate check, so the check compares exactly what will be
    // stored; two long names that agree in their first 50 characters count as the same.
    const QString bezeichnung = name->trimmed().left(50);
    bool vorhanden = false;
    if (!TDatensatzleiste::ausfuehren([&] {
            vorhanden = m_umgebung.db
                            ->scalar(u"SELECT COUNT(*) FROM Newsletter WHERE Bezeichnung = :b"_s,
                                { { u"b"_s, bezeichnung } })
                            .toInt()
                > 0;
        }))
        return;
    // Names have to be distinct because newsletterZeigen finds a newsletter by its name and
    // mailings are recorded under it.
    if (vorhanden) {
        meldungen().information(
            u"Dieser Vorlagenname existiert bereits, bitte Vorgang mit anderem Namen wiederholen."_s);
        return;
    }
    TDatensatzleiste::ausfuehren([&] {
        if (!m_newsletter->active())
            m_newsletter->open();
        m_newsletter->append();
        // append has already run onNewRecord, which filled in the default name; this replaces it
        // before the row is saved.
        m_newsletter->setValue(u"Bezeichnung"_s, bezeichnung);
        m_newsletter->post();
    });
}

// Collects address and Referenz of the contacts that have not opted out. Database errors pass to
// the caller, so both callers wrap it in ausfuehren. An address that occurs twice in the query is
// returned twice.
QList<newsletter::Adresse> TNewsletter::empfaenger()
{
    QList<newsletter::Adresse> liste;
    if (!m_adressen->active())
        return liste;
    m_adressen->forEachRow({ &m_adressen->field(u"Email"_s), &m_adressen->field(u"Referenz"_s),
                               &m_adressen->field(u"KeinNewsletter"_s) },
        [&](const QVariantList &werte) {
            // The row values arrive raw in the order of the field list above, so index 2 is
            // KeinNewsletter and needs converting to a bool first.
            if (kalvero::db::fromDb(werte.value(2), kalvero::db::ColumnType::Bool).toBool())
                return;
            liste.append({ werte.value(0).toString(), werte.value(1).toDouble() });
        });
    return liste;
}

void TNewsletter::neuBerechnen()
{
    // A failed read leaves 0, so both labels then show the figures for an empty list instead of
    // outdated ones.
    int adressen = 0;
    TDatensatzleiste::ausfuehren([&] { adressen = static_cast<int>(empfaenger().size()); });
    m_anzahlAdressen->setText(QString::number(adressen));
    m_anzahlMails->setText(QString::number(newsletter::nachrichtenFuer(adressen)));
}

// Checks the address of each row in the query, opted-out contacts included. The result is false
// for a closed query, a failed read or an invalid address; quiet suppresses just the success
// message.
bool TNewsletter::adressenPruefen(bool quiet)
{
    // The page is brought up first so that the user sees the row the search stops at.
    m_seiten->setCurrentIndex(0);
    if (!m_adressen->active())
        return false;
    std::optional<QVariant> fehlerhaft;
    const bool gelesen = TDatensatzleiste::ausfuehren([&] {
        m_adressen->forEachRow(
            { &m_adressen->field(u"ID"_s), &m_adressen->field(u"Email"_s) }, [&](const QVariantList &werte) {
                // The loop runs on to the end, but the first invalid row is the one remembered.
                // Its ID is kept and the cursor moved only afterwards, so the iteration is not
                // disturbed.
                if (!fehlerhaft && !mailadresseGueltig(werte.value(1).toString()))
                    fehlerhaft = werte.value(0);
            });
    });
    if (!gelesen)
        return false;
    if (fehlerhaft) {
        m_adressen->locate(u"ID"_s, *fehlerhaft);
        meldungen().error(u"Fehlerhafte Emailadresse"_s);
        return false;
    }
    if (!quiet)
        meldungen().information(u"Keine Fehler bei der Vorprüfung der Emailadressen gefunden"_s);
    return true;
}

// Reads the dataset and not the widgets, so pending input must have been taken over through
// m_bindung beforehand. The stored text is reduced to plain text, and the attachments come from
// the list on screen.
newsletter::Inhalt TNewsletter::inhalt() const
{
    newsletter::Inhalt i;
    i.absenderName = m_newsletter->field(u"Absendername"_s).asString();
    i.absenderAdresse = m_newsletter->field(u"Absenderemail"_s).asString();
    i.kopieAdresse = m_newsletter->field(u"CCEmail"_s).asString();
    i.betreff = m_newsletter->field(u"Betreff"_s).asString();
    i.text = kalvero::schema::plainTextOfStored(m_newsletter->field(u"Newstext"_s).asString());
    i.anlagen = m_anlagen->pfade();
    // A null priority counts as 2, the same "normal" that prioritaetAnzeigen shows for it.
    i.prioritaet = m_newsletter->field(u"Prioritaet"_s).isNull()
        ? 2
        : static_cast<int>(m_newsletter->field(u"Prioritaet"_s).asInt());
    i.empfangsbestaetigung = m_newsletter->field(u"Empfangsbestaetigung"_s).asBool();
    return i;
}

// Runs the whole dispatch: input checks, account, recipients, sending, dispatch date and finally
// the optional mailing entries. Each failed check returns before anything is sent, and the message
// is shown on the page where the input can be corrected.
void TNewsletter::versendenClick()
{
    if (!m_newsletter->active() || m_newsletter->isEmpty())
        return;
    // Text typed into a field that still has the focus may not have reached the dataset yet; the
    // checks below and inhalt() would miss it.
    m_bindung->uebernehmen();
    if (m_newsletter->field(u"Betreff"_s).asString().trimmed().isEmpty()) {
        meldungen().information(u"Bitte tragen Sie vor Versand einen Betreff ein"_s);
        return;
    }
    if (!adressenPruefen(true))
        return;
    // The address check switched to the first page. After a fault the user stays there at the row;
    // otherwise the dispatch page returns with its progress bars.
    m_seiten->setCurrentWidget(m_versandseite);
    if (m_newsletter->field(u"CCEmail"_s).asString().trimmed().isEmpty()) {
        meldungen().information(u"Sie müssen eine CC-Email-Adresse eintragen"_s);
        return;
    }
    // Tries again when the last attempt failed, so that corrected settings work without reopening
    // the window.
    if (!m_konto)
        kontoLaden();
    if (!m_konto) {
        meldungen().error(m_kontofehler);
        return;
    }
    neuBerechnen();
    QList<newsletter::Adresse> adressen;
    // Read again after the count, as neuBerechnen only shows the figure and does not hand out the
    // list.
    if (!TDatensatzleiste::ausfuehren([&] { adressen = empfaenger(); }))
        return;

    newsletter::Umgebung umgebung;
    umgebung.kopienordner = m_umgebung.kopienordner;
    umgebung.arbeitsordner = mailarbeitsordner();
    umgebung.nachrichtBegonnen = [this](int nummer, int gesamt) {
        m_gesamt->setMaximum(gesamt);
        m_gesamt->setValue(nummer);
        m_gesamt->setVisible(true);
        m_nachricht->setVisible(true);
        // Lets the bars repaint while the dispatch occupies the main thread. Leaving out user
        // input keeps a second click on send or a close of the window from arriving in the middle
        // of the run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    umgebung.uebertragung = [this](qint64 erledigt, qint64 gesamt) {
        // A maximum of 0 would turn the bar into a busy indicator, so at least 1 is used; with a
        // total of 0 bytes the bar runs to 1 and stands at 0.
        m_nachricht->setMaximum(static_cast<int>(std::max<qint64>(1, gesamt)));
        m_nachricht->setValue(static_cast<int>(std::min(erledigt, gesamt)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    umgebung.nachrichtFertig
        = [this](int versendet) { m_anzahlVersendet->setText(QString::number(versendet)); };
    // Comes after the defaults are set, so the hook can replace any of them.
    if (m_umgebung.versandAnpassen)
        m_umgebung.versandAnpassen(umgebung);

    const newsletter::Ergebnis ergebnis
        = newsletter::versenden(inhalt(), adressen, *m_konto, umgebung, meldungen());
    m_gesamt->setVisible(false);
    m_nachricht->setVisible(false);
    // Without a connection the row keeps its previous Versanddatum and no mailing is offered.
    if (!ergebnis.verbunden)
        return;
    if (!TDatensatzleiste::ausfuehren([&] {
            if (m_newsletter->state() == DatasetState::Browse)
                m_newsletter->edit();
            // The start of the run is used here and again for the mailings, so newsletter row and
            // contact entries carry the same time.
            m_newsletter->setValue(u"Versanddatum"_s, ergebnis.start);
            m_newsletter->post();
        }))
        return;
    if (!meldungen().ask(newsletter::abschlussfrage(ergebnis, m_umgebung.kopienordner)))
        return;
    // Only the contacts in ergebnis.erreicht get an entry; others from the recipient list are left
    // out.
    QList<double> referenzen;
    for (const newsletter::Adresse &adresse : ergebnis.erreicht)
        referenzen << adresse.referenz;
    const QString bezeichnung = m_newsletter->field(u"Bezeichnung"_s).asString();
    // The 2 marks the entries as newsletters, the same kind that m_mailingliste was created for.
    if (TDatensatzleiste::ausfuehren(
            [&] { mailingsEintragen(*m_umgebung.db, referenzen, ergebnis.start, 2, bezeichnung); }))
        meldungen().information(u"Das Mailing wurde für diese Adressen eingetragen"_s);
}

// Replaces subject and text of the current newsletter with the template's. The row is left in edit
// mode and not posted, so the user can still cancel the change.
void TNewsletter::vorlageUebernehmen()
{
    if (m_vorlage->currentText().isEmpty() || !m_newsletter->active() || m_newsletter->isEmpty())
        return;
    TDatensatzleiste::ausfuehren([this] {
        // Searched again because reopening the template table may have moved its cursor away from
        // the chosen row. If the template is gone, the newsletter stays unchanged.
        if (!m_schnellbrief->locate(u"Beschreibung"_s, m_vorlage->currentText()))
            return;
        if (m_newsletter->state() == DatasetState::Browse)
            m_newsletter->edit();
        // The template's subject is stored as formatted text, while a mail subject is a single
        // plain one, so formatting and outer blanks are removed. The body below keeps its
        // formatting.
        m_newsletter->setValue(
            u"Betreff"_s, kalvero::schema::plainTextOfStored(m_schnellbrief->field(u"Betreff"_s).asString()).trimmed());
        m_newsletter->setValue(u"Newstext"_s, m_schnellbrief->field(u"Text"_s).asString());
    });
}

void TNewsletter::grussAnfuegen()
{
    // An empty greeting, as after a failed template choice, leaves the newsletter text untouched.
    if (m_vorlageGruss->document()->isEmpty())
        return;
    // Inserted with its formatting where the cursor stands; the clipboard is left alone.
    m_text->textCursor().insertFragment(QTextDocumentFragment(m_vorlageGruss->document()));
}

void TNewsletter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window, and must not reload anything. After a close the tables are inactive, so the next
    // show opens them afresh.
    if (!event->spontaneous() && !m_newsletter->active())
        oeffnen();
}

void TNewsletter::closeEvent(QCloseEvent *event)
{
    // An open row that could not be saved keeps the window open, because closing the table below
    // would lose the input.
    if (m_newsletter->active() && !offeneZeileSpeichern(*m_newsletter)) {
        event->ignore();
        return;
    }
    m_adressen->close();
    m_newsletter->close();
    m_schnellbrief->close();
    // The mailing list holds data of its own and is closed along with the tables here.
    m_mailingliste->schliessen();
    QWidget::closeEvent(event);
}
