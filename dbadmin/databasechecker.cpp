#include "dbadmin/databasechecker.h"

#include "dbadmin/auswertungsstatistik.h"
#include "dbadmin/depotbewertungsstand.h"
#include "dbadmin/emailadressindex.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/kontaktarten.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "dbadmin/liveschemaeditor.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/reparaturmarke.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace kalvero;
using namespace kalvero::schema::upgrade;

TDatabaseChecker *DatabaseChecker = nullptr;

namespace {

void showIfSet(const std::function<void(const QString &)> &show, const QString &text)
{
    if (show)
        show(text);
}

// One run of the upgrade over one connection.
class UpgradeRun
{
public:
    UpgradeRun(db::Connection &connection, const QString &programmpfad, const UpgradeAnzeige &anzeige)
        : m_connection(connection)
        , m_anzeige(anzeige)
        , m_editor(connection, schema::mainCatalogue())
        , m_context { connection, m_editor, programmpfad, [this](const QString &text) { log(text); } }
    { }

    UpgradeErgebnis run()
    {
        const bool repaired = schema::reparaturmarkeGesetzt(m_connection);
        for (const auto &stage : stages()) {
            for (const auto &unit : stage.units)
                runUnit(unit);
            if (!stage.stepText.isEmpty())
                step(stage.stepText);
        }
        runUnit({ u"Formeln"_s,
            { work(u"Formelprüfung"_s, [](StepContext &c) { schema::Formelpruefung(c.connection); }) } });
        step(u"Formelprüfung ist beendet"_s);
        Unit kinds { u"Kontaktarten"_s,
            { work(u"Kontaktarten"_s, [](StepContext &c) { schema::SetKontaktArten(c.connection); }) } };
        kinds.guarded = false;
        runUnit(kinds);
        runUnit({ u"Indizes"_s,
            { work(u"Indizes"_s, [](StepContext &c) { c.editor.createMissingIndexes(); }),
                work(u"Suchindex"_s,
                    [repaired](StepContext &c) {
                        // After a repair the search tables may hold contacts that were lost
                        // with a damaged page, or miss recovered ones: they follow `stamm` anew.
                        if (repaired)
                            schema::kontaktsuchindex::neuAufbauen(c.connection);
                        schema::kontaktsuchindex::sicherstellen(c.connection, c.log);
                    }),
                work(u"E-Mail-Adressindex"_s,
                    [](StepContext &c) { schema::emailadressindex::sicherstellen(c.connection); }),
                work(u"Geburtstagskalender"_s, [](StepContext &c) {
                    schema::geburtstagskalenderstand::sicherstellen(c.connection);
                    // The history's deletes of birthday appointments run at every upgrade: the
                    // next rewrite builds them all, whatever the change count says.
                    schema::geburtstagskalenderstand::neuBauen(c.connection);
                }),
                work(u"Depotbewertung"_s, [](StepContext &c) {
                    schema::depotbewertungsstand::sicherstellen(c.connection);
                    // Positions may have been written while no trigger recorded them.
                    schema::depotbewertungsstand::allesNeuBewerten(c.connection);
                    // The same for the evaluation's number of positions.
                    schema::kontaktzeilenzaehler::neuZaehlen(
                        c.connection, schema::kontaktzeilenzaehler::depotauswertung);
                }),
                work(u"Abschlussanalyse"_s,
                    [](StepContext &c) {
                        // Contracts may have been written while no trigger counted them.
                        schema::kontaktzeilenzaehler::neuZaehlen(
                            c.connection, schema::kontaktzeilenzaehler::abschlussanalyse);
                        schema::auswertungsstatistik::sicherstellen(c.connection);
                    }) } });
        if (m_result.fehlgeschlagen.isEmpty())
            writeMarker();
        else
            log(u"Datenbankerweiterung unvollständig, sie wird beim nächsten Verbinden wiederholt. "
                "Fehlgeschlagene Schritte: %1"_s.arg(m_result.fehlgeschlagen.join(u", "_s)));
        return m_result;
    }

private:
    static Action work(const QString &description, std::function<void(StepContext &)> step)
    {
        Action action { ActionKind::Work, description };
        action.work = std::move(step);
        return action;
    }

    void step(const QString &text)
    {
        showIfSet(m_anzeige.schritt, text);
        if (m_anzeige.nachrichtenVerarbeiten)
            m_anzeige.nachrichtenVerarbeiten();
    }

    void log(const QString &text)
    {
        showIfSet(m_anzeige.protokoll, text);
    }

    // Runs the actions until one finds its change in place; a real failure rolls the unit back.
    // The gathered table rebuilds that the unit's data steps need run before it, each on its own.
    void runUnit(const Unit &unit)
    {
        if (changesNothing(unit)) {
            showCommand(unit.actions.first().text());
            return;
        }
        for (const auto &table : pendingTablesReadBy(unit)) {
            const QString text = u"Tabelle %1 umbauen"_s.arg(table);
            inTransaction(u"%1 (Umbau)"_s.arg(table), true, [&] {
                showCommand(text);
                m_editor.rebuildPending(table);
            });
        }
        inTransaction(unit.name, unit.guarded, [&] {
            for (const auto &action : unit.actions) {
                showCommand(action.text());
                if (!runAction(action))
                    return;
            }
        });
    }

