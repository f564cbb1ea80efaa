#pragma once

#include "core/common/dateiverschluesselung.h"
#include "core/common/einstellungsini.h"
#include "core/common/tokenablage.h"
#include "platform/ini/inifile.h"

#include <QObject>
#include <memory>

class Berichtsausgabe;
class Googleabgleich;
class FensterBerichtsgeraete;
class QWidget;
class SendMailUebergabe;
class TEingabedialog;

namespace kalvero::db {
class Connection;
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// The shared-routines module: holds the settings ini for the whole run, the
// components that many windows share and the routines that need the program's
// state (settings, main database, log, maker hosts). Routines that need none of
// it are plain functions: roundkfm.h, textroutinen.h, translation.h.
// Its one instance is GF, created after the main window and the data module.
class TGF : public QObject
{
    Q_OBJECT

public:
    explicit TGF(const QString &programmpfad, QObject *parent = nullptr);
    ~TGF() override;

    // Aktualisierung.INI, open for the run; every write goes to the file at once.
    Einstellungsini &einstellungsini()
    {
        return *m_einstellungsini;
    }
    kalvero::IniFile &einstellungen()
    {
        return m_einstellungsini->ini();
    }

    // One line in the day's log file; never throws.
    void writelogentry(const QString &entrytext) const;

    // The common look and the layout bindings (see translation.h) with the
    // program's window-size and grid-layout files.
    void translation(QWidget *formname);
    // Opens the help page (lower-cased) below the help host in the browser.
    // Nothing happens without a configured help host; failures are not reported.
    void hilfeaufruf(const QString &urlpart);

    // The contact values of kontaktwerte.h on the main database.
    QString archivreferenzholen(const QString &Kundennummer);
    double stundensatzholen(const QString &Kundennummer);

    // The internet check; sets oeffentlicheip. Offline without a configured host.
    bool checkinternetconnection();
    // Reports new portfolio securities numbers to the maker's securities pool
    // (see wknpool.h); nothing happens without a configured customer-area host.
    void wknpooluebermitteln();

    // Phone-number index and birthday register (kontaktindex.cpp).
    bool RegisterPhoneNumber(const QString &Telefonnummer, const QString &Kundennummer, const QString &Name2,
        const QString &Name1, const QString &apid);
    void registergeburtstage(const QString &GebReferenz, bool Loeschung);

    // Quick search (contacts/schnellsuche.cpp). Shows the result dialog modally; afterwards
    // ergebnis() of the dialog's query tells whether a row was picked.
    int SchnellsucheMulti(const QString &verbindung, const QString &profil, const QString &suchfeld1,
        const QString &suchfeld2, const QString &suchfeld3, const QString &suchfeld4, const QString &suchfeld5,
        const QString &starttext, bool autoClose);

    // Hands a message to the desktop's mail program and reports the result. The
    // mail program always shows its compose window, takes its own sender and shows
    // the attachment under its file name, so ShowDialog, DisplayFileName, ToName,
    // FromAdress and FromName do not reach it.
    void SendMail(const QString &Subject, const QString &Mailtext, bool ShowDialog,
        const QString &DisplayFileName, const QString &AttachedFileName, const QString &ToAdress,
        const QString &ToName, const QString &FromAdress, const QString &FromName);
    // The program SendMail starts ("xdg-email"); tests put a stand-in here.
    void setzeMailprogramm(const QString &programm)
    {
        m_mailprogramm = programm;
    }

    // The report verbs with their context: a window sets berichte().kontext and
    // calls a verb (see core/report/berichtsausgabe.h).
    Berichtsausgabe &berichte();
    void BerichtsBearbeitung();
    void BerichtsVorschau();
    void BerichtsDruck();
    void BerichtsDruckKopie();
    void BerichtsExport();
    bool BerichtsVersand();

    // Shared components. The input dialogs are made at their first use, so rules
    // that only need the settings run without a screen.
    TEingabedialog &AdvInputTaskDialog1();
    TEingabedialog &AdvInputTaskMitCombo();
    const TDateiverschluesselung &AESM() const
    {
        return m_aesm;
    }
    Tokenablage &googleTokens()
    {
        return *m_googleTokens;
    }
    Tokenablage &googleContactsTokens()
    {
        return *m_googleContactsTokens;
    }
    // The Google calendar and contacts routines (GoogleConnect ... googlekontaktspeichern) on the
    // main database, with the installation's client and addresses; made at the first use.
    Googleabgleich &google();

    // The module's datasets, on the data module's main connection as it is now.
    kalvero::db::QueryDataset &query(); // scratch
    kalvero::db::QueryDataset &queryTelefonnummern(); // SELECT * FROM Telefonnummern
    kalvero::db::QueryDataset &queryRegGeb(); // birthday source; its user sets the statement
    kalvero::db::QueryDataset &queryHLPTermine(); // appointments of the Google calendar sync
    kalvero::db::QueryDataset &queryEinzeltermin(); // one appointment; its user sets the statement

    void queryHLPTermineNewRecord(kalvero::db::Dataset &daten);
    void queryHLPTermineBeforePost(kalvero::db::Dataset &daten);

private:
    void flagsLesen();
    kalvero::db::Connection &hauptverbindung() const;
    kalvero::db::QueryDataset &aufHauptverbindung(kalvero::db::QueryDataset &daten) const;
    kalvero::db::QueryDataset *neueAbfrage(const QString &sql);

    QString m_programmpfad;
    QString m_logpfad;
    QString m_mailprogramm = QStringLiteral("xdg-email");
    std::unique_ptr<Einstellungsini> m_einstellungsini;
    std::unique_ptr<TEingabedialog> m_eingabe;
    std::unique_ptr<TEingabedialog> m_eingabeMitAuswahl;
    TDateiverschluesselung m_aesm;
    std::unique_ptr<Tokenablage> m_googleTokens;
    std::unique_ptr<Tokenablage> m_googleContactsTokens;
    std::unique_ptr<Googleabgleich> m_google;
    kalvero::db::QueryDataset *m_query;
    kalvero::db::QueryDataset *m_queryTelefonnummern;
    kalvero::db::QueryDataset *m_queryRegGeb;
    kalvero::db::QueryDataset *m_queryHLPTermine;
    kalvero::db::QueryDataset *m_queryEinzeltermin;
    std::unique_ptr<FensterBerichtsgeraete> m_berichtsgeraete;
    std::unique_ptr<SendMailUebergabe> m_berichtsmail;
    std::unique_ptr<Berichtsausgabe> m_berichte;
};

extern TGF *GF;
