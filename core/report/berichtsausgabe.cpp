/*
 * Runs the report verbs: edit, preview, print, copy print, PDF export and mail. Each verb sets a
 * guard that empties the context at its end, then lets fastreportsettings() bind the datasets and
 * resolve the template. The work follows inside mitMeldung(), which turns exceptions into
 * messages: vorbereiten() lays the report out for printer, preview or PDF, while editing passes
 * the template file itself to the designer. File names and the copy section are members that
 * outlast the verb, so callers can still read them after the context is empty.
 */
#include "core/report/berichtsausgabe.h"

#include "core/common/messagesink.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/templateparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

// Prints and copy prints keep their counts in separate sections, each under the report's name.
const QString SektionKopien = u"KOPIEN"_s;
const QString SektionKopieKopien = u"COPYKOPIEN"_s;
const QString SektionPdf = u"PDF"_s;

// Every verb leaves an empty context behind, whichever way it ends.
class KontextLeerenAmEnde
{
public:
    explicit KontextLeerenAmEnde(Berichtsausgabe &ausgabe)
        : m_ausgabe(ausgabe)
    { }
    ~KontextLeerenAmEnde()
    {
        m_ausgabe.leereKontext();
    }
    // A copy would clear the context a second time, possibly while the verb still needs it.
    KontextLeerenAmEnde(const KontextLeerenAmEnde &) = delete;
    KontextLeerenAmEnde &operator=(const KontextLeerenAmEnde &) = delete;

private:
    Berichtsausgabe &m_ausgabe;
};

// Runs a step of a verb; a failure becomes the given message, followed by its cause.
// A silent abort of a dataset handler stays silent. True when the step succeeded.
template <typename Schritt> bool mitMeldung(const QString &meldung, Schritt schritt)
{
    // Handlers are tried in order, so the one for Abort has to stay ahead of the general one to
    // keep an abort silent.
    try {
        schritt();
        return true;
    } catch (const kalvero::db::Abort &) {
        return false;
    } catch (const std::exception &fehler) {
        const QString ursache = QString::fromUtf8(fehler.what());
        // An empty message shows the cause alone, without a blank first line.
        meldungen().error(meldung.isEmpty() ? ursache : meldung + u'\n' + ursache);
        return false;
    }
}

// A folder that happens to bear the template's name does not count.
bool vorhanden(const QString &datei)
{
    return !datei.isEmpty() && QFileInfo(datei).isFile();
}

} // namespace

QString berichtsdateiFinden(const QString &programmpfad, const QString &eigeneberichtepfad,
    const QString &zentraleberichtepfad, const QString &berichtsname)
{
    // Folder and name are joined without a separator, so the paths must end with '/'. With the
    // name "Liste" present in all three folders, datei goes from the program's Liste.kbr to the
    // user's and ends at the central one.
    const QString dateiname = berichtsname + Berichtsendung;
    QString datei = programmpfad + dateiname;
    if (vorhanden(eigeneberichtepfad + dateiname))
        datei = eigeneberichtepfad + dateiname;
    // With an empty central path the bare file name would be looked up in the working directory,
    // hence the first test.
    if (!zentraleberichtepfad.isEmpty() && vorhanden(zentraleberichtepfad + dateiname))
        datei = zentraleberichtepfad + dateiname;
    return datei;
}

