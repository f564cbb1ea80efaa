#pragma once

#include "core/records/kontaktregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// The data module: owns the connections of the main program and every dataset that more
// than one window uses, each with its one data source (a model that any number of views
// can share). Its one instance is DM2.
//
// Datasets and data sources carry their component names as object names, so reports and
// grid layouts can name them, and dataset() finds them by name. The event handlers of the
// record rules are members named after dataset and event (tablestammBeforePost); nothing is
// opened and no connection exists when the module is created.
class TDM2 : public QObject
{
    Q_OBJECT

public:
    using Dataset = kalvero::db::Dataset;
    using TableDataset = kalvero::db::TableDataset;
    using QueryDataset = kalvero::db::QueryDataset;
    using DataSource = kalvero::db::DatasetModel;
    using ConnectionPtr = std::shared_ptr<kalvero::db::Connection>;

    explicit TDM2(QObject *parent = nullptr);
    ~TDM2() override;

    // Connections. Each is empty while disconnected; set them through the setters below so
    // that their datasets follow.
    ConnectionPtr ADOConnection1; // main database
    ConnectionPtr localconnect; // per-workstation settings file
    ConnectionPtr connBLZ; // bank codes
    ConnectionPtr ADOConnWKN; // full securities list
    ConnectionPtr ADOConnWKNMINI; // small securities file

    // ---- Contacts -------------------------------------------------------------------------
    QueryDataset *tablestamm; // the program's current contact
    QueryDataset *queryMAXR;
    QueryDataset *queryeinzelkontakt;
    QueryDataset *queryKundenwahl;
    QueryDataset *querykunden;
    QueryDataset *querysucheadressen;
    QueryDataset *tableAnrede;
    QueryDataset *querytitel;
    QueryDataset *queryfamilienstand;
    QueryDataset *querystaatsangehoerigkeit;
    QueryDataset *queryVerbund;
    QueryDataset *tablekontaktgespr;
    QueryDataset *tableletter2;
    QueryDataset *tablekundenemail;
    QueryDataset *tablekundenemailE;
    QueryDataset *queryGeburtsdaten;

    // ---- Lookup lists ---------------------------------------------------------------------
    TableDataset *tablewohnstatus;
    TableDataset *tablesuchmerkmale;
    TableDataset *tablebetreuer;
    TableDataset *tablekontaktvon;
    TableDataset *tableKDGroup;
    TableDataset *tablefilialen;
    TableDataset *tableLeistungsart;
    TableDataset *tablekundenklasse;
    TableDataset *tablelaender;
    TableDataset *tablePlz;
    QueryDataset *tableVorwahlen;
    QueryDataset *tableInstitut;
    QueryDataset *queryKontaktarten;
    TableDataset *tablevorlage;
    QueryDataset *tableBLZ; // on connBLZ

    // ---- Contracts, products and evaluations ---------------------------------------------
    QueryDataset *tableabschl;
    TableDataset *tablepschl;
    QueryDataset *tablePgroup;
    QueryDataset *queryFormeln;
    QueryDataset *queryDBExpertenStatus;
    QueryDataset *queryDBKarriereStatus;
    QueryDataset *tableverbkontr;
    QueryDataset *VerbKontrSumme;
    // Their statements: the contracts whose commission is open, with nurAbgerechnete only those
    // invoiced to the partner already.
    static QString verbuchungskontrolleSql(bool nurAbgerechnete);
    static QString verbKontrSummeSql(bool nurAbgerechnete);
    QueryDataset *tablequAbrechnung;
    // The statement of tablequAbrechnung: the unsettled contracts with their product and contact.
    static QString abrechnungSql();
    // The sums of the evaluations over contracts "a" (Anzahl, Umsatz, Provision, Bewertungszahl,
    // with mitAnzahlNG AnzahlNG, then UmsatzNG, ProvisionNG, BewertungNG).
    static QString auswertungssummen(bool mitAnzahlNG);
    // What each contract adds to those sums, in their order.
    static QStringList auswertungssummanden();
    // The evaluation queries take their period as the parameters PVON and PBIS; until a
    // window sets them they cover every contract.
    QueryDataset *tablequAbschluss;
    QueryDataset *tablequabschlG;
    QueryDataset *tablequAbschlussSumme;
    QueryDataset *tablequabschlussgruppiert;
    QueryDataset *tableabschlgruppiertPSchl;
    QueryDataset *tableASK;
    TableDataset *tablejahrdat;
    QueryDataset *tablePJahr;

