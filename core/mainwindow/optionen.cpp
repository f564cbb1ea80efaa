/*
 * Runs the options dialog over the settings row, the row of invoice and reminder texts, two status
 * grids and a few switches kept in the settings ini. The constructor needs no database; the first
 * show with DM2 present creates the bindings, and each show opens the tables, fills the choice
 * lists and then displays the values. Country, pictures and mail font are not bound by field and
 * have their own methods. The close button, reject and closeEvent all pass through schliessen,
 * which writes everything back and may refuse to let the dialog go.
 */
#include "core/mainwindow/optionen.h"

#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/common/textvolleditor.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/dashboard.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/hauptaktionen.h"
#include "core/organisation/datensatzleiste.h"
#include "core/security/benutzerverwaltung.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "ui_optionen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <QVBoxLayout>

// Null until a dialog is assigned; the constructor does not register itself here, so users of the
// pointer have to check it.
TOptionen *Optionen = nullptr;

namespace {

// The fields of the settings row shown here, each in the control of its name.
const QStringList &optionenSysdatFelder()
{
    // Each entry serves as object name of the control and as field name at once. A control renamed
    // in the form alone is no longer found, and optionenBinden then leaves the field unbound
    // without a message.
    static const QStringList felder { QStringLiteral("FBNachname"), QStringLiteral("FBVorname"),
        QStringLiteral("FBStrasse"), QStringLiteral("FBPLZ"), QStringLiteral("FBOrt"),
        QStringLiteral("FBTelefonprivat"), QStringLiteral("FBTelefongesch"), QStringLiteral("FBMobiltelefon"),
        QStringLiteral("FBTelefax"), QStringLiteral("FBEmail"), QStringLiteral("FBInternet"),
        QStringLiteral("FBLand"), QStringLiteral("PruduktschluesselInstitut"), QStringLiteral("FBZ1"),
        QStringLiteral("FBZ2"), QStringLiteral("FBZ3"), QStringLiteral("FBStundensatz"),
        QStringLiteral("FBVermittlernummer0"), QStringLiteral("FBVermittlernummer1"),
        QStringLiteral("FBVermittlernummer2"), QStringLiteral("FBFilialenummer"),
        QStringLiteral("Provisionsanteil"), QStringLiteral("ProvisionsanteilNeugeschaeft"),
        QStringLiteral("MSN01"), QStringLiteral("MSN02"), QStringLiteral("MSN03"), QStringLiteral("MSN04"),
        QStringLiteral("MSN05"), QStringLiteral("MSN01Text"), QStringLiteral("MSN02Text"),
        QStringLiteral("MSN03Text"), QStringLiteral("MSN04Text"), QStringLiteral("MSN05Text"),
        QStringLiteral("MSN01Rep"), QStringLiteral("MSN02Rep"), QStringLiteral("MSN03Rep"),
        QStringLiteral("MSN04Rep"), QStringLiteral("MSN05Rep"), QStringLiteral("AnzeigeGeburtstage"),
        QStringLiteral("AnzeigeWiedervorlagen"), QStringLiteral("AktivitaetenKalender"),
        QStringLiteral("MailPerOstrel"), QStringLiteral("PersonalnummerMailversand"),
        QStringLiteral("Unternehmensadresse"), QStringLiteral("kopflinksoben"), QStringLiteral("Kopfrechts"),
        QStringLiteral("Absenderzeile"), QStringLiteral("fusslinks"), QStringLiteral("fussmitte"),
        QStringLiteral("fussrechts"), QStringLiteral("MWSTSatz01"), QStringLiteral("MWSTSatz02") };
    return felder;
}

// The fields of the text row: control name and field (one field name has an ß).
const QList<std::pair<QString, QString>> &optionenTextfelder()
{
    static const QList<std::pair<QString, QString>> felder {
        { QStringLiteral("RechnungKopf"), QStringLiteral("RechnungKopf") },
        { QStringLiteral("Rechnungschluss"), QStringLiteral("Rechnungschluss") },
        { QStringLiteral("Rechnunggruss"), QStringLiteral("Rechnunggruss") },
        { QStringLiteral("Mahnung1Text1"), QStringLiteral("Mahnung1Text1") },
        { QStringLiteral("Mahnung1Text2"), QStringLiteral("Mahnung1Text2") },
        { QStringLiteral("Mahnung1Text3"), QStringLiteral("Mahnung1Text3") },
        { QStringLiteral("Mahnung1Gruss"), QStringLiteral("Mahnung1Gruß") },
        { QStringLiteral("Mahnung2Text1"), QStringLiteral("Mahnung2Text1") },
        { QStringLiteral("Mahnung2Text2"), QStringLiteral("Mahnung2Text2") },
        { QStringLiteral("Mahnung2Text3"), QStringLiteral("Mahnung2Text3") },
        { QStringLiteral("Mahnung2Gruss"), QStringLiteral("Mahnung2Gruss") },
        { QStringLiteral("Mahnung3Text1"), QStringLiteral("Mahnung3Text1") },
        { QStringLiteral("Mahnung3Text2"), QStringLiteral("Mahnung3Text2") },
        { QStringLiteral("Mahnung3Text3"), QStringLiteral("Mahnung3Text3") },
        { QStringLiteral("Mahnung3Gruss"), QStringLiteral("Mahnung3Gruss") },
    };
    return felder;
}

// Picks the binding by the control's actual class. If no control has the name, or it is of another
// kind, every cast gives null and nothing is bound.
void optionenBinden(Feldbindung &bindung, QWidget &fenster, const QString &steuerelement, const QString &feld)
{
    QWidget *w = fenster.findChild<QWidget *>(steuerelement);
    if (auto *zeile = qobject_cast<QLineEdit *>(w))
        bindung.binde(zeile, feld);
    else if (auto *haken = qobject_cast<QCheckBox *>(w))
        bindung.binde(haken, feld);
    else if (auto *auswahl = qobject_cast<QComboBox *>(w))
        bindung.binde(auswahl, feld);
    else if (auto *text = qobject_cast<QTextEdit *>(w))
        bindung.binde(text, feld);
}

// The guard for code that reads or writes the settings row: DM2 may be missing, or its table
// closed.
bool optionenVerbunden()
{
    return DM2 && DM2->tablesysdat->active();
}

// The buttons of the navigators beside the two status grids.
const QList<Datensatzknopf> &optionenNavigator()
{
    static const QList<Datensatzknopf> knoepfe { Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter, Datensatzknopf::Einfuegen,
        Datensatzknopf::Loeschen, Datensatzknopf::Bearbeiten, Datensatzknopf::Uebernehmen,
        Datensatzknopf::Abbrechen, Datensatzknopf::Aktualisieren };
    return knoepfe;
}

// The columns the staff choice drops down, with their widths in characters.
const QList<std::pair<QString, int>> &optionenPersonalspalten()
{
    // The order here is also the order in the drop-down list, as personalFuellen moves each column
    // to its place in this list.
    static const QList<std::pair<QString, int>> spalten { { QStringLiteral("Personalnummer"), 10 },
        { QStringLiteral("Schreibzeichen"), 5 }, { QStringLiteral("Nachname"), 20 },
        { QStringLiteral("Vorname"), 20 } };
    return spalten;
}

} // namespace

