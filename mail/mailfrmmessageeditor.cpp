/*
 * Lets the user write a mail, choose recipients, attachments and templates, and hands the result
 * to mailSenden. A show that the program itself causes empties the form and reloads font, sender
 * account and templates, so callers prefill it only after showing it. Helper dialogs and combo
 * boxes write into the same fields, and entwurf() reads those fields back into one Mailentwurf at
 * the moment of sending. Errors while loading account and templates end up in the status line, and
 * without an account btnSendenClick() refuses to send. Opening files, links and template windows
 * is left to callbacks in m_umgebung, which are checked before use.
 */
#include "mail/mailfrmmessageeditor.h"

#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/mainwindow/fensterregister.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

// Picks one address from the contacts' addresses (EmailAdressen), filtered by surname.
class TAdressauswahl : public QDialog
{
public:
    // The connection is kept as a reference, so it must outlive the dialog; adressauswahl() runs
    // the dialog with exec() and meets this. Double-click and OK both accept, and fuellen() runs
    // once here so that rows can show before a key is typed.
    TAdressauswahl(kalvero::db::Connection &db, QWidget *parent)
        : QDialog(parent)
        , m_db(db)
        , m_filter(new QLineEdit)
        , m_liste(new QListWidget)
    {
        setWindowTitle(u"Nachname wählen"_s);
        m_filter->setPlaceholderText(u"Nachname"_s);
        auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_filter);
        layout->addWidget(m_liste);
        layout->addWidget(knoepfe);
        connect(m_filter, &QLineEdit::textChanged, this, &TAdressauswahl::fuellen);
        connect(m_liste, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
        connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
        fuellen();
        resize(420, 380);
    }
    QString adresse() const
    {
        const QListWidgetItem *zeile = m_liste->currentItem();
        return zeile ? zeile->data(Qt::UserRole).toString() : QString();
    }

private:
    void fuellen()
    {
        // Runs again on each change of the filter, so the old rows go first. The limit of 500
        // keeps one refill short when the filter matches many contacts.
        m_liste->clear();
        try {
            // The name passed to caseInsensitivePrefixMatch and the key in the value list must
            // agree. Binding the typed text keeps a quote in a surname such as O'Neil from ending
            // an SQL string.
            QSqlQuery zeilen = m_db.exec(u"SELECT Nachname, Vorname, Email FROM EmailAdressen WHERE "_s
                    + m_db.caseInsensitivePrefixMatch(u"Nachname"_s, u"filter"_s)
                    + u" ORDER BY Nachname, Vorname LIMIT 500"_s,
                { { u"filter"_s, m_filter->text().trimmed() } });
            while (zeilen.next()) {
                auto *zeile = new QListWidgetItem(u"%1, %2 <%3>"_s.arg(zeilen.value(0).toString(),
                    zeilen.value(1).toString(), zeilen.value(2).toString().trimmed()));
                zeile->setData(Qt::UserRole, zeilen.value(2).toString().trimmed());
                m_liste->addItem(zeile);
            }
        } catch (const std::exception &fehler) {
            meldungen().error(QString::fromUtf8(fehler.what()));
        }
    }

    kalvero::db::Connection &m_db;
    QLineEdit *m_filter;
    QListWidget *m_liste;
};

QToolButton *editorKnopf(const QString &text, const QString &name)
{
    auto *knopf = new QToolButton;
    knopf->setText(text);
    knopf->setObjectName(name);
    knopf->setAutoRaise(true);
    return knopf;
}

} // namespace

TAnlagenliste::TAnlagenliste(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(u"lvFiles"_s);
    setColumnCount(3);
    // Column 0 holds the full path, column 1 the file name and column 2 the size in bytes.
    // pfade(), the double-click handler and entwurf() read the first two by index, so the order
    // must stay.
    setHeaderLabels({ u"Datei"_s, u"Name"_s, u"Größe"_s });
    setRootIsDecorated(false);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setToolTip(u"Anlagen können Sie auch per Drag-And-Drop in diese Liste fallen lassen"_s);
}

void TAnlagenliste::anlageHinzufuegen(const QString &pfad)
{
    // The size is taken once and not updated later. A path given twice makes two rows, and a path
    // without a file shows size 0.
    const QFileInfo datei(pfad);
    addTopLevelItem(new QTreeWidgetItem(
        QStringList { datei.absoluteFilePath(), datei.fileName(), QString::number(datei.size()) }));
}

QStringList TAnlagenliste::pfade() const
{
    QStringList liste;
    for (int i = 0; i < topLevelItemCount(); ++i)
        liste << topLevelItem(i)->text(0);
    return liste;
}

