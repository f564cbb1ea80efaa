/*
 * Provides the shared services that windows reach through the global GF: settings, queries, mail,
 * calendar synchronisation and reports. The constructor opens the settings ini, creates the
 * queries without a connection and copies startup values into pw(). The main connection belongs to
 * DM2 and can come and go, so it is looked up at each use: the query accessors rebind their
 * dataset, and hauptverbindung() throws when there is none. Dialogs, Google access and report
 * output are built at their first use and kept. Many methods are thin wrappers that add paths,
 * connection or logging to a free function of the same name.
 */
#include "core/common/gf.h"

#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsgeraete.h"
#include "core/report/mailuebergabe.h"
#include "core/report/mitgelieferteberichte.h"
#include "platform/app/clock.h"

#include "core/datamodule/dm2.h"
#include "core/google/googleabgleich.h"
#include "core/common/eingabedialog.h"
#include "core/online/herstellerdienste.h"
#include "core/records/kontaktwerte.h"
#include "core/records/terminregeln.h"
#include "core/common/mailuebergabe.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/start/seams.h"
#include "core/common/translation.h"
#include "core/online/wknpool.h"
#include "platform/app/installationsettings.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "platform/log/dailylog.h"

#include <QFile>
#include <QFileInfo>

// The constructor does not set this pointer; the destructor clears it if it still points to the
// dying object.
TGF *GF = nullptr;

using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace {

// The shipped report templates are copied into the program folder when they are
// missing there; a template the user changed in place is never overwritten.
void mitgelieferteBerichteKopieren(const QString &programmpfad)
{
    for (const QString &vorlage : mitgelieferteBerichtsvorlagen()) {
        // The name is appended without a separator, so programmpfad must end with one. The
        // constructor relies on the same rule: "/opt/app/" gives "/opt/app/log/" and
        // "/opt/app/google.ini".
        const QString ziel = programmpfad + QFileInfo(vorlage).fileName();
        // QFile::copy() takes over the permissions of the source, so write access for the owner is
        // set explicitly; a copy of a read-only template could not be edited otherwise. A failed
        // copy is passed over without a message.
        if (!QFileInfo::exists(ziel) && QFile::copy(vorlage, ziel))
            QFile::setPermissions(ziel, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther);
    }
}

} // namespace

TGF::TGF(const QString &programmpfad, QObject *parent)
    : QObject(parent)
    , m_programmpfad(programmpfad)
    , m_logpfad(programmpfad + QStringLiteral("log/"))
    , m_einstellungsini(
          std::make_unique<Einstellungsini>(programmpfad + QStringLiteral("Aktualisierung.INI")))
    , m_aesm(programmpfad)
    , m_googleTokens(std::make_unique<Tokenablage>(
          programmpfad + QStringLiteral("google.ini"), QStringLiteral("tokens")))
    , m_googleContactsTokens(std::make_unique<Tokenablage>(
          programmpfad + QStringLiteral("googlecontacts.ini"), QStringLiteral("tokens")))
{
    setObjectName(QStringLiteral("GF"));
    // The queries have no connection yet. Use them through their accessors, which supply it, and
    // not through the members.
    m_query = neueAbfrage(QString());
    m_queryTelefonnummern = neueAbfrage(QStringLiteral("SELECT * FROM Telefonnummern"));
    m_queryRegGeb = neueAbfrage(QString());
    m_queryHLPTermine = neueAbfrage(QStringLiteral("SELECT * FROM TermineNeu"));
    m_queryHLPTermine->setUpdateTable(QStringLiteral("TermineNeu"));
    // These hooks apply to this dataset alone: presets when a row is begun, the note rule before
    // it is posted.
    m_queryHLPTermine->onNewRecord = [this](Dataset &daten) { queryHLPTermineNewRecord(daten); };
    m_queryHLPTermine->beforePost = [this](Dataset &daten) { queryHLPTermineBeforePost(daten); };
    m_queryEinzeltermin = neueAbfrage(QString());

    const kalvero::InstallationSettings installation(programmpfad);
    // google() passes both values on when it creates its object, so they must be in pw() before
    // its first call.
    pw().googleclientid = installation.value(QStringLiteral("GoogleClientID"));
    pw().googleclientsecret = installation.value(QStringLiteral("GoogleClientSecret"));
    flagsLesen();
    mitgelieferteBerichteKopieren(programmpfad);
}

TGF::~TGF()
{
    // Runs before the members are destroyed, so the registered pointer never refers to a deleted
    // object. A different calendar registered meanwhile is left in place.
    if (m_google && googleKalender() == m_google.get())
        setzeGoogleKalender(nullptr);
    if (GF == this)
        GF = nullptr;
}