TOptionen::TOptionen(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TOptionen>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("Optionen"));
    // These members only point at controls of the form, which the dialog owns as their parent;
    // they must not be deleted separately.
    edtproxyserver = m_ui->edtproxyserver;
    edtproxyuser = m_ui->edtproxyuser;
    edtproxypassword = m_ui->edtproxypassword;
    checksmiley = m_ui->checksmiley;
    checkhinweisfenster = m_ui->checkhinweisfenster;
    checkstarteostrelcallmonitor = m_ui->checkstarteostrelcallmonitor;
    checksmiley->setChecked(true);
    m_ui->FBNachname->setStyleSheet(QStringLiteral("QLineEdit { color: red; }"));

    benutzerverwaltungKnoepfeVerbinden(*m_ui->btnBenutzerverwaltungAn, *m_ui->btnBenutzerverwaltungAus,
        *m_ui->btnVoreinstellungen, *m_ui->btnBenutzerrechte, *this);
    // Form1 is looked up at the click and not here, so the dialog can be built before the main
    // window exists. The action name is captured by value because the parameter is gone by then.
    const auto aktionKnopf = [this](QPushButton *knopf, const QString &aktion) {
        connect(knopf, &QPushButton::clicked, this, [aktion] {
            if (Form1)
                Form1->ActionManager1().ausfuehren(aktion);
        });
    };
    aktionKnopf(m_ui->btnFilialen, QStringLiteral("ActFilialen"));
    aktionKnopf(m_ui->btnMitarbeiter, QStringLiteral("ActMitarbeiter"));
    aktionKnopf(m_ui->btnMitarbeiterMail, QStringLiteral("ActMitarbeiter"));

    connect(m_ui->btnSchliessen, &QPushButton::clicked, this, [this] {
        if (schliessen())
            QDialog::accept();
    });
    connect(m_ui->btnHilfe, &QPushButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(QStringLiteral("programmoptionen.htm"));
    });
    connect(m_ui->grafikLaden, &QPushButton::clicked, this, [this] { bildLaden(QStringLiteral("grafik")); });
    connect(m_ui->grafikLoeschen, &QPushButton::clicked, this,
        [this] { bildLoeschen(QStringLiteral("grafik")); });
    connect(m_ui->grafikunterschriftLaden, &QPushButton::clicked, this,
        [this] { bildLaden(QStringLiteral("grafikunterschrift")); });
    connect(m_ui->grafikunterschriftLoeschen, &QPushButton::clicked, this,
        [this] { bildLoeschen(QStringLiteral("grafikunterschrift")); });
    connect(m_ui->LabelEmailfont, &QPushButton::clicked, this, [this] { emailschriftWaehlen(); });
    // activated is sent for a choice by the user only. Setting the index in laenderFuellen
    // therefore does not write to the settings row.
    connect(
        m_ui->FBLKuerzel, qOverload<int>(&QComboBox::activated), this, [this](int i) { landGewaehlt(i); });
    // The formatted fields open their full editor on a double-click.
    for (QTextEdit *text : findChildren<QTextEdit *>())
        volleditorAnbinden(*text);
    // The navigators have neither a place nor data yet; statusgitterBinden gives them both.
    m_karriereLeiste = new TDatensatzleiste(optionenNavigator(), this);
    m_expertenLeiste = new TDatensatzleiste(optionenNavigator(), this);
    // A table as the popup lets the staff choice show several columns. personalFuellen casts the
    // view to QTableView without a check, so the two places have to change together.
    auto *personalliste = new QTableView(m_ui->PersonalnummerMailversand);
    personalliste->setSelectionBehavior(QAbstractItemView::SelectRows);
    personalliste->verticalHeader()->hide();
    m_ui->PersonalnummerMailversand->setView(personalliste);

    if (GF)
        GF->translation(this);
}