void TAnlagenliste::bedienungEinrichten(const std::function<void(const QString &pfad)> &oeffnen)
{
    // To be called once per list, since each call adds another set of connections. The
    // double-click lambda copies oeffnen, because the reference may be gone by the time a row is
    // clicked.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &punkt) {
        QMenu menue;
        menue.addAction(u"Liste leeren"_s, this, &QTreeWidget::clear);
        menue.exec(viewport()->mapToGlobal(punkt));
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [oeffnen](QTreeWidgetItem *zeile) {
        // Only paths longer than seven characters are opened: /tmp/ab has seven and is ignored,
        // /tmp/abc has eight and goes to oeffnen.
        if (zeile && zeile->text(0).size() > 7 && oeffnen)
            oeffnen(zeile->text(0));
    });
}

void TAnlagenliste::dragEnterEvent(QDragEnterEvent *ereignis)
{
    // Without accepting here Qt would send neither move nor drop events for this drag.
    if (ereignis->mimeData()->hasUrls())
        ereignis->acceptProposedAction();
}

void TAnlagenliste::dragMoveEvent(QDragMoveEvent *ereignis)
{
    if (ereignis->mimeData()->hasUrls())
        ereignis->acceptProposedAction();
}

void TAnlagenliste::dropEvent(QDropEvent *ereignis)
{
    const QList<QUrl> urls = ereignis->mimeData()->urls();
    // Looks at the first URL only. A web address, which is no local file, leaves the list as it is
    // and brings no message.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    anlageHinzufuegen(urls.first().toLocalFile());
    ereignis->acceptProposedAction();
}

