/*
 * Builds the shared datasets with their data sources and moves them as groups between database
 * connections. Each dataset passes through eintragen(), which records the kind of connection it
 * belongs to, its sort order and its name; the connect and disconnect methods then walk that
 * register instead of naming datasets. A disconnect closes a group first, then detaches it, and
 * remembers the datasets of windows so that the next main connection reaches them too. Rules that
 * run on saving and closing, and display formats applied on opening, are here as well.
 */
#include "core/datamodule/dm2.h"

#include "core/records/terminregeln.h"
#include "core/upkeep/checkmitarbeiter.h"
#include "dbadmin/schemacatalogue.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

TDM2 *DM2 = nullptr;

TDM2::TDM2(QObject *parent)
    : QObject(parent)
{
    setObjectName(u"DM2"_s);
    kontakteAnlegen();
    nachschlagelistenAnlegen();
    vertraegeAnlegen();
    auswertungenAnlegen();
    depotsAnlegen();
    rechnungenAnlegen();
    termineAnlegen();
    korrespondenzAnlegen();
    einstellungenAnlegen();
}

TDM2::~TDM2()
{
    // Another instance may be the global one, so the pointer is cleared only when it refers to
    // this object.
    if (DM2 == this)
        DM2 = nullptr;
}

void TDM2::einstellungenAnlegen()
{
    // Marks a dataset of the main database for laufzeitDatasets(). Those created below without it,
    // such as queryDBVersion and ADOQuery1, are left out of that list.
    const Anlage laufzeit = Anlage::imLauf();

    tablesysdat = tabelle(u"tablesysdat"_s, u"sysdat"_s, laufzeit);
    tablesysdat->beforePost = std::bind_front(&TDM2::tablesysdatBeforePost, this);
    sourcesysdat = quelle(u"sourcesysdat"_s, tablesysdat);

    tablelocalsysdat
        = tabelle(u"tablelocalsysdat"_s, u"localsysdat"_s, Anlage::auf(Verbindung::Lokal, u"ID"_s));
    sourcelocalsysdat = quelle(u"sourcelocalsysdat"_s, tablelocalsysdat);
    querylokal = abfrage(u"querylokal"_s, QString(), Anlage::auf(Verbindung::Lokal));

    queryDBVersion = abfrage(u"queryDBVersion"_s, u"SELECT * FROM DBVERSION"_s);
    sourceDBVersion = quelle(u"sourceDBVersion"_s, queryDBVersion);

    // Personal backs two separate datasets, this one and ADOUsers; only ADOUsers is the master of
    // the access rights.
    tableMitarbeiter = tabelle(u"tableMitarbeiter"_s, u"Personal"_s, laufzeit);
    sourceMitarbeiter = quelle(u"sourceMitarbeiter"_s, tableMitarbeiter);

    // The users, groups and rights of the user management.
    ADOUsers = tabelle(u"ADOUsers"_s, u"Personal"_s, laufzeit);
    dsADOUsers = quelle(u"dsADOUsers"_s, ADOUsers);
    ADOUserAccess = tabelle(u"ADOUserAccess"_s, u"UserAccess"_s, laufzeit);
    ADOUserAccess->setMaster(ADOUsers, { u"LoginName"_s }, { u"UserName"_s });
    dsADOUserAccess = quelle(u"dsADOUserAccess"_s, ADOUserAccess);
    ADOPermissions = tabelle(u"ADOPermissions"_s, u"Permissions"_s, laufzeit);
    dsADOPermissions = quelle(u"dsADOPermissions"_s, ADOPermissions);
    ADOGroups = tabelle(u"ADOGroups"_s, u"Groups"_s, laufzeit);
    dsADOGroups = quelle(u"dsADOGroups"_s, ADOGroups);
    ADOGroupAccess = tabelle(u"ADOGroupAccess"_s, u"GroupAccess"_s, laufzeit);
    ADOGroupAccess->setMaster(ADOGroups, { u"GroupName"_s }, { u"GroupName"_s });
    dsADOGroupAccess = quelle(u"dsADOGroupAccess"_s, ADOGroupAccess);
    ADOGroupMembers = tabelle(u"ADOGroupMembers"_s, u"GroupMembers"_s, laufzeit);
    dsADOGroupMembers = quelle(u"dsADOGroupMembers"_s, ADOGroupMembers);

    ADOQuery1 = abfrage(u"ADOQuery1"_s, QString());
}

