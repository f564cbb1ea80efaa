/*
 * Leads a scan run from the toolbar through worker jobs to a filed document. ScanStarten() drops
 * the old pages and naechsteSeite() starts one job in m_auftrag; the image comes back by signal to
 * seiteErhalten(), which stores and shows it, then queues another page or exports the PDF. PDF and
 * JPEG both go through ablegen(), which settles folder, name and replacement. m_seitenzahl counts
 * the pages of the run, while m_aktuelleSeite is the page on screen, 0 meaning none. As m_auftrag
 * takes one job at a time, beschaeftigt() locks the commands that depend on it meanwhile.
 */
#include "correspondence/scan/scantopdf.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "correspondence/scan/scanauftrag.h"
#include "correspondence/scan/scanoptionen.h"
#include "platform/app/durablefile.h"
#include "platform/report/memoryrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpainter.h"
#include "platform/report/reportprinting.h"
#include "platform/report/templateparser.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace {

const QString &scanbericht = berichtsnamen::pdfMehrseitig;
const QString dateiFehlt = u"Datei nicht vorhanden / File not found"_s;

// Holds the scanned pages and the working copy of the PDF. No separator is added, so programmpfad
// has to end with one.
QString scanTempordner()
{
    return pw().programmpfad + u"temp/"_s;
}

} // namespace