Tmailfrmmessageeditor::Tmailfrmmessageeditor(Umgebung umgebung, QWidget *parent)
    : QMainWindow(parent)
    , edtfromname(new QLineEdit)
    , edtfromemail(new QLineEdit)
    , edtTO(new QLineEdit)
    , edtCC(new QLineEdit)
    , edtBCC(new QLineEdit)
    , edtSubject(new QLineEdit)
    , wwdblookupcombo3(new QComboBox)
    , wwDBLookupCombo10(new QComboBox)
    , cboTextvorlage(new QComboBox)
    , cboGrussvorlage(new QComboBox)
    , cboPriority(new QComboBox)
    , chkReturnReciept(new QCheckBox(u"Empfangsbestätigung"_s))
    , checknichtspeichern(new QCheckBox(u"Email nicht speichern"_s))
    , lvFiles(new TAnlagenliste)
    , RichEditMail(new QTextEdit)
    , btnSenden(new QPushButton(u"Email senden"_s))
    , btnAbbrechen(new QPushButton(u"abbrechen"_s))
    , lblStatus(new QLabel)
    , ProgressBar1(new QProgressBar)
    , m_umgebung(std::move(umgebung))
{
    setObjectName(u"mailfrmmessageeditor"_s);
    setWindowTitle(u"Email NEU"_s);
    edtfromname->setObjectName(u"edtfromname"_s);
    edtfromemail->setObjectName(u"edtfromemail"_s);
    edtTO->setObjectName(u"edtTO"_s);
    edtCC->setObjectName(u"edtCC"_s);
    edtBCC->setObjectName(u"edtBCC"_s);
    edtSubject->setObjectName(u"edtSubject"_s);
    edtSubject->setMaxLength(240);
    wwdblookupcombo3->setObjectName(u"wwdblookupcombo3"_s);
    wwDBLookupCombo10->setObjectName(u"wwDBLookupCombo10"_s);
    cboTextvorlage->setObjectName(u"cboTextvorlage"_s);
    cboGrussvorlage->setObjectName(u"cboGrussvorlage"_s);
    cboPriority->setObjectName(u"cboPriority"_s);
    chkReturnReciept->setObjectName(u"chkReturnReciept"_s);
    checknichtspeichern->setObjectName(u"checknichtspeichern"_s);
    RichEditMail->setObjectName(u"RichEditMail"_s);
    btnSenden->setObjectName(u"btnSenden"_s);
    btnAbbrechen->setObjectName(u"btnAbbrechen"_s);
    lblStatus->setObjectName(u"lblStatus"_s);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    cboPriority->addItems(prioritaeten());
    // Index 2 is the third entry, which entwurf() turns into priority 3 by adding one. leeren()
    // does not touch it, so a later choice survives the next show.
    cboPriority->setCurrentIndex(2);

    werkzeugleiste();
    auto *mitte = new QWidget;
    auto *layout = new QVBoxLayout(mitte);
    layout->addWidget(kopfbereich());
    auto *teiler = new QSplitter(Qt::Vertical);
    teiler->addWidget(textbereich());
    auto *anlagen = new QWidget;
    auto *anlagenLayout = new QVBoxLayout(anlagen);
    anlagenLayout->setContentsMargins(0, 0, 0, 0);
    auto *hinweis = new QLabel(u"Anlagen können Sie auch per Drag-And-Drop in diese Liste fallen lassen"_s);
    hinweis->setObjectName(u"lblAnlagenHinweis"_s);
    anlagenLayout->addWidget(hinweis);
    anlagenLayout->addWidget(lvFiles, 1);
    teiler->addWidget(anlagen);
    teiler->setStretchFactor(0, 4);
    teiler->setStretchFactor(1, 1);
    layout->addWidget(teiler, 1);
    setCentralWidget(mitte);
    statusBar()->addWidget(lblStatus, 1);
    statusBar()->addPermanentWidget(ProgressBar1);
    ProgressBar1->setVisible(false);

    lvFiles->bedienungEinrichten([this](const QString &pfad) {
        if (m_umgebung.dateiOeffnen)
            m_umgebung.dateiOeffnen(pfad);
    });
    connect(btnSenden, &QPushButton::clicked, this, &Tmailfrmmessageeditor::btnSendenClick);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QWidget::close);
    // activated fires for user choices only, not while vorlagenLaden() fills the list. It also
    // fires when the same template is picked again, so a template can be inserted twice.
    connect(cboTextvorlage, &QComboBox::activated, this,
        [this](int zeile) { textvorlageGewaehlt(cboTextvorlage->itemData(zeile).toString()); });
    connect(cboGrussvorlage, &QComboBox::activated, this,
        [this](int zeile) { grussvorlageGewaehlt(cboGrussvorlage->itemData(zeile).toString()); });
    // Must come before the connects below: lineEdit() returns null for a combo box that is not
    // editable.
    wwdblookupcombo3->setEditable(true);
    wwDBLookupCombo10->setEditable(true);
    connect(wwdblookupcombo3->lineEdit(), &QLineEdit::editingFinished, this,
        &Tmailfrmmessageeditor::kontaktNachNummer);
    connect(wwDBLookupCombo10->lineEdit(), &QLineEdit::returnPressed, this,
        &Tmailfrmmessageeditor::kontaktNachNamen);
    // setEditText does not trigger editingFinished, so the chosen entry keeps its text with the
    // town and no second lookup runs at this point. Entries without a stored key leave the number
    // unchanged.
    connect(wwDBLookupCombo10, &QComboBox::activated, this, [this](int zeile) {
        const QString referenz = wwDBLookupCombo10->itemData(zeile).toString();
        if (!referenz.isEmpty())
            wwdblookupcombo3->setEditText(referenz);
    });
    // The line edits inside the two customer combo boxes are not in this list, so Enter still
    // reaches them and can start kontaktNachNamen().
    for (QLineEdit *feld : { edtfromname, edtfromemail, edtTO, edtCC, edtBCC, edtSubject })
        feld->installEventFilter(this);
    resize(900, 700);
    if (GF)
        GF->translation(this);
}

Tmailfrmmessageeditor::~Tmailfrmmessageeditor() = default;

void Tmailfrmmessageeditor::werkzeugleiste()
{
    auto *leiste = addToolBar(u"Email"_s);
    leiste->setObjectName(u"AdvToolBar1"_s);
    leiste->setMovable(false);
    leiste->addAction(u"Hilfe"_s, this, [] {
        if (GF)
            GF->hilfeaufruf(u"emailschreiben.htm"_s);
    });
    // klasse is copied into the action's lambda, since the argument ends with this call. Whether
    // fensterOeffnen is set is looked at once here, so it has to be in the Umgebung passed to the
    // constructor for the button to be enabled.
    const auto fensterknopf = [&](const QString &text, const QString &klasse) {
        QAction *aktion = leiste->addAction(text, this, [this, klasse] { vorlagenfenster(klasse); });
        if (!m_umgebung.fensterOeffnen) {
            aktion->setEnabled(false);
            aktion->setToolTip(nichtVerfuegbarText());
        }
    };
    fensterknopf(u"neuer Verteiler"_s, u"TVerteilerlisten"_s);
    fensterknopf(u"neue Textvorlagen"_s, u"TEmailtexte"_s);
    fensterknopf(u"neue Grußvorlage "_s, u"TAbsenderinfo"_s);
    leiste->addSeparator();
    leiste->addWidget(btnAbbrechen);
    leiste->addWidget(btnSenden);
}

