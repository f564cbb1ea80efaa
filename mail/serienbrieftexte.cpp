/*
 * Builds the serial-letter window as three tab pages over two datasets: m_schnellbrief with the
 * text templates and m_empfaenger with the recipients. The constructor only wires widgets and
 * signals; a show started by the program runs oeffnen, which opens the templates and loads
 * recipients and layouts, and closeEvent saves an open row before it closes the templates.
 * Database work runs inside TDatensatzleiste::ausfuehren, and handlers that must stop after a
 * failure test its bool result. For printing, berichtVorbereiten joins the chosen layout name with
 * both datasets. Questions to the user go through replaceable function members, so the click
 * handlers do not depend on a particular dialog.
 */
#include "mail/serienbrieftexte.h"

#include "dbadmin/richtext.h"

#include "contacts/lists/listenfenster.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "core/common/auffrischbox.h"
#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/textvolleditor.h"
#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "correspondence/berichtsknoepfe.h"
#include "mail/mailingliste.h"
#include "mail/newsletterversand.h"
#include "mail/serienbriefregeln.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/values.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Gives nullopt for every outcome but ok, so a cancelled dialog differs from an empty text
// confirmed with ok. Callers that need a real name still have to test for blanks.
std::optional<QString> nameImDialog(
    QWidget *fenster, const QString &titel, const QString &anweisung, const QString &vorgabe)
{
    TEingabedialog dialog(TEingabedialog::Art::Text, fenster);
    dialog.setTitle(titel);
    dialog.setInstruction(anweisung);
    dialog.setInputText(vorgabe);
    if (dialog.execute() != TEingabedialog::ok)
        return std::nullopt;
    return dialog.inputText();
}

// Works like nameImDialog but offers a fixed choice; the chosen entry also comes back through
// inputText.
std::optional<QString> auswahlImDialog(
    QWidget *fenster, const QString &titel, const QString &anweisung, const QStringList &wahl)
{
    TEingabedialog dialog(TEingabedialog::Art::Auswahl, fenster);
    dialog.setTitle(titel);
    dialog.setInstruction(anweisung);
    dialog.setItems(wahl);
    if (dialog.execute() != TEingabedialog::ok)
        return std::nullopt;
    return dialog.inputText();
}

} // namespace

// Both page builders must run here: they create m_layout, m_adressen and m_vorlagen, which
// layoutsLaden, empfaengerLaden and the accessors later dereference without a null check. The
// datasets are configured but stay closed until the window is shown or a method needs them.
TSerienbrieftexte::TSerienbrieftexte(
    std::shared_ptr<kalvero::db::Connection> verbindung, std::function<Ordner()> ordner, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(verbindung)
    , m_ordner(std::move(ordner))
    , m_schnellbrief(std::make_unique<kalvero::db::TableDataset>(verbindung))
    , m_empfaenger(std::make_unique<kalvero::db::QueryDataset>(verbindung))
    , m_seiten(new QTabWidget)
    , m_mailingliste(new TMailingliste(1, verbindung))
{
    setObjectName(u"Serienbrieftexte"_s);
    setWindowTitle(u"Serienbrief"_s);
    m_schnellbrief->setObjectName(u"SchnellBrief"_s);
    m_schnellbrief->setTableName(u"SchnellBrief"_s);
    m_schnellbrief->setSort(u"Beschreibung"_s);
    m_empfaenger->setObjectName(u"memtable"_s);
    m_empfaenger->setSql(serienbrief::empfaengerabfrage());
    m_empfaenger->setColumnType(u"Titel"_s, kalvero::db::ColumnType::Text);
    m_empfaenger->setReadOnly(true);

    // The defaults capture this so that the dialogs get the window as their parent. They are plain
    // assignments, so a caller can replace them once the window is built.
    nameErfragen = [this](const QString &titel, const QString &anweisung, const QString &vorgabe) {
        return nameImDialog(this, titel, anweisung, vorgabe);
    };
    auswahlErfragen = [this](const QString &titel, const QString &anweisung, const QStringList &wahl) {
        return auswahlImDialog(this, titel, anweisung, wahl);
    };
    // The name has to go into the chooser first, because berichtVorbereiten reads the layout from
    // there and not from this argument. The designer starts only when the report context could be
    // set.
    layoutEntwerfen = [this](const QString &layout) {
        m_layout->setCurrentText(layout);
        if (GF && berichtVorbereiten())
            GF->BerichtsBearbeitung();
    };

    m_seiten->setObjectName(u"AdvPageControl1"_s);
    m_seiten->addTab(vorlagenseite(), u"Vorlage && Druck"_s);
    m_seiten->addTab(adressseite(), u"Adressen"_s);
    m_seiten->addTab(m_mailingliste, u"Liste der Mailings"_s);
    // Connected after the tabs were added, since QTabWidget already emits currentChanged when its
    // first page goes in. From then on the mailing log is loaded whenever its page comes to the
    // front.
    connect(m_seiten, &QTabWidget::currentChanged, this, [this](int seite) {
        if (m_seiten->widget(seite) == m_mailingliste)
            m_mailingliste->laden();
    });
    // Nothing here tests whether the window is visible, so a hand-over also reloads the recipients
    // of a hidden window. Passing this as context ends the connection with the window.
    connect(&serienbrief::empfaengermeldung(), &serienbrief::Empfaengermeldung::ersetzt, this,
        &TSerienbrieftexte::empfaengerLaden);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_seiten);
    resize(1180, 760);
    // Runs last, when the widgets of all pages exist.
    if (GF)
        GF->translation(this);
}