bool berichtsnameZulaessig(const QString &berichtsname)
{
    // The leading dot rules out hidden files, and ".." is refused anywhere: "Liste 1.2" passes,
    // "Liste..2" does not.
    if (berichtsname.trimmed().isEmpty() || berichtsname.startsWith(u'.') || berichtsname.contains(u".."_s))
        return false;
    // Both slashes are refused on every platform, and so are control characters such as tab or
    // line break.
    for (const QChar zeichen : berichtsname) {
        if (zeichen == u'/' || zeichen == u'\\' || zeichen.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

Berichtsausgabe::Berichtsausgabe(
    Berichtsumgebung umgebung, kalvero::IniFile &einstellungen, Berichtsgeraete &geraete, MailUebergabe &mail)
    : m_umgebung(std::move(umgebung))
    , m_einstellungen(einstellungen)
    , m_geraete(geraete)
    , m_mail(mail)
{ }

QString Berichtsausgabe::temppfad() const
{
    // Only builds the path; the verbs that write there create the folder first.
    return m_umgebung.programmpfad() + u"temp/"_s;
}

bool Berichtsausgabe::fastreportsettings()
{
    // Bindings of an earlier call are dropped, so calling this repeatedly does not add the same
    // dataset twice.
    m_bindungen.clear();
    for (int slot = 1; slot <= Berichtskontext::Datenplaetze; ++slot) {
        kalvero::db::Dataset *dataset = kontext.berichtsdaten(slot);
        if (!dataset)
            continue;
        // Templates address a dataset by the name the program gives it (tablestamm, ...), and
        // by its slot (berichtsdaten2), which lets windows that fill a slot with different
        // datasets share one template (the label sheets of the contact list and the mail merge).
        const QString slotname = u"berichtsdaten%1"_s.arg(slot);
        // A dataset named tablestamm in slot 2 is bound as tablestamm and as berichtsdaten2; one
        // already named berichtsdaten2 is bound once.
        if (!dataset->objectName().isEmpty() && dataset->objectName() != slotname)
            m_bindungen.append({ dataset->objectName(), dataset });
        m_bindungen.append({ slotname, dataset });
    }
    const QString programmpfad = m_umgebung.programmpfad();
    m_eigeneberichtepfad = programmpfad + u"EigeneBerichte/"_s;
    QDir().mkpath(m_eigeneberichtepfad);
    if (!berichtsnameZulaessig(kontext.berichtsname)) {
        // Cleared so that a refused name does not leave the template of the previous report
        // behind.
        m_berichtsdatei.clear();
        meldungen().error(kontext.berichtsname.trimmed().isEmpty()
                ? u"Es wurde kein Bericht angegeben."_s
                : u"Der Berichtsname „%1“ ist ungültig: er darf weder „/“ noch „\\“ noch „..“ enthalten."_s
                      .arg(kontext.berichtsname));
        return false;
    }
    m_berichtsdatei = berichtsdateiFinden(
        programmpfad, m_eigeneberichtepfad, m_umgebung.zentraleberichtepfad(), kontext.berichtsname);
    // True means that the name is usable, not that the template exists; the verbs test that
    // themselves.
    return true;
}

// Builds new report data from the current bindings and context on each call, so it must run after
// fastreportsettings() and before leereKontext().
ReportData Berichtsausgabe::berichtsdaten() const
{
    ReportData daten;
    for (const Bindung &bindung : m_bindungen) {
        // The binding holds a QPointer, which is null if the dataset was destroyed after it was
        // bound; such a source is left out.
        if (bindung.dataset)
            daten.addSource(bindung.name, std::make_unique<DatasetRowSource>(*bindung.dataset));
    }
    // Numbers are padded to two digits, so variable 5 is called berichtsvariable05 in a template.
    for (int nummer = 1; nummer <= Berichtskontext::Variablen; ++nummer)
        daten.setVariable(
            u"berichtsvariable%1"_s.arg(nummer, 2, 10, QLatin1Char('0')), kontext.berichtsvariable(nummer));
    daten.setVariable(u"berichttempdateipfad"_s, temppfad());
    daten.database = m_umgebung.hauptdatenbank();
    daten.pictureFolders = { m_umgebung.programmpfad() };
    daten.now = m_umgebung.jetzt();
    return daten;
}

PdfOptions Berichtsausgabe::pdfOptionen() const
{
    PdfOptions optionen;
    optionen.title = u"PDF produced with Ostrel-Software"_s;
    if (!m_umgebung.herstellerAdresse.isEmpty())
        optionen.title += u" (%1)"_s.arg(m_umgebung.herstellerAdresse);
    // The defaults here apply until pdfOptionenSchreiben() has stored a choice; both methods must
    // use the same keys.
    optionen.embeddedFonts = m_einstellungen.readBool(SektionPdf, u"EmbeddedFonts"_s, false);
    optionen.printOptimized = m_einstellungen.readBool(SektionPdf, u"PrintOptimized"_s, true);
    optionen.background = m_einstellungen.readBool(SektionPdf, u"Background"_s, false);
    optionen.compressed = m_einstellungen.readBool(SektionPdf, u"Compressed"_s, true);
    return optionen;
}

// The title is not stored, since pdfOptionen() builds it anew each time.
void Berichtsausgabe::pdfOptionenSchreiben(const PdfOptions &optionen)
{
    m_einstellungen.writeBool(SektionPdf, u"EmbeddedFonts"_s, optionen.embeddedFonts);
    m_einstellungen.writeBool(SektionPdf, u"PrintOptimized"_s, optionen.printOptimized);
    m_einstellungen.writeBool(SektionPdf, u"Background"_s, optionen.background);
    m_einstellungen.writeBool(SektionPdf, u"Compressed"_s, optionen.compressed);
}

// Template and PDF paths are kept, so berichtspdfdatei() still answers after BerichtsVersand() has
// ended.
void Berichtsausgabe::leereKontext()
{
    kontext.leeren();
    m_bindungen.clear();
}

// Needs the template path from fastreportsettings(). Exceptions from reading or layout pass
// through, which is why the verbs call it inside mitMeldung(); warnings are shown but do not stop
// the report.
PreparedReport Berichtsausgabe::vorbereiten()
{
    const ReportTemplate vorlage = TemplateParser::load(m_berichtsdatei);
    ReportData daten = berichtsdaten();
    PreparedReport bericht = ReportEngine::prepare(vorlage, daten);
    if (!bericht.warnings.isEmpty())
        meldungen().warning(
            u"Hinweise zum Bericht „%1“:\n%2"_s.arg(kontext.berichtsname, bericht.warnings.join(u'\n')));
    return bericht;
}

void Berichtsausgabe::kopienMerken(const QString &berichtsname, int kopien)
{
    // The section is empty until the first print or copy print, and until then a print from the
    // preview stores no count. Later previews use the section set last.
    if (m_kopiensektion.isEmpty())
        return;
    try {
        m_einstellungen.writeInteger(m_kopiensektion, berichtsname, kopien);
    } catch (const std::exception &) {
        // The count is only a proposal for the next print; a failed write is not worth a message.
    }
}

void Berichtsausgabe::BerichtsBearbeitung()
{
    const KontextLeerenAmEnde leeren(*this);
    if (!fastreportsettings())
        return;
    // The user always edits a private copy in the own-reports folder.
    const QString dateiname = kontext.berichtsname + Berichtsendung;
    // Replaces the path just resolved: even where a central template would win for printing, the
    // user's own file is the one edited.
    m_berichtsdatei = m_eigeneberichtepfad + dateiname;
    // The program's template is copied only if no own file exists, so earlier edits are never
    // overwritten. The copy takes over the source's permissions, which may be read-only, so write
    // access for the owner is set explicitly.
    if (!QFileInfo::exists(m_berichtsdatei)
        && QFile::copy(m_umgebung.programmpfad() + dateiname, m_berichtsdatei))
        QFile::setPermissions(m_berichtsdatei,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther);
    // The designer gets a function rather than finished data, so it can request fresh data while
    // open; the context is emptied only after it closes.
    mitMeldung({}, [&] { m_geraete.entwerfen(m_berichtsdatei, [this] { return berichtsdaten(); }); });
}

void Berichtsausgabe::BerichtsVorschau()
{
    const KontextLeerenAmEnde leeren(*this);
    if (!fastreportsettings() || !vorhanden(m_berichtsdatei))
        return;
    const QString berichtsname = kontext.berichtsname;
    mitMeldung({}, [&] {
        const PreparedReport bericht = vorbereiten();
        m_geraete.vorschau(bericht, u" - "_s + QFileInfo(m_berichtsdatei).fileName(),
            [this, berichtsname](int kopien) { kopienMerken(berichtsname, kopien); });
    });
}

void Berichtsausgabe::BerichtsDruck()
{
    // Set before printing because kopienMerken() writes to this section, which has to be the one
    // drucken() reads from.
    m_kopiensektion = SektionKopien;
    drucken(SektionKopien, m_umgebung.druckdialog);
}

void Berichtsausgabe::BerichtsDruckKopie()
{
    m_kopiensektion = SektionKopieKopien;
    // The template marks the copy; the context is cleared afterwards, so the next
    // print sees the variable empty again.
    kontext.setBerichtsvariable(5, u"Copy"_s);
    drucken(SektionKopieKopien, m_umgebung.druckdialogkopie);
}

void Berichtsausgabe::drucken(const QString &sektion, const std::function<bool()> &dialog)
{
    const KontextLeerenAmEnde leeren(*this);
    if (!fastreportsettings() || !vorhanden(m_berichtsdatei))
        return;
    // Tested before the layout, so no report is prepared that cannot be printed.
    if (!m_geraete.druckerVorhanden()) {
        meldungen().warning(
            u"Es ist kein Drucker eingerichtet. Der Bericht lässt sich aber als PDF exportieren."_s);
        return;
    }
    const QString berichtsname = kontext.berichtsname;
    mitMeldung({}, [&] {
        const PreparedReport bericht = vorbereiten();
        // A report without a stored count is proposed with one copy. If 3 is stored and the user
        // prints 2, then 2 is proposed next time; a cancel returns nothing and leaves the 3.
        const int kopien = m_einstellungen.readInteger(sektion, berichtsname, 1);
        if (const auto gedruckt = m_geraete.drucken(bericht, kopien, !dialog || dialog()))
            kopienMerken(berichtsname, *gedruckt);
    });
}

void Berichtsausgabe::BerichtsExport()
{
    const KontextLeerenAmEnde leeren(*this);
    if (!fastreportsettings())
        return;
    // A plain file name here, set even if the template is missing; BerichtsVersand() stores the
    // full path in the same member.
    m_berichtspdfdatei = kontext.berichtsname + u".pdf"_s;
    if (!vorhanden(m_berichtsdatei))
        return;
    // Lives outside the step because a cancelled save dialog also counts as success; only a filled
    // ziel shows that a file was written.
    std::optional<QString> ziel;
    const bool erstellt = mitMeldung(u"Export konnte nicht durchgeführt werden."_s, [&] {
        PdfOptions optionen = pdfOptionen();
        const PreparedReport bericht = vorbereiten();
        QDir().mkpath(temppfad());
        ziel = m_geraete.pdfZielWaehlen(temppfad() + m_berichtspdfdatei, optionen);
        if (ziel) {
            writePdfFile(bericht, optionen, *ziel);
            m_geraete.dateiOeffnen(*ziel);
        }
        // Also reached after a cancelled dialog, but skipped when an exception ends the step.
        pdfOptionenSchreiben(optionen);
    });
    if (erstellt && ziel)
        meldungen().information(u"Die gewünschte Datei wurde erstellt: "_s + m_berichtspdfdatei);
}

bool Berichtsausgabe::BerichtsVersand()
{
    const KontextLeerenAmEnde leeren(*this);
    m_berichtsanzeigename = kontext.berichtsname + u".pdf"_s;
    if (!fastreportsettings())
        return false;
    // Reports carry personal data: the PDF goes to the program's temp folder, for the owner only.
    QDir().mkpath(temppfad());
    const QString ziel = temppfad() + m_berichtsanzeigename;
    // The PDF of an earlier run has the same name; left in place, it could be mailed as the
    // current report if this run fails.
    QFile::remove(ziel);
    m_berichtspdfdatei.clear();
    if (!vorhanden(m_berichtsdatei)) {
        meldungen().error(u"Datei zum Anhängen nicht gefunden."_s);
        return false;
    }
    const bool erstellt = mitMeldung(
        u"Datei konnte nicht erstellt werden."_s, [&] { writePdfFile(vorbereiten(), pdfOptionen(), ziel); });
    if (!erstellt)
        QFile::remove(ziel); // a half-written PDF must not go out
    // Set even after a failure, so with mailmiteditor the caller has to go by the return value,
    // not by the path.
    m_berichtspdfdatei = ziel;
    if (kontext.mailmiteditor)
        return erstellt;
    // Must happen before the guard empties the context. The value returned below tells whether the
    // PDF was written, not whether the mail went out.
    m_mail.senden({ kontext.berichtsmailbetreff, kontext.berichtsmailtext, m_berichtsanzeigename, ziel,
        kontext.berichtsmailempfaenger });
    return erstellt;
}