QWidget *Tmailfrmmessageeditor::adresszeile(QLineEdit *feld, const QString &name, bool auswahl)
{
    auto *zeile = new QWidget;
    auto *layout = new QHBoxLayout(zeile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(feld, 1);
    auto *leeren = editorKnopf(u"x"_s, u"btnLeeren_"_s + name);
    leeren->setToolTip(u"Feld leeren"_s);
    connect(leeren, &QToolButton::clicked, feld, &QLineEdit::clear);
    layout->addWidget(leeren);
    if (auswahl) {
        auto *nachname = editorKnopf(u"Nachname wählen"_s, u"btnNachname_"_s + name);
        connect(nachname, &QToolButton::clicked, this, [this, feld] { adressauswahl(feld); });
        auto *verteiler = editorKnopf(u"Verteilerliste wählen"_s, u"btnVerteiler_"_s + name);
        connect(verteiler, &QToolButton::clicked, this, [this, feld] { verteilerauswahl(feld); });
        layout->addWidget(nachname);
        layout->addWidget(verteiler);
    }
    return zeile;
}

QWidget *Tmailfrmmessageeditor::kopfbereich()
{
    auto *kopf = new QWidget;
    auto *raster = new QGridLayout(kopf);
    raster->setContentsMargins(0, 0, 0, 0);
    auto *von = new QHBoxLayout;
    von->addWidget(edtfromname);
    von->addWidget(edtfromemail);
    raster->addWidget(new QLabel(u"von:"_s), 0, 0);
    raster->addLayout(von, 0, 1);
    raster->addWidget(new QLabel(u"An:"_s), 1, 0);
    raster->addWidget(adresszeile(edtTO, u"TO"_s, true), 1, 1);
    raster->addWidget(new QLabel(u"CC:"_s), 2, 0);
    raster->addWidget(adresszeile(edtCC, u"CC"_s, true), 2, 1);
    raster->addWidget(new QLabel(u"BCC:"_s), 3, 0);
    raster->addWidget(adresszeile(edtBCC, u"BCC"_s, true), 3, 1);
    raster->addWidget(new QLabel(u"Betreff:"_s), 4, 0);
    raster->addWidget(adresszeile(edtSubject, u"Subject"_s, false), 4, 1);
    raster->addWidget(optionsbereich(), 0, 2, 5, 1);
    raster->setColumnStretch(1, 1);
    return kopf;
}

QWidget *Tmailfrmmessageeditor::optionsbereich()
{
    auto *bereich = new QWidget;
    auto *form = new QFormLayout(bereich);
    form->setContentsMargins(0, 0, 0, 0);
    auto *kunde = new QHBoxLayout;
    kunde->addWidget(wwdblookupcombo3, 1);
    kunde->addWidget(wwDBLookupCombo10, 2);
    wwdblookupcombo3->setToolTip(u"Referenz"_s);
    wwdblookupcombo3->setMinimumWidth(90);
    wwDBLookupCombo10->setMinimumWidth(200);
    wwDBLookupCombo10->setToolTip(u"Nachname, Vorname (Eingabe und Enter sucht)"_s);
    form->addRow(u"Kundenakte"_s, kunde);
    form->addRow(u"Textvorlage"_s, cboTextvorlage);
    form->addRow(u"Grußvorlage"_s, cboGrussvorlage);
    form->addRow(u"Priorität:"_s, cboPriority);
    form->addRow(chkReturnReciept);
    form->addRow(checknichtspeichern);
    return bereich;
}

QWidget *Tmailfrmmessageeditor::textbereich()
{
    auto *bereich = new QWidget;
    auto *layout = new QVBoxLayout(bereich);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bearbeiten = new QToolBar;
    bearbeiten->setObjectName(u"Bearbeitenleiste"_s);
    bearbeiten->addAction(u"Rückgängig"_s, RichEditMail, &QTextEdit::undo);
    bearbeiten->addAction(u"Wiederholen"_s, RichEditMail, &QTextEdit::redo);
    bearbeiten->addAction(u"Ausschneiden"_s, RichEditMail, &QTextEdit::cut);
    bearbeiten->addAction(u"Kopieren"_s, RichEditMail, &QTextEdit::copy);
    bearbeiten->addAction(u"Einfügen"_s, RichEditMail, &QTextEdit::paste);
    auto *format = new QToolBar;
    format->setObjectName(u"Formatleiste"_s);
    auto *schrift = new QFontComboBox;
    auto *groesse = new QSpinBox;
    groesse->setRange(6, 72);
    // The start value is set before the signal is connected, so it does not override the font that
    // schriftSetzen() applies.
    groesse->setValue(10);
    format->addWidget(schrift);
    format->addWidget(groesse);
    connect(schrift, &QFontComboBox::currentFontChanged, RichEditMail,
        [this](const QFont &f) { RichEditMail->setCurrentFont(f); });
    connect(groesse, &QSpinBox::valueChanged, RichEditMail,
        [this](int punkte) { RichEditMail->setFontPointSize(punkte); });
    const auto umschalten = [&](const QString &text, const std::function<void(bool)> &wirkung) {
        QAction *aktion = format->addAction(text);
        aktion->setCheckable(true);
        connect(aktion, &QAction::toggled, RichEditMail, wirkung);
    };
    umschalten(u"F"_s, [this](bool an) { RichEditMail->setFontWeight(an ? QFont::Bold : QFont::Normal); });
    umschalten(u"K"_s, [this](bool an) { RichEditMail->setFontItalic(an); });
    umschalten(u"U"_s, [this](bool an) { RichEditMail->setFontUnderline(an); });
    format->addAction(u"Farbe"_s, this, [this] {
        const QColor farbe = QColorDialog::getColor(RichEditMail->textColor(), this);
        if (farbe.isValid())
            RichEditMail->setTextColor(farbe);
    });
    format->addAction(
        u"Aufzählung"_s, this, [this] { RichEditMail->textCursor().createList(QTextListFormat::ListDisc); });
    format->addAction(u"Nummerierung"_s, this,
        [this] { RichEditMail->textCursor().createList(QTextListFormat::ListDecimal); });
    format->addAction(u"Bild"_s, this, [this] {
        const QString bild = QFileDialog::getOpenFileName(
            this, u"Bild einfügen"_s, QString(), u"Bilder (*.png *.jpg *.jpeg *.gif *.bmp)"_s);
        if (!bild.isEmpty())
            RichEditMail->textCursor().insertImage(QUrl::fromLocalFile(bild).toString());
    });
    format->addAction(u"Link"_s, this, [this] {
        // Replaces the selection with a link to itself. Escaping keeps quotes and angle brackets
        // in the selected text from breaking the attribute or the tag. Without a selection nothing
        // happens.
        QTextCursor cursor = RichEditMail->textCursor();
        const QString text = cursor.selectedText().trimmed();
        if (!text.isEmpty())
            cursor.insertHtml(u"<a href=\"%1\">%1</a>"_s.arg(text.toHtmlEscaped()));
    });
    // Must run after the format actions were added, because it is a snapshot for textmenue(). Font
    // box, size box and other embedded widgets are QWidgetActions and are left out, as they belong
    // to the tool bar.
    for (QAction *aktion : format->actions())
        if (!qobject_cast<QWidgetAction *>(aktion))
            m_formataktionen << aktion;
    RichEditMail->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEditMail, &QWidget::customContextMenuRequested, this, &Tmailfrmmessageeditor::textmenue);
    // Mouse events of a QTextEdit arrive at its viewport, so a filter on the editor itself would
    // miss the clicks that linkGeklickt() needs.
    RichEditMail->viewport()->installEventFilter(this);
    auto *leeren = new QPushButton(u"Textfeld leeren"_s);
    leeren->setObjectName(u"btnTextfeldLeeren"_s);
    connect(leeren, &QPushButton::clicked, RichEditMail, &QTextEdit::clear);
    format->addWidget(leeren);
    layout->addWidget(bearbeiten);
    layout->addWidget(format);
    layout->addWidget(RichEditMail, 1);
    return bereich;
}