// Defined here because the header only forward-declares the dataset classes, and unique_ptr needs
// the complete types to delete them.
TSerienbrieftexte::~TSerienbrieftexte() = default;

// Builds the page and sets m_vorlagen, m_bindung, m_texte, m_schrift and m_layout on the way. The
// widgets are made without a parent and get one when the layouts and the splitter take them in.
QWidget *TSerienbrieftexte::vorlagenseite()
{
    auto *seite = new QWidget;
    // The bar has no insert button: a new template needs a name first, so both the extra action
    // and the list caption lead to neueVorlageClick.
    auto *leiste = new TDatensatzleiste(
        { Datensatzknopf::Loeschen, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen });
    leiste->setObjectName(u"leisteVorlagen"_s);
    leiste->setDataset(m_schnellbrief.get());
    leiste->hilfe(u"Seriendruck.htm"_s);
    QAction *neu = leiste->aktion(u"neue Textvorlage"_s);
    neu->setObjectName(u"actNeueVorlage"_s);
    neu->setToolTip(u"neue Serienbrieftextvorlage anlegen"_s);
    connect(neu, &QAction::triggered, this, &TSerienbrieftexte::neueVorlageClick);
    QAction *schliessen = leiste->addAction(u"Schließen"_s);
    schliessen->setToolTip(u"Fenster schließen"_s);
    connect(schliessen, &QAction::triggered, this, &QWidget::close);

    // The template list; a click on its caption makes a new template.
    auto *kopf = new QPushButton(u"Serienbriefvorlagen"_s);
    kopf->setObjectName(u"pnlVorlagenKopf"_s);
    kopf->setFlat(true);
    kopf->setToolTip(u"Klick: neue Textvorlage anlegen"_s);
    connect(kopf, &QPushButton::clicked, this, &TSerienbrieftexte::neueVorlageClick);
    m_vorlagen = new QTableView;
    m_vorlagen->setObjectName(u"wwDBGridVorlagen"_s);
    // Grid, button bar and Feldbindung share the one dataset, so they all work on its current row
    // and its edit state.
    gitterBinden(*m_vorlagen, *new kalvero::db::DatasetModel(m_schnellbrief.get(), this), false);
    gitterSpalten(*m_vorlagen, { u"Beschreibung"_s });
    m_vorlagen->horizontalHeader()->setStretchLastSection(true);
    auto *liste = new QWidget;
    auto *listenlayout = new QVBoxLayout(liste);
    listenlayout->setContentsMargins(0, 0, 0, 0);
    listenlayout->addWidget(kopf);
    listenlayout->addWidget(m_vorlagen, 1);

    // The three texts of the current template.
    m_bindung = new Feldbindung(m_schnellbrief.get(), this);
    auto *texte = new QWidget;
    auto *textlayout = new QGridLayout(texte);
    // Pairs of caption and field name. The field name drives the binding, the object name (Betreff
    // gives DBRichEditBetreff) and the row rules in the loop, so changing it here affects all
    // three.
    const QList<std::pair<QString, QString>> felder { { u"SerienbriefBetreff"_s, u"Betreff"_s },
        { u"Serienbrieftext "_s, u"Text"_s }, { u"SerienbriefGruss"_s, u"Gruss"_s } };
    int zeile = 0;
    textlayout->addWidget(
        new QLabel(u"(Alle Felder lassen sich mit Doppelklick bearbeiten.)"_s), zeile++, 0, 1, 2);
    for (const auto &[titel, feld] : felder) {
        auto *text = new QTextEdit;
        text->setObjectName(u"DBRichEdit"_s + feld);
        m_bindung->binde(text, feld);
        volleditorAnbinden(*text);
        m_texte << text;
        textlayout->addWidget(new QLabel(titel), zeile, 0, Qt::AlignTop);
        textlayout->addWidget(text, zeile, 1);
        textlayout->setRowStretch(zeile, feld == u"Text"_s ? 4 : 1);
        ++zeile;
        if (feld == u"Betreff"_s)
            textlayout->addWidget(
                new QLabel(u"Briefanrede (wird aus dem Kontakt automatisch hinzugefügt) "_s), zeile++, 1);
    }
    m_schrift = new QFontComboBox;
    m_schrift->setObjectName(u"cbSchriftart"_s);
    // QComboBox emits activated only for a choice by the user, so setting the font box from code
    // would not rewrite the texts.
    connect(m_schrift, &QFontComboBox::activated, this,
        [this] { schriftartFuerAlle(m_schrift->currentFont().family()); });
    auto *schriftzeile = new QHBoxLayout;
    schriftzeile->addWidget(new QLabel(u"Schriftart für alle Texte auswählen:"_s));
    schriftzeile->addWidget(m_schrift, 1);
    textlayout->addLayout(schriftzeile, zeile, 0, 1, 2);

    // The print panel.
    auto *druck = new QGroupBox(u"Druckvorlage wählen und Druck starten"_s);
    druck->setObjectName(u"pnlDruck"_s);
    auto *layoutbox = new Auffrischbox;
    // Refilling through this hook does not lose the user's choice, because layoutsLaden puts the
    // old name back if it is still in the list.
    layoutbox->vorDemOeffnen = [this] { layoutsLaden(); };
    m_layout = layoutbox;
    m_layout->setObjectName(u"cbDrucklayout"_s);
    m_layout->setMinimumContentsLength(24);
    auto *druckleiste = new QToolBar;
    druckleiste->setObjectName(u"leisteDruck"_s);
    druckleiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The buttons get a callback rather than a finished context, so layout, recipients and
    // template are taken as they are when it is called.
    const QList<QAction *> verben = berichtsknoepfeAnfuegen(*druckleiste,
        { Berichtsverb::Vorschau, Berichtsverb::Bearbeitung, Berichtsverb::Druck, Berichtsverb::Export },
        [this] { return berichtVorbereiten(); });
    // A text-only tool bar shows the action text, so the longer tooltip is copied there to serve
    // as the button label.
    for (QAction *verb : verben)
        verb->setText(verb->toolTip());
    QAction *druckhilfe = druckleiste->addAction(u"Hilfe"_s);
    druckhilfe->setToolTip(u"Hilfe zum Seriendruck"_s);
    connect(druckhilfe, &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"VorlageSeriendruck.htm"_s);
    });
    auto *neuesLayout = new QPushButton(u"neue Druckvorlage hinzufügen"_s);
    neuesLayout->setObjectName(u"btnNeuesLayout"_s);
    connect(neuesLayout, &QPushButton::clicked, this, &TSerienbrieftexte::neuesLayoutClick);
    auto *mailings = new QPushButton(u"Versand in Mailings eintragen"_s);
    mailings->setObjectName(u"btnMailings"_s);
    connect(mailings, &QPushButton::clicked, this, &TSerienbrieftexte::mailingsEintragenClick);
    auto *drucklayout = new QGridLayout(druck);
    drucklayout->addWidget(m_layout, 0, 0);
    drucklayout->addWidget(druckleiste, 0, 1, 1, 3);
    drucklayout->addWidget(neuesLayout, 1, 0);
    drucklayout->addWidget(mailings, 1, 1);
    drucklayout->setColumnStretch(3, 1);

    auto *teiler = new QSplitter;
    teiler->addWidget(liste);
    teiler->addWidget(texte);
    // Only the text side has a stretch factor, so a wider window gives its extra width to the
    // editors while the template list keeps its size.
    teiler->setStretchFactor(1, 3);
    teiler->setSizes({ 280, 840 });
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(leiste);
    layout->addWidget(teiler, 1);
    layout->addWidget(druck);
    return seite;
}