// The controls start without a parent and get one when the layouts and the scroll area take them
// in. The device search comes last, once the signals that bring its result are connected.
TScanToPDF::TScanToPDF(std::function<QString()> zielordner, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_zielordner(std::move(zielordner))
    , m_seiten(scanTempordner())
    , m_auftrag(new Scanauftrag(this))
    , m_scanner(new QComboBox)
    , m_dateiname(new QLineEdit)
    , m_zielordnerfeld(new QLineEdit)
    , m_dateilabel(new QPushButton)
    , m_bild(new QLabel)
    , m_rollen(new QScrollArea)
    , m_status(new QLabel)
{
    setObjectName(u"ScanToPDF"_s);
    setWindowTitle(u"ScanToPDF"_s);

    auto *leiste = new QToolBar;
    // scanfrei marks the commands that must wait while a job runs; beschaeftigt() switches them
    // through m_scanaktionen. Help and close are left out and stay usable.
    const auto aktion = [&](const QString &text, const QString &tipp, auto &&ziel, bool scanfrei) {
        QAction *neu = leiste->addAction(text);
        neu->setToolTip(tipp);
        connect(neu, &QAction::triggered, this, ziel);
        if (scanfrei)
            m_scanaktionen << neu;
        return neu;
    };
    aktion(u"Hilfe"_s, u"Hilfe zu diesem Formular öffnen"_s,
        [] {
            if (GF)
                GF->hilfeaufruf(u"ScanToPDF.htm"_s);
        },
        false);
    aktion(u"Schließen"_s, u"Fenster schließen"_s, &QWidget::close, false);
    leiste->addSeparator();
    aktion(u"Layout"_s, u"Berichtslayout im FastReport anpassen"_s, &TScanToPDF::BerichtsBearbeitung, true);
    aktion(u"Vorschau"_s, u"Berichtsvorschau öffnen"_s, &TScanToPDF::BerichtsVorschau, true);
    aktion(u".jpg"_s, u"als Grafik im .jpg-Format speichern"_s, &TScanToPDF::JPGSpeichern, true);
    aktion(u"PDF"_s, u"Bericht in PDF exportieren"_s, &TScanToPDF::PDFExportieren, true);
    leiste->addSeparator();
    aktion(u"Scan starten"_s, u"Scansoftware starten"_s, &TScanToPDF::ScanStarten, true);
    aktion(u"Einstellungen"_s, u"Einstellungen des gewählten Scanners"_s, &TScanToPDF::OptionenZeigen, true);
    leiste->addSeparator();
    aktion(u"horizontal"_s, u"Bild horizontal spiegeln"_s, [this] { Spiegeln(true); }, true);
    aktion(u"vertikal"_s, u"Bild vertikal spiegeln"_s, [this] { Spiegeln(false); }, true);

    m_scanner->setObjectName(u"cbScanner"_s);
    m_scanner->setMinimumWidth(260);
    m_dateiname->setObjectName(u"edtDateiname"_s);
    m_dateiname->setToolTip(u"ohne Eingabe wird die nächste freie Nummer vergeben"_s);
    m_zielordnerfeld->setObjectName(u"edtZielordner"_s);
    m_zielordnerfeld->setReadOnly(true);

    auto *kopf = new QGridLayout;
    kopf->addWidget(new QLabel(u"Scanner auswählen:"_s), 0, 0);
    kopf->addWidget(m_scanner, 0, 1);
    kopf->addWidget(new QLabel(u"Dateiname"_s), 1, 0);
    kopf->addWidget(m_dateiname, 1, 1);
    kopf->addWidget(new QLabel(u"Zielordner"_s), 2, 0);
    kopf->addWidget(m_zielordnerfeld, 2, 1);
    kopf->setColumnStretch(1, 1);

    auto *knoepfe = new QHBoxLayout;
    for (int seite = 1; seite <= Scanseiten::hoechstzahl; ++seite) {
        auto *knopf = new QPushButton(QString::number(seite));
        knopf->setObjectName(u"btnSeite%1"_s.arg(seite));
        knopf->setFixedWidth(36);
        connect(knopf, &QPushButton::clicked, this, [this, seite] { SeiteZeigen(seite); });
        m_seitenknoepfe << knopf;
        knoepfe->addWidget(knopf);
    }
    knoepfe->addStretch(1);

    m_dateilabel->setObjectName(u"lblDatei"_s);
    m_dateilabel->setFlat(true);
    m_dateilabel->setToolTip(u"Seite neu laden"_s);
    connect(m_dateilabel, &QPushButton::clicked, this, [this] {
        if (m_aktuelleSeite > 0)
            SeiteZeigen(m_aktuelleSeite);
    });
    m_bild->setObjectName(u"Image1"_s);
    m_bild->setAlignment(Qt::AlignCenter);
    m_rollen->setWidget(m_bild);
    m_rollen->setWidgetResizable(true);
    m_status->setObjectName(u"lblStatus"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addLayout(kopf);
    layout->addLayout(knoepfe);
    layout->addWidget(m_dateilabel, 0, Qt::AlignLeft);
    layout->addWidget(m_rollen, 1);
    layout->addWidget(m_status);
    resize(900, 800);

    connect(m_auftrag, &Scanauftrag::geraeteGefunden, this, [this](const QList<kalvero::scan::ScanDevice> &geraete) {
        m_scanner->clear();
        for (const kalvero::scan::ScanDevice &geraet : geraete)
            m_scanner->addItem(geraet.displayName(), geraet.name);
        // Index -1 makes geraet() return an empty name, which ScanStarten() and OptionenZeigen()
        // take as "no scanner".
        m_scanner->setCurrentIndex(m_scanner->count() > 0 ? 0 : -1);
        beschaeftigt(false);
        emit scannerGefunden();
    });
    connect(m_auftrag, &Scanauftrag::seiteGescannt, this, &TScanToPDF::seiteErhalten);
    connect(m_auftrag, &Scanauftrag::optionenGelesen, this, &TScanToPDF::optionenAnzeigen);
    connect(m_auftrag, &Scanauftrag::fehler, this, &TScanToPDF::scanFehler);
    beschaeftigt(true);
    m_status->setText(u"Scanner werden gesucht …"_s);
    m_auftrag->geraeteSuchen();
    if (GF)
        GF->translation(this);
}

// m_auftrag is deleted as a child of the window. Its destructor cancels and waits for the running
// job, so destroying the window can block until that job ends.
TScanToPDF::~TScanToPDF() = default;

// An empty function is allowed and means that there is no folder.
void TScanToPDF::setZielordner(std::function<QString()> zielordner)
{
    m_zielordner = std::move(zielordner);
    m_zielordnerfeld->setText(m_zielordner ? m_zielordner() : QString());
}

// Page 1 is at index 0. A number outside the list gives null.
QPushButton *TScanToPDF::seitenknopf(int seite) const
{
    return seite >= 1 && seite <= m_seitenknoepfe.size() ? m_seitenknoepfe.at(seite - 1) : nullptr;
}

// Replaces all values stored for this device; nothing is merged.
void TScanToPDF::setScannereinstellungen(const QString &geraet, const QVariantMap &werte)
{
    m_einstellungen.insert(geraet, werte);
}

// The device name kept as item data, not the text shown in the list.
QString TScanToPDF::geraet() const
{
    return m_scanner->currentData().toString();
}

void TScanToPDF::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the refresh below is for the program's own calls.
    if (event->spontaneous())
        return;
    m_zielordnerfeld->setText(m_zielordner ? m_zielordner() : QString());
    knoepfeAuffrischen();
}

// Unlocking also clears the status line, so a text set after locking lasts until the job reports
// back.
void TScanToPDF::beschaeftigt(bool ja)
{
    for (QAction *aktion : std::as_const(m_scanaktionen))
        aktion->setEnabled(!ja);
    m_scanner->setEnabled(!ja);
    if (!ja)
        m_status->clear();
}

void TScanToPDF::knoepfeAuffrischen()
{
    // The button is used without a null check because the constructor made one for each number up
    // to hoechstzahl.
    for (int seite = 1; seite <= Scanseiten::hoechstzahl; ++seite)
        seitenknopf(seite)->setEnabled(m_seiten.vorhanden(seite));
}

// Asks the callback afresh each time, since the contact may have changed after the window was
// shown. A folder name made of blanks counts as none.
QString TScanToPDF::zielordnerPruefen()
{
    const QString ordner = m_zielordner ? m_zielordner() : QString();
    m_zielordnerfeld->setText(ordner);
    if (ordner.trimmed().isEmpty()) {
        meldungen().warning(u"Bitte wählen Sie zuerst im Kontaktfenster einen Kontakt mit Archivordner. "
                            "Ohne Kontakt wird nichts abgelegt."_s);
        return {};
    }
    return ordner;
}

void TScanToPDF::ScanStarten()
{
    // The refusals come before the deletion further down, so a start without folder or scanner
    // leaves the earlier pages as they are.
    if (m_auftrag->laeuft() || zielordnerPruefen().isEmpty())
        return;
    if (geraet().isEmpty()) {
        meldungen().warning(u"Es wurde kein Scanner gefunden."_s);
        return;
    }
    m_seiten.bitmapsLoeschen();
    m_seitenzahl = 0;
    m_aktuelleSeite = 0;
    m_bild->clear();
    m_dateilabel->setText({});
    knoepfeAuffrischen();
    naechsteSeite();
}

void TScanToPDF::naechsteSeite()
{
    if (m_auftrag->laeuft())
        return;
    beschaeftigt(true);
    // m_seitenzahl rises only when a page has arrived, so the page being scanned is one ahead: at
    // 0 the text names page 1.
    m_status->setText(u"Seite %1 wird gescannt …"_s.arg(m_seitenzahl + 1));
    // A device without stored settings gets an empty map.
    m_auftrag->seiteScannen(geraet(), m_einstellungen.value(geraet()));
}

void TScanToPDF::seiteErhalten(const QImage &bild)
{
    beschaeftigt(false);
    // Raised first because the number decides where the page is stored. If saving page 3 fails,
    // the count returns to 2 and the run ends without an export.
    ++m_seitenzahl;
    try {
        m_seiten.speichern(m_seitenzahl, bild);
    } catch (const kalvero::Error &fehler) {
        --m_seitenzahl;
        scanFehler(fehler.message());
        return;
    }
    SeiteZeigen(m_seitenzahl);
    knoepfeAuffrischen();
    // Once hoechstzahl is reached the question is skipped and the export follows directly, just as
    // after a "no".
    if (m_seitenzahl < Scanseiten::hoechstzahl
        && meldungen().ask(u"Wollen Sie eine weitere Seite scannen Ja/Nein?"_s)) {
        // The device was closed after the last page: the next page starts as soon as the
        // question's window is gone.
        beschaeftigt(true);
        // A delay of 0 still goes through the event loop, so this handler has returned before the
        // next job starts.
        QTimer::singleShot(0, this, &TScanToPDF::naechsteSeite);
        return;
    }
    PDFExportieren();
}

// Shared by failed jobs and by pages that could not be stored, so scanBeendet also follows a
// failed device search or a failed reading of the options.
void TScanToPDF::scanFehler(const QString &text)
{
    beschaeftigt(false);
    meldungen().error(text);
    emit scanBeendet();
}

void TScanToPDF::SeiteZeigen(int seite)
{
    // Set even if the file turns out to be missing, so a click on the file label can try the same
    // page again.
    m_aktuelleSeite = seite;
    const QImage bild(m_seiten.bmp(seite));
    m_dateilabel->setText(QDir::toNativeSeparators(m_seiten.bmp(seite)));
    if (bild.isNull()) {
        m_bild->setPixmap({});
        m_bild->setText(dateiFehlt);
        return;
    }
    // A page larger than the view is shown whole; a smaller one as it is.
    const QSize ansicht = m_rollen->viewport()->size() - QSize(4, 4);
    // With a viewport of 804 x 604 the limit is 800 x 600, and a page of 2480 x 3508 is shown at
    // 424 x 600. If either side of the view is 50 pixels or less, the page is not scaled.
    const bool zuGross = bild.width() > ansicht.width() || bild.height() > ansicht.height();
    m_bild->setPixmap(QPixmap::fromImage(zuGross && ansicht.width() > 50 && ansicht.height() > 50
            ? bild.scaled(ansicht, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : bild));
}

void TScanToPDF::Spiegeln(bool horizontal)
{
    if (m_aktuelleSeite <= 0)
        return;
    try {
        if (m_seiten.spiegeln(m_aktuelleSeite, horizontal).isNull()) {
            m_bild->setText(dateiFehlt);
            return;
        }
    } catch (const kalvero::Error &fehler) {
        meldungen().error(fehler.message());
        return;
    }
    // Reloads the page from its file, the same one that the JPEG and the PDF are made from, so
    // screen and output agree.
    SeiteZeigen(m_aktuelleSeite);
}

bool TScanToPDF::ersetzenErlaubt(const QString &datei)
{
    return !QFileInfo::exists(datei)
        || meldungen().ask(u"Die Datei „%1“ gibt es schon. Soll sie ersetzt werden?"_s.arg(QFileInfo(datei).fileName()));
}

// Failures are thrown and not shown here; the message is left to the callers.
kalvero::report::PreparedReport TScanToPDF::berichtVorbereiten()
{
    if (!GF)
        throw kalvero::Error(u"Der Bericht „%1“ ist nicht verfügbar."_s.arg(scanbericht));
    Berichtsausgabe &ausgabe = GF->berichte();
    ausgabe.kontext.berichtsname = scanbericht;
    if (DM2)
        ausgabe.kontext.setBerichtsdaten(1, DM2->tablesysdat);
    // The context belongs to the Berichtsausgabe object shared through GF, so it is emptied on
    // each way out, exceptions included. The guard acts only after the return value is built, so
    // prepare() still runs with the context filled.
    const auto leeren = qScopeGuard([&] { ausgabe.leereKontext(); });
    if (!ausgabe.fastreportsettings())
        throw kalvero::Error(u"Der Bericht „%1“ ist nicht verfügbar."_s.arg(scanbericht));
    if (!QFileInfo::exists(ausgabe.berichtsdatei()))
        throw kalvero::Error(u"Die Berichtsvorlage „%1“ wurde nicht gefunden."_s.arg(ausgabe.berichtsdatei()));
    const auto vorlage = kalvero::report::TemplateParser::load(ausgabe.berichtsdatei());
    kalvero::report::ReportData daten = ausgabe.berichtsdaten();
    // The template shows one scanned page per PDF page from this list.
    auto seiten = std::make_unique<kalvero::report::MemoryRowSource>(QStringList { u"Seite"_s, u"Datei"_s });
    // Each page is checked by itself, so gaps leave no empty row: with pages 1 and 3 present the
    // list has exactly those two rows.
    for (int seite = 1; seite <= Scanseiten::hoechstzahl; ++seite) {
        if (m_seiten.vorhanden(seite))
            seiten->addRow({ seite, m_seiten.bmp(seite) });
    }
    daten.addSource(u"scanseiten"_s, std::move(seiten));
    return kalvero::report::ReportEngine::prepare(vorlage, daten);
}

void TScanToPDF::ablegen(const QString &endung, const std::function<void(const QString &ziel)> &schreiben)
{
    // Emits scanBeendet on each return below, refusals and errors included, and after the final
    // message.
    const auto ende = qScopeGuard([this] { emit scanBeendet(); });
    // Cleared first, so that after a refusal or an error it does not still name the file of an
    // earlier run.
    m_letzteDatei.clear();
    const QString ordner = zielordnerPruefen();
    if (ordner.isEmpty())
        return;
    const QString ziel = scanzielDatei(ordner, m_dateiname->text(), endung);
    if (!ersetzenErlaubt(ziel))
        return;
    try {
        if (!QDir().mkpath(ordner))
            throw kalvero::Error(u"Der Ordner „%1“ konnte nicht angelegt werden."_s.arg(ordner));
        schreiben(ziel);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    m_letzteDatei = ziel;
    meldungen().information(u"Datei wurde erstellt"_s);
}

void TScanToPDF::PDFExportieren()
{
    // ablegen() is not reached in this case, so scanBeendet is emitted here.
    if (m_seiten.vorhandeneSeiten().isEmpty()) {
        meldungen().warning(u"Es gibt keine gescannte Seite."_s);
        emit scanBeendet();
        return;
    }
    ablegen(u".pdf"_s, [this](const QString &ziel) {
        const kalvero::report::PreparedReport bericht = berichtVorbereiten();
        // GF needs no check at this point: berichtVorbereiten() has thrown if it is null.
        kalvero::report::PdfOptions optionen = GF->berichte().pdfOptionen();
        optionen.embeddedFonts = false;
        optionen.printOptimized = true;
        optionen.background = false;
        optionen.compressed = true;
        QDir().mkpath(scanTempordner());
        // The PDF is finished in the temp folder before the target is touched, so an export that
        // fails leaves an existing file there as it was.
        const QString export_ = scanTempordner() + scanbericht + u".pdf"_s;
        kalvero::report::writePdfFile(bericht, optionen, export_);
        kalvero::copyFileDurably(export_, ziel);
    });
}

void TScanToPDF::JPGSpeichern()
{
    // Without a page on screen the path is empty and the image null, so this case and a missing
    // file share one branch.
    const QImage bild(m_aktuelleSeite > 0 ? m_seiten.bmp(m_aktuelleSeite) : QString());
    if (bild.isNull()) {
        // zielordnerPruefen() gives its own message when there is no folder, so only one of the
        // two warnings appears.
        if (!zielordnerPruefen().isEmpty())
            meldungen().warning(dateiFehlt);
        emit scanBeendet();
        return;
    }
    // bild may be captured by reference because ablegen() calls the function before it returns.
    ablegen(u".jpg"_s, [&bild](const QString &ziel) {
        // Written under a temporary name first, so a failed save does not damage a file already
        // standing under the final name.
        const QString zwischen = kalvero::temporaryNameBeside(ziel);
        if (!bild.save(zwischen, "JPG")) {
            QFile::remove(zwischen);
            throw kalvero::Error(u"Die Datei „%1“ konnte nicht geschrieben werden."_s.arg(ziel));
        }
        kalvero::replaceFile(zwischen, ziel);
    });
}

// Needs neither a target folder nor a scanned page; without pages the report gets an empty page
// list.
void TScanToPDF::BerichtsVorschau()
{
    try {
        const kalvero::report::PreparedReport bericht = berichtVorbereiten();
        kalvero::report::showReportPreview(bericht, u" - "_s + scanbericht, this, {});
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TScanToPDF::BerichtsBearbeitung()
{
    if (!GF)
        return;
    Berichtsausgabe &ausgabe = GF->berichte();
    ausgabe.kontext.berichtsname = scanbericht;
    if (DM2)
        ausgabe.kontext.setBerichtsdaten(1, DM2->tablesysdat);
    ausgabe.BerichtsBearbeitung();
}

void TScanToPDF::OptionenZeigen()
{
    const QString name = geraet();
    if (name.isEmpty()) {
        meldungen().warning(u"Es wurde kein Scanner gefunden."_s);
        return;
    }
    // The signal with the options carries no device name, so it is kept here for
    // optionenAnzeigen() to store the values under.
    m_optionengeraet = name;
    beschaeftigt(true);
    m_status->setText(u"Einstellungen werden gelesen …"_s);
    m_auftrag->optionenLesen(name);
}

void TScanToPDF::optionenAnzeigen(const QList<kalvero::scan::ScanOption> &optionen)
{
    beschaeftigt(false);
    TScanOptionen dialog(m_scanner->currentText(), optionen, m_einstellungen.value(m_optionengeraet), this);
    // Cancelling keeps the stored values. After OK the entry can be replaced as a whole, because
    // werte() already includes the earlier choices.
    if (dialog.exec() == QDialog::Accepted)
        m_einstellungen.insert(m_optionengeraet, dialog.werte());
}

TScanToPDF *scanfensterZeigen(std::function<QString()> zielordner)
{
    // Becomes null when the window is destroyed, for instance together with Form1, and the next
    // call then creates a new one.
    static QPointer<TScanToPDF> fenster;
    if (!fenster)
        fenster = new TScanToPDF({}, Form1);
    // Set on each call, so a reused window files for the present caller; this is also why the
    // constructor can be given an empty function.
    fenster->setZielordner(std::move(zielordner));
    fenster->showNormal();
    fenster->raise();
    fenster->activateWindow();
    return fenster;
}