void TGF::flagsLesen()
{
    Programmwerte &werte = pw();
    // All flags are switched off first, so that an exception below leaves defined values. If
    // reading drucker2 throws, druckdialog keeps what was read and the other three stay false. A
    // missing key is no such case: drucker1 then reads as its default, true.
    werte.druckdialog = false;
    werte.druckdialogkopie = false;
    werte.hinweisfenstertermine = false;
    werte.starteostrelcallmonitor = false;
    // A flag that cannot be read stays off, as do the ones after it.
    try {
        werte.druckdialog = m_einstellungsini->lesen(einstellung::drucker1());
        werte.druckdialogkopie = m_einstellungsini->lesen(einstellung::drucker2());
        werte.hinweisfenstertermine = m_einstellungsini->lesen(einstellung::hinweisfenstertermine());
        werte.starteostrelcallmonitor = m_einstellungsini->lesen(einstellung::starteostrelcallmonitor());
    } catch (const std::exception &) { }
}

TEingabedialog &TGF::AdvInputTaskDialog1()
{
    // The dialog is reused, so title, instruction, content and text of the previous caller remain
    // until they are set again.
    if (!m_eingabe)
        m_eingabe = std::make_unique<TEingabedialog>(TEingabedialog::Art::Text);
    return *m_eingabe;
}

TEingabedialog &TGF::AdvInputTaskMitCombo()
{
    // Reused as well: the choices of the last caller stay in the list until setItems() replaces
    // them.
    if (!m_eingabeMitAuswahl)
        m_eingabeMitAuswahl = std::make_unique<TEingabedialog>(TEingabedialog::Art::Auswahl);
    return *m_eingabeMitAuswahl;
}

void TGF::writelogentry(const QString &entrytext) const
{
    kalvero::writeLogEntry(m_logpfad, entrytext);
}

void TGF::translation(QWidget *formname)
{
    // The leading :: is needed here and in the wrappers below, because the plain name would find
    // the method itself.
    if (formname)
        ::translation(*formname, { pw().fensterIni, pw().gitterIni });
}

void TGF::hilfeaufruf(const QString &urlpart)
{
    // " Termine/Neu " becomes "/termine/neu".
    const QString adresse = herstellerAdresse(
        m_programmpfad, Herstellerhost::Hilfe, QLatin1Char('/') + urlpart.trimmed().toLower());
    // Without an address or an installed browser function the call ends silently.
    if (!adresse.isEmpty() && seams().browserOeffnen)
        seams().browserOeffnen(adresse);
}

kalvero::db::Connection &TGF::hauptverbindung() const
{
    // The returned reference does not keep the connection alive, so callers should use it at once
    // and not store it.
    if (!DM2 || !DM2->ADOConnection1)
        throw kalvero::db::DbError(QStringLiteral("Es besteht keine Verbindung zur Datenbank."));
    return *DM2->ADOConnection1;
}

QString TGF::archivreferenzholen(const QString &Kundennummer)
{
    return ::archivreferenzholen(hauptverbindung(), pw().archivpfad, Kundennummer);
}

double TGF::stundensatzholen(const QString &Kundennummer)
{
    return ::stundensatzholen(hauptverbindung(), Kundennummer);
}

bool TGF::checkinternetconnection()
{
    QString adresse;
    const bool online = ::checkinternetconnection(m_programmpfad, &adresse);
    // Stored whatever the result, so the value from an earlier check is replaced even when this
    // one fails.
    pw().oeffentlicheip = adresse;
    return online;
}

void TGF::wknpooluebermitteln()
{
    // The address is checked before the connection is asked for, so without an address no DbError
    // can arise from a missing database.
    const QString adresse = herstellerAdresse(
        m_programmpfad, Herstellerhost::Kundenbereich, QStringLiteral("/kalvero/wknonline/wknpool.asp"));
    if (adresse.isEmpty())
        return;
    ::wknpooluebermitteln(hauptverbindung(), adresse, [this](const QString &text) { writelogentry(text); });
}

// The parameters with commented-out names are accepted but have no effect; only subject, text,
// attachment and recipient are passed on.
void TGF::SendMail(const QString &Subject, const QString &Mailtext, bool /*ShowDialog*/,
    const QString & /*DisplayFileName*/, const QString &AttachedFileName, const QString &ToAdress,
    const QString & /*ToName*/, const QString & /*FromAdress*/, const QString & /*FromName*/)
{
    const int ergebnis = mailUebergeben({ Subject, Mailtext, AttachedFileName, ToAdress }, m_mailprogramm);
    const Mailergebnistext meldung = mailErgebnistext(ergebnis);
    // An empty text means that this result needs no message.
    if (meldung.text.isEmpty())
        return;
    if (meldung.fehler)
        meldungen().error(meldung.text);
    else
        meldungen().information(meldung.text);
}