// The pop-up menu of the body: the editor's own edit commands, then the format commands.
void Tmailfrmmessageeditor::textmenue(const QPoint &stelle)
{
    // The caller owns the standard menu, hence the unique_ptr. The format actions are only lent to
    // it and stay with the tool bar, so a tick set here shows there too.
    std::unique_ptr<QMenu> menue(RichEditMail->createStandardContextMenu(stelle));
    menue->addSeparator();
    menue->addActions(m_formataktionen);
    menue->exec(RichEditMail->viewport()->mapToGlobal(stelle));
}

// A click on a link in the body opens it: web and mail addresses only, since a text
// template may carry any link.
bool Tmailfrmmessageeditor::linkGeklickt(const QMouseEvent &klick)
{
    if (klick.button() != Qt::LeftButton || !m_umgebung.adresseOeffnen)
        return false;
    // anchorAt gives an empty string away from links, which makes an invalid URL and ends in
    // false. A file link also gives false, and the editor then handles the click as usual.
    const QUrl adresse(RichEditMail->anchorAt(klick.position().toPoint()));
    const QString schema = adresse.scheme().toLower();
    if (!adresse.isValid() || (schema != u"http"_s && schema != u"https"_s && schema != u"mailto"_s))
        return false;
    m_umgebung.adresseOeffnen(adresse);
    return true;
}