    // ---- Portfolios and securities --------------------------------------------------------
    QueryDataset *tabledepbew;
    QueryDataset *tabledepotwert;
    QueryDataset *tabledepotwertsummen;
    QueryDataset *tabledepbewsummen;
    QueryDataset *querydepnam;
    QueryDataset *tablewkn; // on ADOConnWKNMINI until the securities window switches it
    TableDataset *tabledevisen;
    QueryDataset *queryWKNVersionINT;
    QueryDataset *queryWKNINT;
    QueryDataset *queryWKNVersionEXT; // on ADOConnWKNMINI
    QueryDataset *queryDevisenEXT; // on ADOConnWKNMINI
    QueryDataset *queryWKNEXT; // on ADOConnWKNMINI

    // ---- Billing --------------------------------------------------------------------------
    TableDataset *tableRechnung;
    TableDataset *tablepositionenRechnung; // detail of tableRechnung by Nummerkomplett
    QueryDataset *tablemaxnummer;
    QueryDataset *querySummen; // parameter Nummerkomplett: the invoice
    QueryDataset *tablesammelrechnung; // parameter SammelRENummer: the collective invoice
    QueryDataset *queryErtragR;
    TableDataset *tablestatus;
    TableDataset *tablezahlungsbedingungen;
    TableDataset *tablemengenarten;
    TableDataset *tablemahnungstexte;
    TableDataset *tableKonten;

    // ---- Calendar, activities and services ------------------------------------------------
    QueryDataset *tableTermine;
    QueryDataset *tablewiedervorlagen;
    QueryDataset *tablegespr;
    QueryDataset *tableleistungen;
    QueryDataset *tablegsk;
    QueryDataset *tablegesprALT;
    QueryDataset *queryterminehauptform;
    QueryDataset *queryAnzahlAlarm;
    QueryDataset *queryAlarms;
    TableDataset *tableCaller;
    QueryDataset *queryGoogleSettings;
    QueryDataset *queryGoogleCalendars;
    QueryDataset *queryGoogleContactGroups;

    // ---- Correspondence and reports -------------------------------------------------------
    QueryDataset *tableEmail;
    QueryDataset *tableEmailE;
    TableDataset *tableEmailtexte;
    TableDataset *tableAbsenderinfo;
    TableDataset *tableVerteilerliste;
    QueryDataset *queryEmailExport;
    TableDataset *tableEigeneBerichte;

    // ---- Settings, staff and access rights ------------------------------------------------
    TableDataset *tablesysdat;
    TableDataset *tablelocalsysdat; // on localconnect
    QueryDataset *querylokal; // scratch on localconnect
    QueryDataset *queryDBVersion;
    TableDataset *tableMitarbeiter;
    TableDataset *ADOUsers;
    TableDataset *ADOUserAccess; // detail of ADOUsers: LoginName -> UserName
    TableDataset *ADOPermissions;
    TableDataset *ADOGroups;
    TableDataset *ADOGroupAccess; // detail of ADOGroups by GroupName
    TableDataset *ADOGroupMembers;

    // The shared scratch query on the main database. Every use is self-contained: close it,
    // set the statement (values as parameters), then execute or open it and read at once.
    QueryDataset *ADOQuery1;