// A pure view of m_empfaenger, which the constructor set read-only. The rows arrive later through
// empfaengerLaden.
QWidget *TSerienbrieftexte::adressseite()
{
    auto *seite = new QWidget;
    m_adressen = new QTableView;
    m_adressen->setObjectName(u"wwDBGridAdressen"_s);
    gitterBinden(*m_adressen, *new kalvero::db::DatasetModel(m_empfaenger.get(), this), false);
    gitterSpalten(*m_adressen, serienbrief::alleFelder());
    auto *layout = new QVBoxLayout(seite);
    layout->addWidget(new QLabel(u"Die Empfänger übergeben die Listen (Kontaktliste, Geburtstagsliste, "
                                 u"Akquisition, Analyse Geschäfte) mit ihrem Befehl „Serienbrief“."_s));
    layout->addWidget(m_adressen, 1);
    return seite;
}

// This and the following accessors return references to objects the window owns; they are valid
// from the end of the constructor until the window is destroyed.
QTabWidget &TSerienbrieftexte::seiten() const
{
    return *m_seiten;
}

kalvero::db::TableDataset &TSerienbrieftexte::schnellbrief() const
{
    return *m_schnellbrief;
}

kalvero::db::QueryDataset &TSerienbrieftexte::memtable() const
{
    return *m_empfaenger;
}