void Tmailfrmmessageeditor::showEvent(QShowEvent *ereignis)
{
    QMainWindow::showEvent(ereignis);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Without this return that would wipe the mail being written.
    if (ereignis->spontaneous())
        return;
    // leeren() comes before schriftSetzen() because clearing a QTextEdit can reset the current
    // character format and with it the text colour.
    leeren();
    schriftSetzen();
    kontoLaden();
    vorlagenLaden();
}

void Tmailfrmmessageeditor::leeren()
{
    btnSenden->setEnabled(true);
    btnAbbrechen->setEnabled(true);
    lvFiles->clear();
    // The two sender fields are not cleared; kontoLaden() overwrites them when it succeeds.
    for (QLineEdit *feld : { edtTO, edtCC, edtBCC, edtSubject })
        feld->clear();
    RichEditMail->clear();
    wwdblookupcombo3->setEditText(QString());
    wwDBLookupCombo10->setEditText(QString());
    lblStatus->clear();
}

void Tmailfrmmessageeditor::schriftSetzen()
{
    if (!GF)
        return;
    const Einstellungsini &ini = GF->einstellungsini();
    QFont schrift(ini.lesen(einstellung::emailfontName()));
    schrift.setPointSize(ini.lesen(einstellung::emailfontSize()));
    RichEditMail->setFont(schrift);
    const int farbe = ini.lesen(einstellung::emailfontFarbe());
    // The stored value has red in the lowest byte, the reverse of QRgb, so the helpers are
    // crossed: 255 gives qBlue 255 and qRed 0 and becomes QColor(255, 0, 0), pure red. The value
    // fensterTextfarbe leaves the editor's own colour in place.
    if (farbe != einstellung::fensterTextfarbe)
        RichEditMail->setTextColor(QColor(qBlue(farbe), qGreen(farbe), qRed(farbe)));
}

void Tmailfrmmessageeditor::kontoLaden()
{
    // Reset first, so that a failed load leaves no old account behind. btnSendenClick() tests for
    // the account and does not send without it.
    m_konto.reset();
    try {
        m_konto = versandkontoLaden(m_umgebung.db, m_umgebung.programmpfad);
        edtfromname->setText(m_konto->absenderName);
        edtfromemail->setText(m_konto->absenderAdresse);
    } catch (const std::exception &fehler) {
        setzeStatus(QString::fromUtf8(fehler.what()));
    }
}

void Tmailfrmmessageeditor::vorlagenLaden()
{
    // The template text is stored as item data and read from there by the activated handlers. A
    // failed query is reported in the status line and leaves the rows read so far.
    const auto fuellen = [this](QComboBox *liste, const QString &sql) {
        liste->clear();
        try {
            QSqlQuery zeilen = m_umgebung.db->exec(sql);
            while (zeilen.next())
                liste->addItem(zeilen.value(0).toString(), zeilen.value(1).toString());
        } catch (const std::exception &fehler) {
            setzeStatus(QString::fromUtf8(fehler.what()));
        }
        // Filling an empty combo box selects its first entry; -1 undoes this, so that no template
        // looks chosen before it was inserted.
        liste->setCurrentIndex(-1);
    };
    fuellen(cboTextvorlage, u"SELECT Thema, Text FROM Emailtexte ORDER BY Thema"_s);
    fuellen(cboGrussvorlage, u"SELECT Name, Text FROM Absenderinfo ORDER BY Name"_s);
}

void Tmailfrmmessageeditor::kontaktSetzen(const QString &referenz)
{
    // setEditText emits no editingFinished, so the lookup of the name is started by hand. A call
    // before the window is shown would be undone by leeren().
    wwdblookupcombo3->setEditText(referenz);
    kontaktNachNummer();
}

void Tmailfrmmessageeditor::textEinfuegen(const QString &text)
{
    RichEditMail->textCursor().insertText(text);
}

