#pragma once

#include "core/report/berichtsgeraete.h"
#include "core/report/berichtskontext.h"
#include "core/report/mailuebergabe.h"
#include "platform/ini/inifile.h"
#include "platform/report/reportengine.h"

#include <QDateTime>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Extension of the report template files.
inline const QString Berichtsendung = QStringLiteral(".kbr");

// What the report verbs read from the running program.
struct Berichtsumgebung
{
    std::function<QString()> programmpfad; // ends with '/'
    std::function<QString()> zentraleberichtepfad; // ends with '/'; empty before the first connect
    std::function<QSqlDatabase()> hauptdatenbank; // invalid while disconnected
    std::function<QDateTime()> jetzt;
    QString herstellerAdresse; // the maker's web address in the title of exported PDFs
    // Show the print dialog before a print and before a copy print: the program-wide
    // flags read from the settings ini. Unset: shown, as the ini's default says.
    std::function<bool()> druckdialog;
    std::function<bool()> druckdialogkopie;
};

// The template a report name resolves to: the program folder's, replaced by the
// user's own and then by the central one where those exist (the last found wins).
// The result need not exist.
QString berichtsdateiFinden(const QString &programmpfad, const QString &eigeneberichtepfad,
    const QString &zentraleberichtepfad, const QString &berichtsname);

// A report name that a user may have typed must stay a plain file name.
bool berichtsnameZulaessig(const QString &berichtsname);

// The six report verbs of the shared routines: a window fills the context and
// calls one verb. Each verb clears the context when it ends.
class Berichtsausgabe
{
public:
    Berichtsausgabe(Berichtsumgebung umgebung, kalvero::IniFile &einstellungen, Berichtsgeraete &geraete,
        MailUebergabe &mail);

    Berichtskontext kontext;

    void BerichtsBearbeitung();
    void BerichtsVorschau();
    void BerichtsDruck();
    void BerichtsDruckKopie();
    void BerichtsExport();
    // The PDF for the mail; true when it was written. With mailmiteditor set the
    // caller attaches berichtspdfdatei() in its own mail editor, otherwise it goes
    // to the mail hand-off, which reports its result. A failed export is reported
    // and the hand-off still runs, reporting the missing attachment.
    bool BerichtsVersand();

    // The common first step of every verb: binds the datasets of the context and
    // resolves the template. False (with a message) for a name that is no plain
    // file name. Windows that run the engine themselves call it directly, then
    // berichtsdaten() and pdfOptionen(), and leereKontext() at the end.
    bool fastreportsettings();
    kalvero::report::ReportData berichtsdaten() const;
    kalvero::report::PdfOptions pdfOptionen() const;
    void leereKontext();

    QString berichtsdatei() const
    {
        return m_berichtsdatei;
    }
    QString eigeneberichtepfad() const
    {
        return m_eigeneberichtepfad;
    }
    QString berichtspdfdatei() const
    {
        return m_berichtspdfdatei;
    }
    QString berichtsanzeigename() const
    {
        return m_berichtsanzeigename;
    }
    QString kopiensektion() const
    {
        return m_kopiensektion;
    }

private:
    struct Bindung
    {
        QString name;
        QPointer<kalvero::db::Dataset> dataset;
    };

    QString temppfad() const;
    // Reads and lays out the resolved template; shows the warnings of the layout.
    kalvero::report::PreparedReport vorbereiten();
    void drucken(const QString &sektion, const std::function<bool()> &dialog);
    void kopienMerken(const QString &berichtsname, int kopien);
    void pdfOptionenSchreiben(const kalvero::report::PdfOptions &optionen);

    Berichtsumgebung m_umgebung;
    kalvero::IniFile &m_einstellungen;
    Berichtsgeraete &m_geraete;
    MailUebergabe &m_mail;

    QList<Bindung> m_bindungen;
    QString m_berichtsdatei;
    QString m_eigeneberichtepfad;
    QString m_berichtspdfdatei;
    QString m_berichtsanzeigename;
    QString m_kopiensektion;
};