    // ---- Data sources ---------------------------------------------------------------------
    DataSource *sourcestamm, *sourceMAXR, *sourceeinzelkontakt, *sourceKundenwahl, *sourcequerykunden,
        *sourcesucheadressen, *sourceanrede, *sourcetitel, *sourcefamilienstand, *sourcestaatsangehoerigkeit,
        *sourceVerbund, *sourcekontaktgespr, *sourceletter2, *sourceKundenEmail, *sourcekundenEmailE,
        *sourceGeburtsdaten;
    DataSource *sourcewohnstatus, *SourceSuchMerkmale, *sourcebetreuer, *sourcekontaktvon, *sourcekdgroup,
        *sourcefilialen, *sourceleistungsart, *sourcekundenklasse, *sourcelaender, *sourceplz,
        *SourceVorwahlen, *sourceInstitut, *sourceKontaktarten, *sourcevorlage, *sourceblz;
    DataSource *sourceabschl, *sourcepschl, *sourcePgroup, *sourceFormeln, *sourceDBExpertenStatus,
        *sourceDBKarriereStatus, *sourceverbkontr, *sourceverbkontrsumme, *sourcequAbrechnung,
        *sourcequAbschluss, *sourcequAbschlG, *sourcequAbschlussSumme, *sourcequabschlussgruppiert,
        *sourceabschlgruppiertPschl, *sourceASK, *sourcejahrdat, *sourcePJahr;
    DataSource *sourceDepBew, *sourcedepotwert, *sourcedepotwertsummen, *sourcedepbewsummen, *sourcedepnam,
        *sourcewkn, *sourcedevisen, *sourceWKNVersionINT, *sourceWKNINT, *sourceWKNVersionEXT,
        *sourceDevisenEXT, *sourceWKNEXT;
    DataSource *sourceRechnung, *sourcePositionenRechnung, *sourcemaxnummer, *sourcequerysummen,
        *sourcesammelrechnung, *sourceErtragR, *sourceZahlungsbedingungen, *sourceMengenarten,
        *sourceMahnungstexte, *SourceKonten;
    DataSource *sourcetermine, *sourcewiedervorlagen, *sourcegespraeche, *sourceleistungen, *sourcegsk,
        *sourcegesprALT, *sourceterminehauptform, *sourceAnzahlAlarm, *sourceAlarms, *sourcecaller,
        *sourceGoogleSettings, *sourceGoogleCalendars, *sourceGoogleContactGroups;
    DataSource *sourceEmail, *sourceEmailE, *sourceEmailtexte, *sourceAbsenderinfo, *sourceVerteilerliste,
        *sourceEmailExport, *sourceEigeneBerichte;
    DataSource *sourcesysdat, *sourcelocalsysdat, *sourceDBVersion, *sourceMitarbeiter, *dsADOUsers,
        *dsADOUserAccess, *dsADOPermissions, *dsADOGroups, *dsADOGroupAccess, *dsADOGroupMembers;

    // ---- Connections and life cycle -------------------------------------------------------
    // Binds every dataset of the main database to the connection and gives each dataset its
    // own sort order back, as at creation (windows change them while they show them).
    void setzeHauptverbindung(ConnectionPtr verbindung);
    // Closes every dataset of the main database (those of every window included) and of both
    // securities files (a dataset that posts pending input before it closes does so) and
    // releases those connections; the windows' datasets get the next main connection.
    void trenneHauptverbindung();
    void setzeLokaleVerbindung(ConnectionPtr verbindung);
    void trenneLokaleVerbindung();
    // The bank codes and the small securities file; an empty pointer releases it.
    void setzeBankleitzahlenVerbindung(ConnectionPtr verbindung);
    void setzeWertpapierMiniVerbindung(ConnectionPtr verbindung);

    // A dataset by its component name, ignoring case; nullptr when there is none.
    Dataset *dataset(const QString &name) const;
    QList<Dataset *> datasets() const;
    // The datasets of the main database, for connect and disconnect.
    const QList<Dataset *> &hauptDatasets() const
    {
        return m_haupt;
    }
    // The datasets that the connect opens and that stay open for the rest of the run.
    QList<Dataset *> laufzeitDatasets() const;