void Tmailfrmmessageeditor::kontaktNachNummer()
{
    const QString referenz = wwdblookupcombo3->currentText().trimmed();
    bool zahl = false;
    const double wert = referenz.toDouble(&zahl);
    if (!zahl) {
        wwDBLookupCombo10->setEditText(QString());
        return;
    }
    try {
        // No matching row gives an empty result and clears the name; after a database error the
        // old name stays and the status line tells why.
        const auto zeile = m_umgebung.db->firstRowPrepared(
            u"SELECT Nachname, Vorname FROM stamm WHERE Referenz = :referenz"_s, { { u"referenz"_s, wert } });
        wwDBLookupCombo10->setEditText(
            zeile ? u"%1, %2"_s.arg(zeile->value(0).toString(), zeile->value(1).toString()) : QString());
    } catch (const std::exception &fehler) {
        setzeStatus(QString::fromUtf8(fehler.what()));
    }
}

void Tmailfrmmessageeditor::kontaktNachNamen()
{
    // Takes the part before the first comma, so "Muster, Eva" searches for Muster. It is read
    // before clear(), which empties the edit line too.
    const QString name = wwDBLookupCombo10->currentText().section(u',', 0, 0).trimmed();
    wwDBLookupCombo10->clear();
    try {
        QSqlQuery zeilen = m_umgebung.db->exec(u"SELECT Referenz, Nachname, Vorname, Ort FROM stamm WHERE "_s
                + m_umgebung.db->caseInsensitivePrefixMatch(u"Nachname"_s, u"name"_s)
                + u" ORDER BY Nachname, Vorname LIMIT 100"_s,
            { { u"name"_s, name } });
        while (zeilen.next())
            wwDBLookupCombo10->addItem(u"%1, %2 (%3)"_s.arg(zeilen.value(1).toString(),
                                           zeilen.value(2).toString(), zeilen.value(3).toString()),
                kalvero::db::formatKey(zeilen.value(0).toDouble()));
    } catch (const std::exception &fehler) {
        setzeStatus(QString::fromUtf8(fehler.what()));
    }
    // The first addItem makes that entry current and puts its text in the edit line, so the search
    // word is written back after the loop.
    wwDBLookupCombo10->setEditText(name);
    if (wwDBLookupCombo10->count() > 0)
        wwDBLookupCombo10->showPopup();
}

void Tmailfrmmessageeditor::adresseGewaehlt(QLineEdit *feld, const QString &adresse)
{
    // The old field text goes into adresseEinfuegen along with the new address, whereas
    // verteilerlisteGewaehlt() replaces the whole field. An empty address comes from a dialog
    // accepted without a current row.
    if (!adresse.isEmpty())
        feld->setText(adresseEinfuegen(feld->text(), adresse));
}

void Tmailfrmmessageeditor::verteilerlisteGewaehlt(QLineEdit *feld, const QString &liste)
{
    // A line edit shows one line: the list's lines are joined as the address field reads them.
    QString text = liste;
    // The pair goes first, so a Windows line end becomes one blank. Replacing line feeds first
    // would leave the carriage returns in the text.
    text.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
    feld->setText(text.trimmed());
}

void Tmailfrmmessageeditor::textvorlageGewaehlt(const QString &text)
{
    // Plain text goes in with insertText, because HTML would fold its line breaks into blanks.
    QTextCursor cursor = RichEditMail->textCursor();
    if (Qt::mightBeRichText(text))
        cursor.insertHtml(text);
    else
        cursor.insertText(text);
    // Opens a new paragraph, so that a greeting or the next template starts on a line of its own.
    cursor.insertText(u"\n"_s);
}

void Tmailfrmmessageeditor::grussvorlageGewaehlt(const QString &text)
{
    RichEditMail->textCursor().insertHtml(text);
}

void Tmailfrmmessageeditor::adressauswahl(QLineEdit *feld)
{
    TAdressauswahl auswahl(*m_umgebung.db, this);
    if (auswahl.exec() == QDialog::Accepted)
        adresseGewaehlt(feld, auswahl.adresse());
}

void Tmailfrmmessageeditor::verteilerauswahl(QLineEdit *feld)
{
    QMenu menue;
    try {
        QSqlQuery zeilen = m_umgebung.db->exec(
            u"SELECT Verteilerlistenname, Verteilerliste FROM Verteilerlisten ORDER BY Verteilerlistenname"_s);
        while (zeilen.next()) {
            const QString liste = zeilen.value(1).toString();
            // liste is copied into the action, as the variable ends with each pass of the loop
            // while the action runs during exec() below.
            menue.addAction(zeilen.value(0).toString(), this,
                [this, feld, liste] { verteilerlisteGewaehlt(feld, liste); });
        }
    } catch (const std::exception &fehler) {
        meldungen().error(QString::fromUtf8(fehler.what()));
        return;
    }
    if (menue.isEmpty())
        menue.addAction(u"Keine Verteilerliste angelegt"_s)->setEnabled(false);
    menue.exec(QCursor::pos());
}