QTableView &TSerienbrieftexte::vorlagengitter() const
{
    return *m_vorlagen;
}

QTableView &TSerienbrieftexte::adressgitter() const
{
    return *m_adressen;
}

QComboBox &TSerienbrieftexte::layoutwahl() const
{
    return *m_layout;
}

TMailingliste &TSerienbrieftexte::mailingliste() const
{
    return *m_mailingliste;
}

// Runs at each show started by the program. If verbindungNachziehen fails, nothing further is
// loaded; otherwise the mailing log gets the same connection as the two datasets.
void TSerienbrieftexte::oeffnen()
{
    if (!verbindungNachziehen(m_verbindung, { m_schnellbrief.get(), m_empfaenger.get() }))
        return;
    m_mailingliste->setVerbindung(m_verbindung);
    TDatensatzleiste::ausfuehren([this] {
        // The recipient table is ensured before anything reads it. The templates are opened only
        // if closed, so a dataset that is already open keeps its current row.
        serienbrief::empfaengertabelleSicherstellen(*m_verbindung);
        if (!m_schnellbrief->active())
            m_schnellbrief->open();
    });
    empfaengerLaden();
    layoutsLaden();
}

// Called by oeffnen and by the hand-over signal. Since the signal can come before the first show,
// it tests the connection and ensures the table itself.
void TSerienbrieftexte::empfaengerLaden()
{
    if (!m_verbindung)
        return;
    TDatensatzleiste::ausfuehren([this] {
        serienbrief::empfaengertabelleSicherstellen(*m_verbindung);
        // The query is closed and opened again so that it runs anew with the workstation
        // parameter; the parameter has to be set before open.
        m_empfaenger->close();
        m_empfaenger->setParam(u"platz"_s, serienbrief::arbeitsplatz());
        m_empfaenger->open();
    });
    wwgridautosize(*m_adressen);
}