    // The unit's first change is in place, so it would end before writing anything: a database
    // at the current layout is checked against the catalogue read once, without a transaction
    // per unit.
    bool changesNothing(const Unit &unit) const
    {
        for (const auto &action : unit.actions) {
            if (!m_editor.keepsType(action))
                return m_editor.inPlace(action);
        }
        return true;
    }

    // A data statement needs the tables it names; a step in C++ may read any table.
    QStringList pendingTablesReadBy(const Unit &unit) const
    {
        QStringList tables;
        for (const auto &action : unit.actions) {
            if (action.kind == ActionKind::Work)
                return m_editor.pendingRebuilds();
            if (action.kind == ActionKind::Statement)
                tables += m_editor.pendingNamedIn(namesOf(action));
        }
        tables.removeDuplicates();
        return tables;
    }

    // The statement of this engine and the names it needs, where a data statement names its tables.
    QString namesOf(const Action &action) const
    {
        return m_connection.pick(action.sqlite, action.postgres) + u' ' + action.needs.join(u' ');
    }

    void showCommand(const QString &text)
    {
        m_command = text;
        showIfSet(m_anzeige.befehl, text);
    }

    void inTransaction(const QString &name, bool guarded, const std::function<void()> &work)
    {
        m_command.clear();
        try {
            m_connection.transaction(work);
        } catch (const std::runtime_error &error) {
            const auto *dbError = dynamic_cast<const db::DbError *>(&error);
            const QString reason = dbError ? dbError->message() + u' ' + dbError->engineText()
                                           : QString::fromUtf8(error.what());
            log(u"Datenbankerweiterung: Schritt %1 (%2) fehlgeschlagen: %3"_s.arg(
                name, m_command.left(200), reason.trimmed()));
            m_result.fehlgeschlagen.append(name);
            m_editor.refresh();
            if (!guarded)
                throw;
        }
    }

    bool runAction(const Action &action)
    {
        switch (action.kind) {
        case ActionKind::Statement:
            if (!m_editor.has(action.needs))
                return false;
            // A change of this unit may still wait for its table's rebuild.
            for (const auto &table : m_editor.pendingNamedIn(namesOf(action)))
                m_editor.rebuildPending(table);
            m_connection.exec(m_connection.pick(action.sqlite, action.postgres));
            return true;
        case ActionKind::Work:
            if (!m_editor.has(action.needs))
                return false;
            m_editor.rebuildAllPending();
            action.work(m_context);
            return true;
        default:
            return m_editor.apply(action);
        }
    }

    void writeMarker()
    {
        runUnit({ u"DBVERSION"_s, { work(u"Versionsmarke"_s, [](StepContext &c) {
                     const QVariant date = db::toDb(QDateTime(schema::schemaDate(), QTime(0, 0)),
                         db::ColumnType::DateTime, c.connection.dialect());
                     // A marker table without its row gets one, so the run is not repeated at every connect.
                     if (c.connection.execCount(u"UPDATE DBVERSION SET DVersion = :d"_s, { { u"d"_s, date } })
                         == 0)
                         c.connection.exec(
                             u"INSERT INTO DBVERSION (DVersion) VALUES (:d)"_s, { { u"d"_s, date } });
                 }) } });
        m_result.markerGeschrieben = m_result.fehlgeschlagen.isEmpty();
    }

    db::Connection &m_connection;
    const UpgradeAnzeige &m_anzeige;
    LiveSchemaEditor m_editor;
    StepContext m_context;
    UpgradeErgebnis m_result;
    QString m_command; // the statement text of the running unit, for the log
};

// On SQLite the relations are off while tables are rebuilt: dropping a parent table must not
// carry into its children. The pragma only takes effect outside a transaction.
class SqliteRelationsPaused
{
public:
    explicit SqliteRelationsPaused(db::Connection &connection)
        : m_connection(connection)
        , m_active(connection.dialect() == db::Dialect::Sqlite && !connection.inTransaction())
    {
        if (m_active)
            m_connection.exec(u"PRAGMA foreign_keys = OFF"_s);
    }

    ~SqliteRelationsPaused()
    {
        if (!m_active)
            return;
        try {
            m_connection.exec(u"PRAGMA foreign_keys = ON"_s);
        } catch (const db::DbError &) {
            // Only a connection that is gone refuses the pragma; a new one starts with relations on.
        }
    }

    SqliteRelationsPaused(const SqliteRelationsPaused &) = delete;
    SqliteRelationsPaused &operator=(const SqliteRelationsPaused &) = delete;

private:
    db::Connection &m_connection;
    bool m_active;
};

} // namespace

TDatabaseChecker::TDatabaseChecker(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DatabaseChecker"));
}

void TDatabaseChecker::setProgrammpfad(const QString &programmpfad)
{
    m_programmpfad = programmpfad;
}

void TDatabaseChecker::setAnzeige(UpgradeAnzeige anzeige)
{
    m_anzeige = std::move(anzeige);
}

UpgradeErgebnis TDatabaseChecker::datenbankcheck(db::Connection &connection)
{
    SqliteRelationsPaused paused(connection);
    return UpgradeRun(connection, m_programmpfad, m_anzeige).run();
}