    // The contract window and the position dialog, shown modally from inside the insert of a
    // new contract or position; they post or discard the new row before they return. Empty
    // while the window is not there: the new row then stays in insert for its caller.
    std::function<void()> einzelabschlussZeigen;
    std::function<void()> depotEinzelwertZeigen;
    // The invoice window, told that a new invoice was appended (it shows its first page and
    // puts the cursor into the customer box).
    std::function<void()> rechnungAngelegt;

    // ---- Record rules ---------------------------------------------------------------------
    // Contacts.
    void tablestammNewRecord(Dataset &dataset);
    void tablestammAfterInsert(Dataset &dataset);
    void tablestammBeforePost(Dataset &dataset);
    void tablestammAfterPost(Dataset &dataset);
    void tablestammBeforeDelete(Dataset &dataset);
    void tablestammBeforeClose(Dataset &dataset);
    void tableletter2NewRecord(Dataset &dataset);
    void queryGeburtsdatenNewRecord(Dataset &dataset);
    void tablekundenklasseNewRecord(Dataset &dataset);
    void tablePlzNewRecord(Dataset &dataset);
    void queryKontaktartenNewRecord(Dataset &dataset);
    // Contracts, portfolios and evaluations.
    void tableabschlNewRecord(Dataset &dataset);
    void tableabschlBeforePost(Dataset &dataset);
    void tableabschlAfterDelete(Dataset &dataset);
    void tableabschlBeforeClose(Dataset &dataset);
    void tablepschlNewRecord(Dataset &dataset);
    void queryDBExpertenStatusNewRecord(Dataset &dataset);
    void queryDBKarriereStatusNewRecord(Dataset &dataset);
    void tableverbkontrBeforePost(Dataset &dataset);
    void tablequAbschlussCalcFields(Dataset &dataset);
    void tablequAbschlGCalcFields(Dataset &dataset);
    void tablequabschlussgruppiertCalcFields(Dataset &dataset);
    void tablePJahrCalcFields(Dataset &dataset);
    void tablepschlAfterPost(Dataset &dataset);
    void tabledepbewNewRecord(Dataset &dataset);
    void tabledepbewAfterInsert(Dataset &dataset);
    void tabledepbewAfterPost(Dataset &dataset);
    void tabledepbewAfterDelete(Dataset &dataset);
    // Values the saved position (0: one was deleted) and reads the position lists afresh.
    void depotNeuBewerten(qlonglong nummer);
    void tabledepotwertNewRecord(Dataset &dataset);
    // Billing.
    void tableRechnungNewRecord(Dataset &dataset);
    void tableRechnungBeforeEdit(Dataset &dataset);
    void tableRechnungBeforePost(Dataset &dataset);
    void tableRechnungBeforeDelete(Dataset &dataset);
    void tablepositionenRechnungNewRecord(Dataset &dataset);
    void tablepositionenRechnungBeforeEdit(Dataset &dataset);
    void tablepositionenRechnungBeforePost(Dataset &dataset);
    void tablepositionenRechnungBeforeDelete(Dataset &dataset);
    void tableRechnungAfterScroll(Dataset &dataset);
    void tablepositionenRechnungAfterWrite(Dataset &dataset); // inside the write's transaction
    void tablepositionenRechnungAfterPost(Dataset &dataset); // after delete too
    // Calendar, correspondence and settings.
    void tableTermineNewRecord(Dataset &dataset);
    void tableTermineBeforePost(Dataset &dataset);
    void tableTermineAfterPost(Dataset &dataset);
    void tableTermineBeforeDelete(Dataset &dataset);
    void tabletermineBeforeClose(Dataset &dataset);
    void tablewiedervorlagenNewRecord(Dataset &dataset);
    void tablewiedervorlagenBeforePost(Dataset &dataset);
    void tablewiedervorlagenBeforeClose(Dataset &dataset);
    void tablegesprNewRecord(Dataset &dataset);
    void tablegesprBeforePost(Dataset &dataset);
    void tablegesprBeforeClose(Dataset &dataset);
    void tableleistungenNewRecord(Dataset &dataset);
    void tableleistungenBeforeClose(Dataset &dataset);
    void queryGoogleSettingsNewRecord(Dataset &dataset);
    void queryEmailExportCalcFields(Dataset &dataset);
    void tableEigeneBerichteBeforePost(Dataset &dataset);
    void tablesysdatBeforePost(Dataset &dataset);

private:
    // Which connection a dataset works on.
    enum class Verbindung { Haupt, Lokal, Bankleitzahlen, WertpapiereMini };