// Defined here because deleting the form object needs the complete type Ui::TOptionen, which
// ui_optionen.h supplies.
TOptionen::~TOptionen() = default;

// Does its work once: m_sysdat marks it as done, and without DM2 the next show tries again.
// m_texte and the staff query are created in the same pass, so code that finds m_sysdat set may
// use m_texte too.
void TOptionen::bindungenAnlegen()
{
    if (m_sysdat || !DM2)
        return;
    m_sysdat = new Feldbindung(DM2->tablesysdat, this);
    for (const QString &feld : optionenSysdatFelder())
        optionenBinden(*m_sysdat, *this, feld, feld);
    // The three choices of the DB group all edit the one field BereichDB.
    for (const QString &auswahl : { QStringLiteral("BereichDBKarriere"), QStringLiteral("BereichDBBereich"),
             QStringLiteral("BereichDBExperten") })
        optionenBinden(*m_sysdat, *this, auswahl, QStringLiteral("BereichDB"));
    m_texte = new Feldbindung(DM2->tablemahnungstexte, this);
    for (const auto &[steuerelement, feld] : optionenTextfelder())
        optionenBinden(*m_texte, *this, steuerelement, feld);
    statusgitterBinden(*m_ui->gridKarriereStatus, *m_karriereLeiste, DM2->queryDBKarriereStatus);
    statusgitterBinden(*m_ui->gridExpertenStatus, *m_expertenLeiste, DM2->queryDBExpertenStatus);
    m_querypersonal = std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1);
    // Both texts select the same staff, once comparing the flag with 0 and once using it as a
    // truth value; a change to the selection has to go into both.
    m_querypersonal->setSql(QStringLiteral("SELECT * FROM personal WHERE beiemailempfangmiteinbeziehen <> 0"),
        QStringLiteral("SELECT * FROM personal WHERE beiemailempfangmiteinbeziehen"));
    m_querypersonal->setSort(QStringLiteral("Personalnummer"));
    // The pictures are not among the bound fields, so a change of the current record has to redraw
    // them separately.
    connect(DM2->tablesysdat, &kalvero::db::Dataset::currentChanged, this, [this] { bilderZeigen(); });
}