void TDM2::tablesysdatBeforePost(Dataset &dataset)
{
    // Reads the dataset at each call, so a call after the two trimming assignments below returns
    // the trimmed name.
    const auto text = [&](const QString &feld) { return dataset.value(feld).toString(); };
    dataset.setValue(u"Vermittlertext"_s,
        vermittlertext(text(u"FBVorname"_s), text(u"FBNachname"_s), text(u"FBVermittlernummer0"_s),
            text(u"FBVermittlernummer1"_s), text(u"FBVermittlernummer2"_s)));
    dataset.setValue(u"FBNachname"_s, text(u"FBNachname"_s).trimmed());
    dataset.setValue(u"FBVorname"_s, text(u"FBVorname"_s).trimmed());
    // The adviser's staff row and login follow a name entered in the options, in this save.
    if (dataset.state() == DatasetState::Edit) {
        // oldValue() supplies the name before this edit. It is trimmed like the new one, so that
        // blanks at the ends do not count as a change of name.
        const auto vorher
            = [&](const QString &feld) { return dataset.field(feld).oldValue().toString().trimmed(); };
        // Needs an open main connection, since ADOConnection1 is dereferenced without a test.
        beraterNamenFolgen(*ADOConnection1, { vorher(u"FBVorname"_s), vorher(u"FBNachname"_s) },
            { text(u"FBVorname"_s), text(u"FBNachname"_s) });
    }
}

// Enters a new dataset in the register. One that skips this step gets no connection from
// verbinde() or setzeHauptverbindung() and cannot be found by name.
template <typename Set> Set *TDM2::eintragen(Set *dataset, const QString &name, const Anlage &anlage)
{
    dataset->setObjectName(name);
    dataset->setSort(anlage.sortierung);
    m_eintraege.append({ dataset, anlage.verbindung, anlage.laufzeit, anlage.sortierung });
    // Only the main database has a ready-made list; the other groups are picked out of m_eintraege
    // by their kind.
    if (anlage.verbindung == Verbindung::Haupt)
        m_haupt.append(dataset);
    // Names must differ by more than case: a second insert under the same lower-case key replaces
    // the first, and dataset() then finds only the later one.
    m_namen.insert(name.toLower(), dataset);
    return dataset;
}

TDM2::TableDataset *TDM2::tabelle(const QString &name, const QString &tabellenname)
{
    return tabelle(name, tabellenname, Anlage());
}

TDM2::TableDataset *TDM2::tabelle(const QString &name, const QString &tabellenname, const Anlage &anlage)
{
    // Created without a connection; the module is its parent and deletes it.
    auto *dataset = new TableDataset(nullptr, this);
    dataset->setTableName(tabellenname);
    return eintragen(dataset, name, anlage);
}

TDM2::QueryDataset *TDM2::abfrage(const QString &name, const QString &sql)
{
    return abfrage(name, sql, Anlage());
}

TDM2::QueryDataset *TDM2::abfrage(const QString &name, const QString &sql, const Anlage &anlage)
{
    auto *dataset = new QueryDataset(nullptr, this);
    // Scratch queries such as querylokal and ADOQuery1 pass no statement and get theirs at the
    // time of use.
    if (!sql.isEmpty())
        dataset->setSql(sql);
    return eintragen(dataset, name, anlage);
}

TDM2::DataSource *TDM2::quelle(const QString &name, Dataset *dataset)
{
    auto *source = new DataSource(dataset, this);
    source->setObjectName(name);
    return source;
}

void TDM2::alsZahl(QueryDataset *dataset, const QStringList &spalten)
{
    for (const QString &spalte : spalten)
        dataset->setColumnType(spalte, kalvero::db::ColumnType::Double);
}

void TDM2::alsSpalte(
    QueryDataset *dataset, const QString &alias, const QString &tabelle, const QString &spalte)
{
    // The type comes from the schema catalogue, not from the database, so this works while nothing
    // is connected.
    const kalvero::db::TableInfo *info = kalvero::schema::mainCatalogue().findTable(tabelle);
    const kalvero::db::ColumnInfo *column = info ? info->column(spalte) : nullptr;
    // A misspelt table or column raises an exception here, at setup, instead of leaving the alias
    // without a type.
    if (!column)
        throw std::logic_error(
            QStringLiteral("%1: no column %2.%3").arg(dataset->objectName(), tabelle, spalte).toStdString());
    dataset->setColumnType(alias, column->type);
}

void TDM2::berechneteFelder(Dataset *dataset, const QStringList &felder, const QString &format)
{
    // The fields are added even when the format is empty; only the display format is then left
    // out.
    for (const QString &feld : felder)
        dataset->addCalculatedField(feld, QMetaType::Double);
    if (!format.isEmpty())
        anzeigeformat(dataset, felder, format);
}

void TDM2::anzeigeformat(Dataset *dataset, const QStringList &felder, const QString &format)
{
    // This reference is into the member hash, so the inserts at the end are what the handler finds
    // when the dataset opens.
    QHash<QString, QString> &formate = m_formate[dataset];
    // The handler is installed with the first formats only. Later calls for the same dataset just
    // add to the hash, and a field named twice keeps the last format. Assigning another afterOpen
    // to the dataset would switch its formats off.
    if (formate.isEmpty()) {
        dataset->afterOpen = [this](Dataset &offen) {
            const QHash<QString, QString> zuSetzen = m_formate.value(&offen);
            for (auto it = zuSetzen.cbegin(); it != zuSetzen.cend(); ++it) {
                // A statement that a window put in may lack a column.
                if (kalvero::db::Field *field = offen.findField(it.key()))
                    field->setDisplayFormat(it.value());
            }
        };
    }
    for (const QString &feld : felder)
        formate.insert(feld, format);
}