// Reads the names into a local list first, so a failed query leaves the chooser as it was.
void TSerienbrieftexte::layoutsLaden()
{
    if (!m_verbindung)
        return;
    // Remembered before clear, which also empties the current text. If the old name is gone, the
    // first entry becomes current, because QComboBox selects the first item added to an empty box.
    const QString gewaehlt = m_layout->currentText();
    QStringList namen;
    if (!TDatensatzleiste::ausfuehren([&] { namen = serienbrief::layoutauswahl(*m_verbindung); }))
        return;
    m_layout->clear();
    m_layout->addItems(namen);
    if (namen.contains(gewaehlt))
        m_layout->setCurrentText(gewaehlt);
}

// With no layout chosen it returns false before the report context is touched. Otherwise the
// answer is that of berichtskontextSetzen, which gets the recipients first and the template
// second.
bool TSerienbrieftexte::berichtVorbereiten()
{
    if (m_layout->currentText().isEmpty())
        return false;
    return berichtskontextSetzen(m_layout->currentText(), m_empfaenger.get(), m_schnellbrief.get());
}

// Page 0 is the template page because the constructor adds it first; keep that order. The dataset
// is opened on demand, as a call may come before the window was ever shown.
void TSerienbrieftexte::vorlageZeigen(const QString &beschreibung)
{
    m_seiten->setCurrentIndex(0);
    TDatensatzleiste::ausfuehren([&] {
        if (!m_schnellbrief->active())
            m_schnellbrief->open();
        m_schnellbrief->locate(u"Beschreibung"_s, beschreibung);
    });
}

// Cancelling, a blank name or a lacking connection ends the action silently, before anything is
// written.
void TSerienbrieftexte::neueVorlageClick()
{
    const std::optional<QString> name = nameErfragen(u"Neue Serienbrieftextvorlage anlegen"_s,
        u"Bitte geben Sie den Namen für die neue Textvorlage ein:"_s, u"Vorlagenname eingeben"_s);
    if (!name || name->trimmed().isEmpty() || !m_verbindung)
        return;
    QString fehler;
    const bool gelungen = TDatensatzleiste::ausfuehren([&] {
        if (!m_schnellbrief->active())
            m_schnellbrief->open();
        // A row still being edited is posted before requery reads the rows again. If the post
        // fails, the new template is not created either.
        if (m_schnellbrief->state() != kalvero::db::DatasetState::Browse)
            m_schnellbrief->post();
        // The new row is written through the connection and not through the dataset, hence the
        // requery. The search uses the trimmed name: an entry of " Ostern " looks for "Ostern".
        fehler = serienbrief::neueTextvorlage(*m_verbindung, *name);
        if (fehler.isEmpty()) {
            m_schnellbrief->requery();
            m_schnellbrief->locate(u"Beschreibung"_s, name->trimmed());
        }
    });
    // Two outcomes are kept apart: gelungen is false when the database work failed, while a text
    // in fehler is a refusal by the rules. Only the refusal is reported here.
    if (gelungen && !fehler.isEmpty())
        meldungen().information(fehler);
}

// Asks for the name, then for the layout to copy from. The offered layouts are read between the
// two questions, so a failed read ends the action before the second dialog.
void TSerienbrieftexte::neuesLayoutClick()
{
    const std::optional<QString> name = nameErfragen(
        u"Neues Drucklayout anlegen"_s, u"Bitte geben Sie den Namen für das neue Drucklayout ein:"_s, {});
    if (!name || name->trimmed().isEmpty() || !m_verbindung)
        return;
    QStringList wahl;
    if (!TDatensatzleiste::ausfuehren([&] { wahl = serienbrief::layoutauswahl(*m_verbindung); }))
        return;
    const std::optional<QString> vorlage = auswahlErfragen(u"Neues Drucklayout anlegen"_s,
        u"Wählen Sie das Berichtslayout, das Sie als Vorlage für Ihren neuen Bericht verwenden möchten"_s,
        wahl);
    if (!vorlage)
        return;
    QString fehler;
    if (!TDatensatzleiste::ausfuehren([&] {
            fehler = serienbrief::neuesDrucklayout(
                *m_verbindung, *name, *vorlage, { m_ordner().zentraleberichte, m_ordner().programmordner });
        }))
        return;
    if (!fehler.isEmpty()) {
        meldungen().information(fehler);
        return;
    }
    // The order matters: the refill brings the new name into the chooser, then it is selected,
    // then designed. The selection is made here as well because layoutEntwerfen can be replaced by
    // a function that does not touch the chooser.
    layoutsLaden();
    m_layout->setCurrentText(name->trimmed());
    layoutEntwerfen(name->trimmed());
}