// The grid and its navigator stand together where the form placed the grid.
void TOptionen::statusgitterBinden(QTableView &gitter, TDatensatzleiste &leiste, kalvero::db::Dataset *daten)
{
    auto *feld = new QWidget(gitter.parentWidget());
    // The new widget takes over the grid's cell in the layout. replaceWidget hands back the old
    // layout item, which the caller has to delete; the grid itself lives on and moves into the
    // stack below.
    if (QLayout *layout = gitter.parentWidget()->layout())
        delete layout->replaceWidget(&gitter, feld);
    auto *stapel = new QVBoxLayout(feld);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->addWidget(&leiste);
    stapel->addWidget(&gitter);
    gitterBinden(gitter, *new kalvero::db::DatasetModel(daten, this), true);
    leiste.setDataset(daten);
}

// The staff list is read each time the dialog shows: staff may have been added meanwhile.
void TOptionen::personalFuellen()
{
    if (!m_querypersonal || !DM2)
        return;
    TDatensatzleiste::ausfuehren([this] {
        QComboBox &auswahl = *m_ui->PersonalnummerMailversand;
        // DM2 may hold another connection than at the last show, so the query is switched over
        // before it is read again.
        if (m_querypersonal->connection() != DM2->ADOConnection1)
            m_querypersonal->setConnection(DM2->ADOConnection1);
        if (m_querypersonal->active())
            m_querypersonal->requery();
        else
            m_querypersonal->open();
        // True on the first run only, while the combo box still has its default model. It comes
        // after the query is open, because the columns are looked up by name; later runs keep the
        // model and its column layout.
        if (!qobject_cast<kalvero::db::DatasetModel *>(auswahl.model())) {
            auto *model = new kalvero::db::DatasetModel(m_querypersonal.get(), &auswahl);
            auswahl.setModel(model);
            auswahl.setModelColumn(model->columnOf(QStringLiteral("Personalnummer")));
            auto *liste = static_cast<QTableView *>(auswahl.view());
            const int zeichen = liste->fontMetrics().horizontalAdvance(u'0');
            // The query selects all columns of the table, so all are hidden first and just the
            // listed ones are shown again.
            for (int spalte = 0; spalte < model->columnCount(); ++spalte)
                liste->setColumnHidden(spalte, true);
            int breite = 0;
            for (int platz = 0; platz < optionenPersonalspalten().size(); ++platz) {
                const auto &[feld, weite] = optionenPersonalspalten().at(platz);
                const int spalte = model->columnOf(feld);
                liste->setColumnHidden(spalte, false);
                liste->setColumnWidth(spalte, weite * zeichen);
                // moveSection expects visual positions, which differ from the model's column
                // numbers once something has moved, hence visualIndex. As the target places rise
                // from 0, a later move leaves the columns already placed where they are.
                liste->horizontalHeader()->moveSection(liste->horizontalHeader()->visualIndex(spalte), platz);
                breite += weite * zeichen;
            }
            // The widths add up to 10 + 5 + 20 + 20 = 55 characters, and 4 more are kept as a
            // margin, so the popup is at least 59 digits wide.
            liste->setMinimumWidth(breite + zeichen * 4);
        }
    });
}

// The order matters: the bindings have to exist and the tables have to be open before anything is
// displayed, and the staff list is filled before anzeigen, so the bound choice has its entries
// when its value is set. Without an open settings table the switches and the font are still shown,
// and the pictures stay blank.
void TOptionen::showEvent(QShowEvent *ereignis)
{
    bindungenAnlegen();
    const bool verbunden = optionenVerbunden();
    Optionenschalter schalter;
    optionenSchalterLesen(pw(), schalter);
    checkhinweisfenster->setChecked(schalter.hinweisfenster);
    checkstarteostrelcallmonitor->setChecked(schalter.callmonitor);
    emailschriftZeigen();
    if (verbunden) {
        TDatensatzleiste::ausfuehren([] {
            oeffnenFallsNoetig(*DM2->tablemahnungstexte);
            oeffnenFallsNoetig(*DM2->queryDBKarriereStatus);
            oeffnenFallsNoetig(*DM2->queryDBExpertenStatus);
        });
        laenderFuellen();
        personalFuellen();
        if (m_sysdat) {
            m_sysdat->anzeigen();
            m_texte->anzeigen();
        }
    }
    bilderZeigen();
    QDialog::showEvent(ereignis);
}