QueryDataset *TGF::neueAbfrage(const QString &sql)
{
    // The dataset is a child of this object and is deleted with it. With an empty sql the
    // statement is left for the user of the query to set.
    auto *daten = new QueryDataset(nullptr, this);
    if (!sql.isEmpty())
        daten->setSql(sql);
    return daten;
}

// The data module connects and disconnects the main database while the module
// lives; its datasets follow the connection when they are asked for.
QueryDataset &TGF::aufHauptverbindung(QueryDataset &daten) const
{
    const std::shared_ptr<kalvero::db::Connection> verbindung = DM2 ? DM2->ADOConnection1 : nullptr;
    // Rebinds only after a change, and sets null when the connection is gone. Code that keeps the
    // reference over a reconnect must call the accessor again to get the new connection.
    if (daten.connection() != verbindung)
        daten.setConnection(verbindung);
    return daten;
}

QueryDataset &TGF::query()
{
    return aufHauptverbindung(*m_query);
}

QueryDataset &TGF::queryTelefonnummern()
{
    return aufHauptverbindung(*m_queryTelefonnummern);
}

QueryDataset &TGF::queryRegGeb()
{
    return aufHauptverbindung(*m_queryRegGeb);
}

Googleabgleich &TGF::google()
{
    // The function passed in looks up DM2 at each call and so follows a reconnect, whereas the
    // addresses and client values are determined once, here.
    if (!m_google)
        m_google = std::make_unique<Googleabgleich>(
            [] { return DM2 ? DM2->ADOConnection1 : nullptr; }, *m_googleTokens, *m_googleContactsTokens,
            Googleadressen::ausInstallation(m_programmpfad), Googleclient { pw().googleclientid, pw().googleclientsecret });
    return *m_google;
}

QueryDataset &TGF::queryHLPTermine()
{
    return aufHauptverbindung(*m_queryHLPTermine);
}

QueryDataset &TGF::queryEinzeltermin()
{
    return aufHauptverbindung(*m_queryEinzeltermin);
}

void TGF::queryHLPTermineNewRecord(Dataset &daten)
{
    // Every new row gets its own UID. The presets come after it and would win if they named the
    // same field.
    daten.setValue(QStringLiteral("UID"), kalvero::db::newGuid());
    for (const auto &[feld, wert] : synchronisierterTerminVorbelegung())
        daten.setValue(feld, wert);
}

void TGF::queryHLPTermineBeforePost(Dataset &daten)
{
    // Rows of the calendar synchronisation always carry a note, a blank at least.
    if (daten.value(QStringLiteral("TerminNotiz")).toString().isEmpty())
        daten.setValue(QStringLiteral("TerminNotiz"), QStringLiteral(" "));
}

Berichtsausgabe &TGF::berichte()
{
    if (!m_berichte) {
        // Devices and mail handover are created first and held as members, because the report
        // output receives them by reference and must not outlive them.
        m_berichtsgeraete = std::make_unique<FensterBerichtsgeraete>();
        m_berichtsmail = std::make_unique<SendMailUebergabe>();
        Berichtsumgebung umgebung;
        // The functions read pw() when they are called, so a changed path or print flag counts
        // without rebuilding the object. herstellerAdresse, in contrast, is fixed at this point.
        umgebung.programmpfad = [] { return pw().programmpfad; };
        umgebung.zentraleberichtepfad = [] { return pw().zentraleberichtepfad; };
        umgebung.hauptdatenbank = [] {
            // Without a connection the reports get an invalid QSqlDatabase here and not the
            // exception that hauptverbindung() throws.
            return DM2 && DM2->ADOConnection1 ? DM2->ADOConnection1->database() : QSqlDatabase();
        };
        umgebung.jetzt = [] { return kalvero::Clock::now(); };
        umgebung.druckdialog = [] { return pw().druckdialog; };
        umgebung.druckdialogkopie = [] { return pw().druckdialogkopie; };
        umgebung.herstellerAdresse = herstellerhostBasis(m_programmpfad, Herstellerhost::Marke);
        m_berichte = std::make_unique<Berichtsausgabe>(std::move(umgebung), einstellungen(), *m_berichtsgeraete,
                                                        *m_berichtsmail);
    }
    return *m_berichte;
}

void TGF::BerichtsBearbeitung()
{
    berichte().BerichtsBearbeitung();
}

void TGF::BerichtsVorschau()
{
    berichte().BerichtsVorschau();
}

void TGF::BerichtsDruck()
{
    berichte().BerichtsDruck();
}

void TGF::BerichtsDruckKopie()
{
    berichte().BerichtsDruckKopie();
}

void TGF::BerichtsExport()
{
    berichte().BerichtsExport();
}

bool TGF::BerichtsVersand()
{
    // Unlike the other report calls, this one hands a result back to the caller.
    return berichte().BerichtsVersand();
}