void TSerienbrieftexte::mailingsEintragenClick()
{
    // Taken before the question, so the time the user needs to answer does not shift the entry.
    const QDateTime jetzt = kalvero::Clock::now();
    if (!meldungen().ask(
            u"Wollen Sie jetzt den Versand des Serienbriefs in die Mailingliste eintragen lassen?"_s))
        return;
    // Without an open template row the name stays empty, and the mailing is entered all the same.
    const QString bezeichnung = m_schnellbrief->active() && !m_schnellbrief->isEmpty()
        ? m_schnellbrief->field(u"Beschreibung"_s).asString()
        : QString();
    const bool gelungen = TDatensatzleiste::ausfuehren([&] {
        QList<double> referenzen;
        m_empfaenger->forEachRow({ &m_empfaenger->field(u"Referenz"_s) }, [&](const QVariantList &werte) {
            bool zahl = false;
            const double referenz = werte.value(0).toString().trimmed().toDouble(&zahl);
            if (zahl)
                referenzen << referenz;
        });
        mailingsEintragen(*m_verbindung, referenzen, jetzt, 1, bezeichnung);
    });
    if (gelungen)
        meldungen().information(u"Das Mailing wurde für diese Adressen eingetragen"_s);
}

// Rebuilds the three texts as HTML in the new font, going through plain text, so formatting within
// a text such as bold words is not kept. The row is not posted here; it stays in edit until it is
// applied, cancelled or saved by closeEvent.
void TSerienbrieftexte::schriftartFuerAlle(const QString &schrift)
{
    if (!m_schnellbrief->active() || m_schnellbrief->isEmpty())
        return;
    TDatensatzleiste::ausfuehren([&] {
        // A row already in edit or insert state goes on as it is; only a row at rest has to be
        // switched to edit before setValue.
        if (m_schnellbrief->state() == kalvero::db::DatasetState::Browse)
            m_schnellbrief->edit();
        for (const QString &feld : { u"Betreff"_s, u"Text"_s, u"Gruss"_s }) {
            // Every stored form (HTML, RTF of older versions, plain lines) keeps its lines.
            QTextDocument neu;
            // toHtml writes the document's default font into the body style, so the font is stored
            // with the text.
            neu.setDefaultFont(QFont(schrift));
            neu.setPlainText(kalvero::schema::plainTextOfStored(m_schnellbrief->field(feld).asString()));
            m_schnellbrief->field(feld).setValue(neu.toHtml());
        }
    });
    // This changes only the editor widgets and not the stored values, which were set above.
    for (QTextEdit *text : m_texte)
        text->setFont(QFont(schrift));
}

// Spontaneous show events come from the window system, for example on restoring a minimized
// window. They are skipped so that they do not reload the data.
void TSerienbrieftexte::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        oeffnen();
}

void TSerienbrieftexte::closeEvent(QCloseEvent *event)
{
    // A template being edited is saved; one that cannot be saved keeps the window open.
    if (m_schnellbrief->active() && !offeneZeileSpeichern(*m_schnellbrief)) {
        event->ignore();
        return;
    }
    // Reached only when no unsaved row is left. The recipients stay open here; the next show
    // reloads them through oeffnen, which also reopens the templates.
    m_schnellbrief->close();
    m_mailingliste->schliessen();
    QWidget::closeEvent(event);
}