// Fills the choice with the country codes and keeps each country's name as item data, which
// landGewaehlt writes to the row later. FBLKuerzel is not a bound field, so the current code is
// selected by hand at the end; a code not in the list gives index -1 and an empty choice.
void TOptionen::laenderFuellen()
{
    TDatensatzleiste::ausfuehren([this] {
        kalvero::db::Dataset &laender = *DM2->tablelaender;
        if (!laender.active())
            laender.open();
        QComboBox &auswahl = *m_ui->FBLKuerzel;
        auswahl.clear();
        // The walk moves the cursor of a table that belongs to DM2, so the position is kept and
        // restored before the controls are enabled again.
        const QVariant zurueck = laender.bookmark();
        laender.disableControls();
        for (laender.first(); !laender.eof(); laender.next())
            auswahl.addItem(laender.value(QStringLiteral("Laenderkuerzel")).toString(),
                laender.value(QStringLiteral("Land")));
        if (!zurueck.isNull())
            laender.gotoBookmark(zurueck);
        laender.enableControls();
        auswahl.setCurrentIndex(
            auswahl.findText(DM2->tablesysdat->value(QStringLiteral("FBLKuerzel")).toString()));
    });
}

void TOptionen::landGewaehlt(int index)
{
    if (!optionenVerbunden() || index < 0)
        return;
    const QString kuerzel = m_ui->FBLKuerzel->itemText(index);
    // Choosing the same code again must not put the row into edit mode.
    if (kuerzel == DM2->tablesysdat->value(QStringLiteral("FBLKuerzel")).toString())
        return;
    TDatensatzleiste::ausfuehren([&] {
        kalvero::db::Dataset &sysdat = *DM2->tablesysdat;
        // Only a row at rest is switched to editing; one already being edited or inserted takes
        // the values directly.
        if (sysdat.state() == kalvero::db::DatasetState::Browse)
            sysdat.edit();
        sysdat.setValue(QStringLiteral("FBLKuerzel"), kuerzel);
        sysdat.setValue(QStringLiteral("FBLand"), m_ui->FBLKuerzel->itemData(index));
    });
    // FBLand was changed in the row and not in its control, so the bound controls are filled
    // again.
    m_sysdat->anzeigen();
}

// The name in feld is both the database field and the label that shows the picture. Cancelling the
// file dialog gives an empty name and changes nothing; otherwise the label is redrawn from what
// the field then holds.
void TOptionen::bildLaden(const QString &feld)
{
    if (!optionenVerbunden())
        return;
    const QString datei = QFileDialog::getOpenFileName(this, QString(), QString(),
        QStringLiteral(
            "Alle (*.gif *.jpg *.jpeg *.bmp *.ico *.png);;GIF Image (*.gif);;JPEG-Grafikdatei (*.jpg);;"
            "JPEG-Grafikdatei (*.jpeg);;Bitmaps (*.bmp);;Symbole (*.ico);;PNG-Grafik (*.png)"));
    if (datei.isEmpty())
        return;
    TDatensatzleiste::ausfuehren(
        [&] { optionenBildSetzen(*DM2->tablesysdat, feld, optionenBildLesen(datei)); });
    bilderZeigen();
}

void TOptionen::bildLoeschen(const QString &feld)
{
    if (!optionenVerbunden())
        return;
    // Empty data clears the field, and the redraw then finds no picture and empties the label.
    TDatensatzleiste::ausfuehren([&] { optionenBildSetzen(*DM2->tablesysdat, feld, {}); });
    bilderZeigen();
}