// Passing a null connection detaches the group. Nothing is closed here; schliesse() does that
// beforehand.
void TDM2::verbinde(Verbindung verbindung, const ConnectionPtr &connection)
{
    for (const Eintrag &eintrag : std::as_const(m_eintraege)) {
        if (eintrag.anlage.verbindung == verbindung)
            eintrag.dataset->setConnection(connection);
    }
}

void TDM2::schliesse(Verbindung verbindung)
{
    // All close before any loses its connection: a dataset that saves pending input on
    // close still needs it.
    for (const Eintrag &eintrag : std::as_const(m_eintraege)) {
        if (eintrag.anlage.verbindung == verbindung)
            eintrag.dataset->close();
    }
    verbinde(verbindung, nullptr);
}

// Does the work of verbinde() for the main group, and also resets each sort order in the same
// pass.
void TDM2::setzeHauptverbindung(ConnectionPtr verbindung)
{
    ADOConnection1 = std::move(verbindung);
    for (const Eintrag &eintrag : std::as_const(m_eintraege)) {
        if (eintrag.anlage.verbindung != Verbindung::Haupt)
            continue;
        eintrag.dataset->setConnection(ADOConnection1);
        eintrag.dataset->setSort(eintrag.anlage.sortierung);
    }
    // With an empty pointer the method stops here, so the datasets of windows stay remembered for
    // a later connection.
    if (!ADOConnection1)
        return;
    for (const QPointer<Dataset> &dataset : std::as_const(m_fensterdaten)) {
        // Skips datasets whose window is gone, as the QPointer is then null, and those that have
        // found a connection meanwhile. An entry listed twice is therefore bound once.
        if (dataset && !dataset->connection())
            dataset->setConnection(ADOConnection1);
    }
    m_fensterdaten.clear();
}

// The order matters: the registered datasets close while their connections still exist, then the
// windows' datasets are released, and the connection pointers are dropped last.
void TDM2::trenneHauptverbindung()
{
    schliesse(Verbindung::Haupt);
    // The securities window may have moved tablewkn to the main database or the full list.
    schliesse(Verbindung::WertpapiereMini);
    // A window's dataset (the options' staff list, a list window) would keep the connection
    // and its file open past the disconnect: a repair or backup could then not take the file.
    const auto eigenes = [this](const Dataset *dataset) {
        return std::any_of(m_eintraege.cbegin(), m_eintraege.cend(),
            [dataset](const Eintrag &eintrag) { return eintrag.dataset == dataset; });
    };
    for (const QPointer<Dataset> &dataset : kalvero::db::Dataset::releaseConnection(ADOConnection1.get())) {
        if (dataset && !eigenes(dataset))
            m_fensterdaten.append(dataset);
    }
    ADOConnection1.reset();
    ADOConnWKNMINI.reset();
    ADOConnWKN.reset();
}

// Unlike the main connection, this leaves the sort orders as they are.
void TDM2::setzeLokaleVerbindung(ConnectionPtr verbindung)
{
    localconnect = std::move(verbindung);
    verbinde(Verbindung::Lokal, localconnect);
}

void TDM2::trenneLokaleVerbindung()
{
    schliesse(Verbindung::Lokal);
    localconnect.reset();
}

// The replaced connection loses this module's reference first; its datasets are then pointed at
// the new one.
void TDM2::setzeBankleitzahlenVerbindung(ConnectionPtr verbindung)
{
    connBLZ = std::move(verbindung);
    verbinde(Verbindung::Bankleitzahlen, connBLZ);
}

void TDM2::setzeWertpapierMiniVerbindung(ConnectionPtr verbindung)
{
    ADOConnWKNMINI = std::move(verbindung);
    verbinde(Verbindung::WertpapiereMini, ADOConnWKNMINI);
}

// Lower-cases the name just as eintragen() does for the key, so both must change together.
TDM2::Dataset *TDM2::dataset(const QString &name) const
{
    return m_namen.value(name.toLower());
}

// The list follows the order of creation.
QList<TDM2::Dataset *> TDM2::datasets() const
{
    QList<Dataset *> alle;
    for (const Eintrag &eintrag : m_eintraege)
        alle.append(eintrag.dataset);
    return alle;
}

QList<TDM2::Dataset *> TDM2::laufzeitDatasets() const
{
    QList<Dataset *> laufzeit;
    for (const Eintrag &eintrag : m_eintraege) {
        if (eintrag.anlage.laufzeit)
            laufzeit.append(eintrag.dataset);
    }
    return laufzeit;
}

// An edited row is posted even if nothing in it changed; only an insert is checked for input. In
// any other state nothing happens.
void TDM2::speichernVorSchliessen(Dataset &dataset)
{
    // A new row that holds nothing typed is dropped, not saved half-empty.
    if (dataset.state() == DatasetState::Insert && !dataset.modified())
        dataset.cancel();
    else if (dataset.state() == DatasetState::Edit || dataset.state() == DatasetState::Insert)
        dataset.post();
}