void Tmailfrmmessageeditor::vorlagenfenster(const QString &klasse)
{
    if (!m_umgebung.fensterOeffnen)
        return;
    m_umgebung.fensterOeffnen(klasse, this);
    // Read again after the callback returns, so that templates saved by then show up in the combo
    // boxes. Both combos lose their selection; text already inserted stays.
    vorlagenLaden();
}

Mailentwurf Tmailfrmmessageeditor::entwurf() const
{
    Mailentwurf e;
    e.vonName = edtfromname->text();
    e.vonAdresse = edtfromemail->text().trimmed();
    e.an = edtTO->text();
    e.cc = edtCC->text();
    e.bcc = edtBCC->text();
    e.betreff = edtSubject->text();
    e.klartext = RichEditMail->toPlainText();
    e.html = RichEditMail->toHtml();
    for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *zeile = lvFiles->topLevelItem(i);
        e.anlagen.append({ zeile->text(0), zeile->text(1) });
    }
    e.prioritaet = cboPriority->currentIndex() + 1;
    e.empfangsbestaetigung = chkReturnReciept->isChecked();
    e.nichtSpeichern = checknichtspeichern->isChecked();
    e.kundennummer = wwdblookupcombo3->currentText().trimmed();
    return e;
}

void Tmailfrmmessageeditor::setzeStatus(const QString &text)
{
    lblStatus->setText(text);
}

void Tmailfrmmessageeditor::btnSendenClick()
{
    // Without an account nothing is sent. Text still in the status line, such as an error from
    // kontoLaden(), is shown as the reason, and the fixed text stands in when that line is empty.
    if (!m_konto) {
        meldungen().error(lblStatus->text().isEmpty()
                ? u"Für den Mailversand ist kein Mitarbeiter eingetragen (Programmoptionen)."_s
                : lblStatus->text());
        return;
    }
    Versandumgebung versand;
    versand.db = m_umgebung.db;
    versand.programmpfad = m_umgebung.programmpfad;
    versand.archivpfad = m_umgebung.archivpfad;
    versand.ablagedbpfad = m_umgebung.ablagedbpfad;
    versand.arbeitsordner = mailarbeitsordner();
    // Sending runs inside this click handler, so events are processed here to repaint the status.
    // User input is excluded, which keeps keys and clicks from changing the form in the middle of
    // a send.
    versand.status = [this](const QString &text) {
        setzeStatus(text);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    versand.fortschritt = [this](int prozent) {
        ProgressBar1->setVisible(prozent < 100);
        ProgressBar1->setValue(prozent);
    };
    // Comes after the defaults, so the callback can replace any of them.
    if (m_umgebung.versandAnpassen)
        m_umgebung.versandAnpassen(versand);
    btnSenden->setEnabled(false);
    btnAbbrechen->setEnabled(false);
    try {
        m_ergebnis = mailSenden(entwurf(), *m_konto, versand, meldungen());
    } catch (const std::exception &fehler) {
        // The database failed before anything went out: the mail stays in the window.
        m_ergebnis = Versandergebnis::Abgelehnt;
        meldungen().error(QString::fromUtf8(fehler.what()));
    }
    // Repeats the reset for sends that ended before reporting 100, including those stopped by an
    // exception.
    ProgressBar1->setVisible(false);
    btnSenden->setEnabled(true);
    btnAbbrechen->setEnabled(true);
    // Refused and failed-connection results keep the window open with the mail intact; every other
    // result closes it.
    if (m_ergebnis != Versandergebnis::Abgelehnt && m_ergebnis != Versandergebnis::Verbindungsfehler)
        close();
}

bool Tmailfrmmessageeditor::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (objekt == RichEditMail->viewport() && ereignis->type() == QEvent::MouseButtonRelease)
        return linkGeklickt(*static_cast<QMouseEvent *>(ereignis));
    if (ereignis->type() == QEvent::KeyPress) {
        const auto *taste = static_cast<QKeyEvent *>(ereignis);
        // Enter in a watched field moves the focus on like Tab, and true stops the field from
        // seeing the key. With Shift held the event takes its normal way.
        if ((taste->key() == Qt::Key_Return || taste->key() == Qt::Key_Enter)
            && !(taste->modifiers() & Qt::ShiftModifier)) {
            focusNextChild();
            return true;
        }
    }
    return QMainWindow::eventFilter(objekt, ereignis);
}