void TOptionen::bilderZeigen()
{
    const bool verbunden = optionenVerbunden();
    for (QLabel *bild : { m_ui->grafik, m_ui->grafikunterschrift }) {
        QPixmap pixmap;
        // Empty or unreadable data leaves the pixmap null, which clears the label below instead of
        // being scaled.
        if (verbunden)
            pixmap.loadFromData(DM2->tablesysdat->value(bild->objectName()).toByteArray());
        // Scales to the minimum size and not to the current one, which could follow the picture
        // itself. A picture of 400 x 200 in a minimum of 100 x 100 becomes 100 x 50.
        bild->setPixmap(pixmap.isNull()
                ? QPixmap()
                : pixmap.scaled(bild->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void TOptionen::emailschriftZeigen()
{
    if (!GF)
        return;
    const Einstellungsini &ini = GF->einstellungsini();
    QFont schrift(ini.lesen(einstellung::emailfontName()));
    schrift.setPointSize(ini.lesen(einstellung::emailfontSize()));
    m_ui->LabelEmailfont->setFont(schrift);
    const int farbe = ini.lesen(einstellung::emailfontFarbe());
    QPalette palette = m_ui->LabelEmailfont->palette();
    // The stored number has red in its lowest byte, where QRgb has blue, so qBlue and qRed are
    // swapped: 255 gives QColor(255, 0, 0), a pure red. The special value fensterTextfarbe stands
    // for the text colour of the application's palette.
    palette.setColor(QPalette::ButtonText,
        farbe == einstellung::fensterTextfarbe ? QApplication::palette().color(QPalette::WindowText)
                                               : QColor(qBlue(farbe), qGreen(farbe), qRed(farbe)));
    m_ui->LabelEmailfont->setPalette(palette);
}

void TOptionen::emailschriftWaehlen()
{
    bool ok = false;
    const QFont schrift = QFontDialog::getFont(&ok, m_ui->LabelEmailfont->font(), this);
    if (!ok || !GF)
        return;
    m_ui->LabelEmailfont->setFont(schrift);
    TDatensatzleiste::ausfuehren([&] {
        Einstellungsini &ini = GF->einstellungsini();
        // Family and point size are written here; the colour that emailschriftZeigen reads as well
        // is not part of this dialog and keeps its stored value.
        ini.schreiben(einstellung::emailfontName(), schrift.family());
        ini.schreiben(einstellung::emailfontSize(), schrift.pointSize());
    });
}

// Saves everything and tells whether the dialog may close. The bound controls hand their contents
// to the datasets first, since optionenZeilenSpeichern works on the rows and would miss text still
// standing in a control. A refusal concerns the rows only: the switches are written and the
// dashboard is refreshed either way.
bool TOptionen::schliessen()
{
    // Stays true unless optionenZeilenSpeichern returns a refusal. Without DM2 it is given null
    // for both rows.
    bool erlaubt = true;
    if (m_sysdat) {
        m_sysdat->uebernehmen();
        m_texte->uebernehmen();
    }
    TDatensatzleiste::ausfuehren([&] {
        erlaubt = optionenZeilenSpeichern(
            DM2 ? DM2->tablesysdat : nullptr, DM2 ? DM2->tablemahnungstexte : nullptr);
    });
    if (!erlaubt)
        meldungen().warning(QStringLiteral("Bitte tragen Sie Ihren Vor- und Nachnamen ein."));
    // Filled by position, so the order has to match the members of Optionenschalter: smiley, hint
    // window, call monitor. Swapping two of the bool members there would still compile and mix up
    // the settings.
    const Optionenschalter schalter { checksmiley->isChecked(), checkhinweisfenster->isChecked(),
        checkstarteostrelcallmonitor->isChecked() };
    if (GF)
        TDatensatzleiste::ausfuehren(
            [&] { optionenSchalterSchreiben(GF->einstellungsini(), pw(), schalter); });
    if (Form1 && Form1->AdvPanel1)
        Form1->AdvPanel1->zielerreichungAnzeigen();
    return erlaubt;
}

// Escape ends here too, so leaving the dialog that way saves the entries as well instead of
// discarding them.
void TOptionen::reject()
{
    if (schliessen())
        QDialog::reject();
}

void TOptionen::closeEvent(QCloseEvent *ereignis)
{
    // A refused close has to be ignored explicitly, as a close event counts as accepted by default
    // and the window would disappear.
    if (schliessen())
        QDialog::closeEvent(ereignis);
    else
        ereignis->ignore();
}