    // How a dataset is set up besides its statement.
    struct Anlage
    {
        Verbindung verbindung = Verbindung::Haupt;
        bool laufzeit = false; // opened by the connect for the rest of the run
        QString sortierung; // its own sort order, restored at every connect

        static Anlage imLauf(const QString &sortierung = QString())
        {
            return { Verbindung::Haupt, true, sortierung };
        }
        static Anlage sortiert(const QString &sortierung)
        {
            return { Verbindung::Haupt, false, sortierung };
        }
        static Anlage auf(Verbindung verbindung, const QString &sortierung = QString())
        {
            return { verbindung, false, sortierung };
        }
    };

    struct Eintrag
    {
        Dataset *dataset;
        Anlage anlage;
    };

    void kontakteAnlegen();
    void nachschlagelistenAnlegen();
    void vertraegeAnlegen();
    void auswertungenAnlegen();
    void depotsAnlegen();
    void rechnungenAnlegen();
    void termineAnlegen();
    void korrespondenzAnlegen();
    void einstellungenAnlegen();

    TableDataset *tabelle(const QString &name, const QString &tabellenname);
    TableDataset *tabelle(const QString &name, const QString &tabellenname, const Anlage &anlage);
    QueryDataset *abfrage(const QString &name, const QString &sql);
    QueryDataset *abfrage(const QString &name, const QString &sql, const Anlage &anlage);
    DataSource *quelle(const QString &name, Dataset *dataset);
    template <typename Set> Set *eintragen(Set *dataset, const QString &name, const Anlage &anlage);

    // Sums and counts of a statement are read as floating point on both engines.
    static void alsZahl(QueryDataset *dataset, const QStringList &spalten);
    // A column that the statement renames gets the type of the column it comes from.
    static void alsSpalte(
        QueryDataset *dataset, const QString &alias, const QString &tabelle, const QString &spalte);
    // Calculated fields: floating point, shown with the format, values from on-calc-fields.
    void berechneteFelder(Dataset *dataset, const QStringList &felder, const QString &format);
    // A display format of fields, applied by the dataset's after-open handler whenever it opens
    // (fields are made at the first open and kept from then on).
    void anzeigeformat(Dataset *dataset, const QStringList &felder, const QString &format);

    void verbinde(Verbindung verbindung, const ConnectionPtr &connection);
    void schliesse(Verbindung verbindung);
    // Posts a pending insert or edit before the dataset closes, so closing saves what was typed.
    static void speichernVorSchliessen(Dataset &dataset);

    QList<Eintrag> m_eintraege;
    QList<Dataset *> m_haupt;
    // The datasets of windows that the last disconnect took off the main database; the next
    // main connection is theirs.
    QList<QPointer<Dataset>> m_fensterdaten;
    QHash<QString, Dataset *> m_namen; // lower-case component name
    QString m_rechnungsnummerVorschlag; // the number shown for the invoice being appended
    bool m_summenPruefung = false; // the invoices are read again after their sums were mended
    QHash<Dataset *, QHash<QString, QString>> m_formate; // field name -> display format
    // The archive folder move that a contact save decided on; it is done after the row is written.
    std::optional<Archivumzug> m_anstehenderArchivumzug;
};

extern TDM2 *DM2;
