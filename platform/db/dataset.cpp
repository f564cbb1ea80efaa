/*
 * Keeps a cursor over the rows of a statement or table, with one row at a time copied into an edit
 * buffer, and writes that buffer back as an INSERT, UPDATE or DELETE. Opening runs describe,
 * buildFields and loadRows in that order; loadRows leaves a row store and the query behind it,
 * which moves, searches and rereads then use. Edits compare m_current with m_old, and post writes
 * the difference at once or lets it wait in a batch. Moves go through navigate, which first
 * settles a pending edit. Handlers may call back into the dataset, so CallGuard bits stop a call
 * from starting itself again. A posted row may have its values known but its position still open
 * (m_unplaced) until place() looks it up.
 */
#include "dataset.h"

#include "errors.h"
#include "filterexpression.h"
#include "ordering.h"
#include "pgcopy.h"
#include "rowstore.h"
#include "sqlitefold.h"

#include <QDataStream>
#include <QIODevice>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace kalvero::db {

namespace {

// SQLite: at most this many byte ranges per located text (one per combination of the case
// variants of its first letters).
constexpr qsizetype locateMaxRanges = 8;

// Ranges that an index serves and that hold every row whose folded text begins with the text, as
// the quick search narrows its prefixes: on SQLite the bare column in the byte ranges of the
// text's case variants (an index on the column serves them), on PostgreSQL the folded column in
// byte order (a folded index serves it), with the text folded by the server's lower() too, so
// that both sides fold alike. Empty when no range can be given; the folded comparison beside it
// decides either way.
QString foldedLocateRanges(
    const Connection &connection, const QString &column, const QString &text, QVariantMap &params)
{
    if (text.isEmpty())
        return {};
    // The one bound text appears twice in the pair of comparisons, so both bounds come from the
    // same lower() of the server. chr(1114111) is the highest Unicode code point: for "me" the
    // range runs from "me" up to "me" followed by that character, which takes in "meier" and
    // leaves out "mf".
    if (connection.sqldb()) {
        const QString folded = connection.fold(column) + QStringLiteral(" COLLATE \"C\"");
        const QString lowerText = connection.fold(addParam(params, text));
        return QStringLiteral("(%1 >= %2 COLLATE \"C\" AND %1 < (%2 || chr(1114111)) COLLATE \"C\")")
            .arg(folded, lowerText);
    }
    QStringList terms;
    // Each range includes its start and excludes its end. The text is lowered first because the
    // ranges are made from the folded form, and the outer parentheses below keep the ORs together
    // when locateRow joins the term to others with AND.
    for (const FoldRange &range : foldPrefixRanges(text.toLower(), locateMaxRanges))
        terms << QStringLiteral("(%1 >= %2 AND %1 < %3)")
                     .arg(column, addParam(params, range.from), addParam(params, range.to));
    return terms.isEmpty() ? QString()
                           : QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// Null equals null here, unlike in SQL, and null differs from each value that is not null. Key
// lookups and the check for a moved sort value rely on this, since a key made of all columns may
// well contain nulls.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

// Used where no catalogue entry gives the type: for result columns that probeColumns does not find
// in a table, and for calculated fields. A plain date becomes a DateTime, and whatever has no case
// of its own, texts included, ends as Memo.
ColumnType columnTypeOf(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnType::Double;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ColumnType::Long;
    case QMetaType::Bool:
        return ColumnType::Bool;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ColumnType::DateTime;
    case QMetaType::QByteArray:
        return ColumnType::Blob;
    default:
        return ColumnType::Memo;
    }
}

// Waiting new rows of an insert batch are written when this many wait.
constexpr size_t insertBatchRows = 512;

} // namespace

// The position of a waiting row within the whole batch is written plus its index in rows. After
// one flush of 512 rows, the waiting row with index 3 is number 515, and that is the number an
// InsertBatchError reports.
struct Dataset::InsertBatch
{
    struct Row
    {
        QList<int> columns; // the fields it fills
        QVariantList values; // their stored form, in that order
    };
    std::vector<Row> rows; // waiting, in the order posted
    int written = 0; // rows posted before the waiting ones
};

// Marks a call as running on this dataset; the same call from one of its handlers is ignored.
class Dataset::CallGuard
{
public:
    // Each kind of call has its own bit in m_calls, so a post inside a scroll handler still runs
    // while a second scroll does not. The bit is read in the initializer, before the body sets it;
    // the other way round each guard would take itself for a nested one.
    CallGuard(Dataset &dataset, Call call)
        : m_dataset(dataset)
        , m_call(call)
        , m_entered(!(dataset.m_calls & call))
    {
        if (m_entered)
            m_dataset.m_calls |= call;
    }
    // Only the guard that set the bit clears it. A nested guard that cleared it on leaving would
    // end the protection while the outer call is still running.
    ~CallGuard()
    {
        if (m_entered)
            m_dataset.m_calls &= ~unsigned(m_call);
    }
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;
    bool reentered() const
    {
        return !m_entered;
    }

private:
    Dataset &m_dataset;
    Call m_call;
    bool m_entered;
};

// The two name lists belong together by index: detailFields[i] takes the value of masterFields[i].
// The QPointer turns null when the master is destroyed, and masterValues() then answers as for an
// empty master.
struct Dataset::MasterLink
{
    QPointer<Dataset> master;
    QStringList masterFields;
    QStringList detailFields;
    QMetaObject::Connection follow;
};

namespace {

// Every dataset alive in the process, for releaseConnection.
struct DatasetRegister
{
    // Guards the set alone, not the datasets in it. It is a non-recursive mutex, so no handler or
    // close() may run while it is held: creating or destroying a dataset there would lock it a
    // second time.
    QMutex mutex;
    QSet<Dataset *> datasets;
};

DatasetRegister &datasetRegister()
{
    // Built at the first call, which C++ makes thread-safe, so a dataset created during static
    // initialization finds the register ready.
    static DatasetRegister instance;
    return instance;
}

} // namespace

Dataset::Dataset(std::shared_ptr<Connection> connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    DatasetRegister &all = datasetRegister();
    const QMutexLocker lock(&all.mutex);
    all.datasets.insert(this);
}

// The dataset leaves the register first, so releaseConnection cannot pick up an object that is
// half destroyed. close() is not called here: no close handlers run and rows waiting in a batch
// are not written, so an owner who wants either closes the dataset beforehand.
Dataset::~Dataset()
{
    {
        DatasetRegister &all = datasetRegister();
        const QMutexLocker lock(&all.mutex);
        all.datasets.remove(this);
    }
    if (m_master)
        disconnect(m_master->follow);
}

// Closes the datasets that use the connection, takes the connection away from them and returns
// them, so that the caller can tell which ones were concerned. The list holds QPointers because a
// close handler may destroy another dataset in it; such entries are skipped.
QList<QPointer<Dataset>> Dataset::releaseConnection(const Connection *connection)
{
    QList<QPointer<Dataset>> released;
    if (!connection)
        return released;
    {
        DatasetRegister &all = datasetRegister();
        const QMutexLocker lock(&all.mutex);
        for (Dataset *dataset : std::as_const(all.datasets)) {
            if (dataset->m_connection.get() == connection)
                released.append(dataset);
        }
    }
    // Runs after the lock is released, since close() calls handlers. The connections are dropped
    // in a second pass: closing may still write batched rows, and a handler of one dataset may use
    // another one that is on the same connection.
    for (const QPointer<Dataset> &dataset : std::as_const(released)) {
        if (dataset)
            dataset->close();
    }
    for (const QPointer<Dataset> &dataset : std::as_const(released)) {
        if (dataset)
            dataset->m_connection.reset();
    }
    return released;
}

// Closing comes first so that rows waiting in a batch go to the old connection, where they belong.
// The dataset stays closed afterwards.
void Dataset::setConnection(std::shared_ptr<Connection> connection)
{
    close();
    m_connection = std::move(connection);
}

std::shared_ptr<Connection> Dataset::connection() const
{
    return m_connection;
}

// ---- life cycle -----------------------------------------------------------------------

void Dataset::open()
{
    if (active())
        return;
    CallGuard guard(*this, CallOpen);
    if (guard.reentered())
        return;
    if (!m_connection)
        throw DbError(QStringLiteral("Die Datenmenge hat keine Datenbankverbindung."));
    // Runs before describe(), so the handler can still change the sort, the filter or what the
    // dataset describes. The state is still Inactive at this point.
    fire(beforeOpen);
    // The order matters: buildFields needs m_updateInfo to tell which fields can be written, and
    // loadRows needs the fields to resolve sort, filter and master names. The state turns to
    // Browse only after all of it worked, so a failure leaves the dataset closed and open() can be
    // tried again.
    try {
        m_source = describe();
        m_updateInfo
            = m_source.updateTable.isEmpty() ? TableInfo() : m_connection->resolveTable(m_source.updateTable);
        buildFields(m_source);
        loadRows();
        m_unplaced.reset();
    } catch (...) {
        m_rows.reset();
        throw;
    }
    // A first row makes the position 0 with bof set and eof clear; an empty result gives -1 with
    // both set. Position and state stand before the first signal, so listeners already see an open
    // dataset.
    m_pos = m_rows->hasRow(0) ? 0 : -1;
    m_bof = true;
    m_eof = m_pos < 0;
    m_state = DatasetState::Browse;
    loadCurrent();
    emitDataReset();
    emitStateChanged();
    fire(afterOpen);
    fire(afterScroll);
    emitCurrentChanged();
}

void Dataset::close()
{
    if (!active())
        return;
    CallGuard guard(*this, CallClose);
    if (guard.reentered())
        return;
    fire(beforeClose);
    if (!active())
        return;
    writeBatch(); // rows posted in a batch are saved, not dropped with the pages
    writeInsertBatch();
    // A refused row makes writeInsertBatch throw before this line, and the dataset then stays
    // open. An edit still pending here is dropped, not posted. The Field objects stay alive, so
    // buildFields can take them over with their labels and handlers at the next open.
    m_state = DatasetState::Inactive;
    m_rows.reset();
    m_unplaced.reset();
    m_pos = -1;
    m_insertRow = -1;
    m_current.clear();
    m_old.clear();
    m_modified = false;
    m_calcCache.clear();
    emitDataReset();
    emitStateChanged();
    emitCurrentChanged();
    fire(afterClose);
}

bool Dataset::active() const
{
    return m_state != DatasetState::Inactive;
}

DatasetState Dataset::state() const
{
    return m_state;
}

bool Dataset::modified() const
{
    return m_modified;
}

void Dataset::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool Dataset::readOnly() const
{
    // Without an update table there is nowhere to write to, but that is known only after
    // describe() has run. A closed dataset therefore reports just the flag set by setReadOnly.
    return m_readOnly || (active() && m_source.updateTable.isEmpty());
}

// ---- editing ----------------------------------------------------------------------------

void Dataset::append()
{
    startInsert(true);
}

void Dataset::insert()
{
    startInsert(false);
}

// Opens an empty row in the edit buffer at a view row of its own; the store does not change until
// the post. m_pos keeps pointing at the row that was current, which is how dropInsertRow finds its
// way back after a cancel.
void Dataset::startInsert(bool atEnd)
{
    checkActive();
    checkWritable();
    CallGuard guard(*this, CallInsert);
    if (guard.reentered())
        return;
    checkBrowseMode();
    fireBefore(beforeInsert);
    // The new row goes in front of the current one, so a position still open after a post must be
    // looked up first. Appending needs only the row count and saves that lookup.
    if (!atEnd)
        place();
    m_old = m_current;
    // With rows 0 to 4 and the cursor on 2, insert() takes view row 2 and append() takes 5. In an
    // empty dataset m_pos is -1, which max turns into row 0.
    const int row = atEnd ? m_rows->count() : std::max(m_pos, 0);
    emitSignal([this, row] { emit rowAboutToBeInserted(row); });
    // m_insertRow and the state change between the two signals, because viewRowCount() grows by
    // one exactly then. A view that answers them with a model's begin and end of insertion sees
    // the old count before and the new count after.
    m_insertRow = row;
    m_current = normalized({}, 0);
    m_state = DatasetState::Insert;
    emitSignal([this, row] { emit rowInserted(row); });
    try {
        // The link values go straight into the buffer, past setFieldValue, so no validate or
        // change handler runs and a read-only detail field is filled too. When the master is
        // closed or empty, the map is empty and these fields become null.
        if (m_master) {
            const QVariantMap values = masterValues();
            for (qsizetype i = 0; i < m_master->detailFields.size(); ++i) {
                Field &f = field(m_master->detailFields.at(i));
                m_current.set(f.index(), fromDb(values.value(m_master->masterFields.at(i)), f.type()));
            }
        }
        fire(onNewRecord);
        calculate(m_current, m_insertRow + 1);
    } catch (...) {
        // Takes the view row back in the same order as a cancel: announce, change state and row,
        // confirm. Otherwise views would keep a row that the dataset no longer counts.
        emitSignal([this, row] { emit rowAboutToBeRemoved(row); });
        m_state = DatasetState::Browse;
        m_insertRow = -1;
        loadCurrent();
        emitSignal([this, row] { emit rowRemoved(row); });
        throw;
    }
    // Defaults of a new row are no change of the user's: an untouched new row is dropped on scrolling.
    m_modified = false;
    emitSignal([this, row] { emit rowChanged(row); });
    emitStateChanged();
    emitCurrentChanged();
    fire(afterInsert);
}

void Dataset::edit()
{
    checkActive();
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return;
    checkWritable();
    // With no row to edit, editing starts a new one. append() sets its own guard and fires the
    // insert handlers, so the edit handlers do not run in this case.
    if (isEmpty()) {
        append();
        return;
    }
    CallGuard guard(*this, CallEdit);
    if (guard.reentered())
        return;
    fireBefore(beforeEdit);
    // m_old stays as read until the edit ends. It decides which columns the UPDATE sets, gives the
    // key that finds the row even when the key itself was edited, and is what cancel() restores.
    m_old = m_current;
    m_state = DatasetState::Edit;
    emitStateChanged();
    fire(afterEdit);
}

void Dataset::post()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    CallGuard guard(*this, CallPost);
    if (guard.reentered())
        return;
    // Emitted directly, not through emitSignal, so it goes out even while the controls are
    // disabled. The copy of the values comes after it, so what a listener writes into the fields
    // here counts as the user's input and survives a failed post.
    emit updateRecord();
    const Record userValues = m_current;
    const bool wasModified = m_modified;
    const bool wasInsert = m_state == DatasetState::Insert;
    Written written;
    std::optional<QList<int>> kept;
    bool waits = false;
    try {
        // Four ways lead on from here: a new row waits in the insert batch, a changed row waits in
        // the post batch, a dataset without before-post and after-write handlers writes one
        // statement, and otherwise handlers and statement share a transaction. In each of them
        // validation follows before-post, because that handler may still change values.
        if (insertBatchMayKeep()) {
            // Written later with the rows posted around it.
            fireBefore(beforePost);
            validateForPost();
            keepNewRow();
            waits = true;
        } else if (batchMayKeep()) {
            // Before-post sets only the row's own fields here, so it needs no transaction; a
            // row that cannot wait is written alone.
            fireBefore(beforePost);
            validateForPost();
            kept = keepInBatch();
            if (!kept)
                m_connection->isolatedStatement([&] { written = writeRecord(); });
        } else if (!beforePost && !afterWrite) {
            // The write is one statement, whole or not at all by itself: a transaction around
            // it would only add its two statements (round trips on a server) to every post.
            validateForPost();
            m_connection->isolatedStatement([&] { written = writeRecord(); });
        } else {
            // What the two handlers write to other tables stands or falls with the row. An
            // exception from after-write takes the row back out of the database as well.
            m_connection->transaction([&] {
                fireBefore(beforePost);
                validateForPost();
                written = writeRecord();
                fire(afterWrite);
            });
        }
    } catch (...) {
        // Nothing was written: the user's values stay for another try.
        m_current = userValues;
        // The state stays Edit or Insert, and changes that before-post made to the row are undone
        // with the rest. A second post therefore starts from the same values as the first and does
        // not apply the handler's changes twice.
        m_modified = wasModified;
        emitSignal([this] { emit rowChanged(viewCurrentRow()); });
        throw;
    }
    if (kept) {
        showKept(*kept);
        return;
    }
    if (waits) {
        // The row leaves the view although it was accepted: the store does not know rows that wait
        // for insertion. The batch is written after the dataset is back in Browse, so a refusal
        // thrown from there does not leave an insert row behind.
        dropInsertRow();
        if (m_insertBatch->rows.size() >= insertBatchRows)
            writeInsertBatch();
        return;
    }
    applyWritten(written, wasInsert);
    fire(afterPost);
}

void Dataset::cancel()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    CallGuard guard(*this, CallCancel);
    if (guard.reentered())
        return;
    // A before-cancel handler that throws, or that changes the state, stops the cancel, and the
    // edit goes on.
    fireBefore(beforeCancel);
    if (m_state == DatasetState::Insert) {
        dropInsertRow();
    } else {
        m_current = m_old;
        m_state = DatasetState::Browse;
        emitSignal([this] { emit rowChanged(viewCurrentRow()); });
        m_modified = false;
        m_calcCache.clear();
        emitStateChanged();
        emitCurrentChanged();
    }
    fire(afterCancel);
}

void Dataset::dropInsertRow()
{
    // The row number is copied because m_insertRow is cleared before rowRemoved goes out. State
    // and row change between the two signals, as in startInsert, and loadCurrent brings back the
    // row at the unchanged m_pos.
    const int row = m_insertRow;
    emitSignal([this, row] { emit rowAboutToBeRemoved(row); });
    m_insertRow = -1;
    m_state = DatasetState::Browse;
    loadCurrent();
    emitSignal([this, row] { emit rowRemoved(row); });
    m_modified = false;
    m_calcCache.clear();
    emitStateChanged();
    emitCurrentChanged();
}

// Deletes the current row, or drops it when it is a new one that was never written. The store and
// the position change only after the transaction has succeeded, so a refused delete leaves the
// view as it was.
void Dataset::remove()
{
    checkActive();
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    checkWritable();
    if (m_pos < 0)
        throw DbError(QStringLiteral("Die Datenmenge ist leer; es gibt keinen Datensatz zum Löschen."));
    CallGuard guard(*this, CallDelete);
    if (guard.reentered())
        return;
    // A posted row that another workstation deleted meanwhile is not found at its place: its
    // neighbour, then current, is not what the user meant to delete.
    const QVariantList posted = m_unplaced ? currentKey() : QVariantList();
    place();
    if (!posted.isEmpty() && currentKey() != posted)
        throw DbError(QStringLiteral("Der Datensatz wurde inzwischen geändert oder gelöscht."));
    // The row is deleted by the key it was read with; pending changes go with it.
    const Record rowValues = m_state == DatasetState::Edit ? m_old : m_current;
    m_connection->transaction([&] {
        fireBefore(beforeDelete);
        QVariantMap params;
        const QString sql = QStringLiteral("DELETE FROM ") + m_connection->quoteIdentifier(m_updateInfo.name)
            + QStringLiteral(" WHERE ") + writeKeyCondition(rowValues, params);
        // No row deleted means that the key no longer matches. The exception rolls back what the
        // before-delete handler wrote in the same transaction.
        if (m_connection->execCount(sql, params) < 1)
            throw DbError(QStringLiteral("Der Datensatz wurde inzwischen geändert oder gelöscht."), sql);
        fire(afterWrite);
    });
    const int row = m_pos;
    emitSignal([this, row] { emit rowAboutToBeRemoved(row); });
    m_rows->removeAt(m_pos);
    // The following row moves up into the deleted row's place, so m_pos usually stays. With rows 0
    // to 4, deleting 2 leaves the cursor on 2, the former row 3; deleting 4 moves it to 3;
    // deleting the only row gives -1.
    if (!m_rows->hasRow(m_pos))
        m_pos = m_rows->hasRow(m_pos - 1) ? m_pos - 1 : -1;
    m_bof = m_pos <= 0;
    m_eof = m_pos < 0;
    m_state = DatasetState::Browse;
    loadCurrent();
    m_calcCache.clear();
    emitSignal([this, row] { emit rowRemoved(row); });
    emitStateChanged();
    fire(afterDelete);
    fire(afterScroll);
    emitCurrentChanged();
}

void Dataset::validateForPost() const
{
    for (const auto &f : m_fields) {
        // Checks writable text fields with a declared length; a size of 0 means no limit. The
        // length counts UTF-16 units, so a character outside the basic plane counts as two. With a
        // size of 5, "Straße" has 6 units and is refused before a statement is sent.
        if (f->calculated() || !f->m_writable || f->size() <= 0 || !isTextType(f->type()))
            continue;
        const QString text = m_current.at(f->index()).toString();
        if (text.size() > f->size())
            throw ValidationError(
                QStringLiteral("Der Wert für das Feld \"%1\" ist zu lang (höchstens %2 Zeichen).")
                    .arg(f->displayLabel())
                    .arg(f->size()));
    }
}

// Builds the WHERE part that finds one row by the values passed in. Callers pass the values as
// they were read, not as edited. params may already hold the values of a SET list; the key values
// are added to the same map.
QString Dataset::writeKeyCondition(const Record &values, QVariantMap &params) const
{
    QStringList key = m_updateInfo.primaryKey;
    if (key.isEmpty()) {
        // Without a key the row is found by all its values, as ADO did.
        for (const auto &f : m_fields) {
            if (f->m_writable && f->type() != ColumnType::Blob && f->type() != ColumnType::Memo)
                key << f->name();
        }
    }
    QStringList parts;
    for (const QString &column : key) {
        // The cast is needed because findField is not const: it remembers the spelling it was
        // asked for. A key column missing from the result is an error, since a condition without
        // it could match several rows.
        const Field *f = const_cast<Dataset *>(this)->findField(column);
        if (!f)
            throw DbError(QStringLiteral("Der Schlüssel \"%1\" der Tabelle \"%2\" fehlt in der Datenmenge.")
                              .arg(column, m_updateInfo.name));
        parts << equalsCondition(f->name(), toDb(values.at(f->index()), f->type(), m_connection->dialect()),
            *m_connection, params);
    }
    return parts.join(QStringLiteral(" AND "));
}

// Sends the edit buffer to the database and returns what it stored there; fields, store and state
// change later in applyWritten. The update sets only columns whose value differs from m_old, so
// changes that others made to the remaining columns are left alone.
Dataset::Written Dataset::writeRecord()
{
    if (m_state == DatasetState::Insert)
        return { insertRecord(), {} };
    const Dialect dialect = m_connection->dialect();
    QStringList assignments, changed;
    QVariantMap params;
    for (const auto &f : m_fields) {
        if (f->m_writable && !m_current.same(f->index(), m_old)) {
            changed << m_connection->quoteIdentifier(f->name());
            assignments << changed.last() + QStringLiteral(" = ")
                    + addParam(params, toDb(m_current.at(f->index()), f->type(), dialect));
        }
    }
    // With no difference there is no statement. The empty result tells applyWritten just to go
    // back to Browse.
    if (assignments.isEmpty())
        return {};
    // An update reads back only what it changed: the rest of the row is as it was read, and
    // reading all of a wide row (stamm has some 150 columns) back with every post cost several
    // times the write itself on SQLite.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE ")
                            .arg(m_connection->quoteIdentifier(m_updateInfo.name),
                                assignments.join(QStringLiteral(", ")))
        + writeKeyCondition(m_old, params) + QStringLiteral(" RETURNING ") + changed.join(QStringLiteral(", "));
    // A form or a rule changes the same few columns post after post, so the same texts recur.
    const std::optional<QSqlRecord> record = m_connection->firstRowPrepared(sql, params);
    // RETURNING gives no row when the key matched nothing, which is how a row deleted or rekeyed
    // by someone else is noticed.
    if (!record)
        throw DbError(QStringLiteral("Der Datensatz wurde inzwischen geändert oder gelöscht."), sql);
    Written written;
    // Names are case-folded because applyWritten looks them up in m_fieldsByName, whose keys are
    // folded, and PostgreSQL reports the stored names in lower case.
    for (int i = 0; i < record->count(); ++i)
        written.updated.insert(record->fieldName(i).toCaseFolded(), record->value(i));
    return written;
}

QVariantList Dataset::insertRecord()
{
    // Columns left empty get the table's defaults; the statement for this set of columns is
    // built once and bound by position.
    const QList<int> bound = boundFields();
    // One bit per field tells which columns are filled and serves as the key of the statement
    // cache. With 10 fields this takes (10 + 7) / 8 = 2 bytes; filling fields 0, 1 and 9 gives the
    // bytes 3 and 2. The bits stand for field indexes, so buildFields empties the cache.
    QByteArray columnSet(qsizetype((m_fields.size() + 7) / 8), '\0');
    for (int i : bound)
        columnSet[i / 8] = char(columnSet.at(i / 8) | (1 << (i % 8)));
    auto statement = m_insertStatements.constFind(columnSet);
    if (statement == m_insertStatements.cend())
        statement = m_insertStatements.insert(columnSet, insertStatement(bound));
    const Dialect dialect = m_connection->dialect();
    // The new row in stored form: the values written, what the engine filled in, and for
    // result columns the table lacks, what the row shows.
    QVariantList raw;
    raw.reserve(m_source.columns.size());
    // m_current can be read with the column index because buildFields puts the result columns
    // first and the calculated fields after them.
    for (qsizetype i = 0; i < m_source.columns.size(); ++i)
        raw << toDb(m_current.at(i), m_source.columns.at(i).type, dialect);
    QVariantList values;
    values.reserve(bound.size());
    for (int i : std::as_const(bound))
        values << raw.at(i);
    if (statement->returned.isEmpty()) {
        m_connection->execCountPreparedPositional(statement->sql, values);
        return raw;
    }
    const std::optional<QVariantList> filled = m_connection->firstRowPreparedPositional(statement->sql, values);
    // The returned values are matched to columns by position alone, so a different count would put
    // values into the wrong columns; it is treated as a failed insert.
    if (!filled || filled->size() != statement->returned.size())
        throw DbError(QStringLiteral("Der neue Datensatz wurde nicht gespeichert."), statement->sql);
    for (qsizetype k = 0; k < filled->size(); ++k)
        raw[statement->returned.at(k)] = filled->at(k);
    return raw;
}

// Indexes come in field order, the order in which insertStatement writes its columns, so values
// and "?" marks line up. A null is left out whether the field was never touched or was cleared, so
// in both cases the table's default applies.
QList<int> Dataset::boundFields() const
{
    QList<int> bound;
    for (const auto &f : m_fields) {
        if (f->m_writable && !m_current.at(f->index()).isNull())
            bound << f->index();
    }
    return bound;
}

// With fields id, name and note and only name filled, the text is INSERT INTO "t" ("name") VALUES
// (?) RETURNING "id", "note". It depends on which columns are filled, never on their values, which
// is why it can be kept per column set.
Dataset::InsertStatement Dataset::insertStatement(const QList<int> &bound)
{
    InsertStatement statement;
    statement.bound = bound;
    QStringList columns, marks, returned;
    for (const auto &f : m_fields) {
        if (!f->m_writable)
            continue;
        const QString column = m_connection->quoteIdentifier(f->name());
        if (bound.contains(f->index())) {
            columns << column;
            marks << QStringLiteral("?");
        } else {
            // Defaults, and keys the engine gives, come back with the insert.
            statement.returned << f->index();
            returned << column;
        }
    }
    const QString table = m_connection->quoteIdentifier(m_updateInfo.name);
    // An empty column list is no valid INSERT, so a row without a single value uses DEFAULT
    // VALUES.
    statement.sql = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!returned.isEmpty())
        statement.sql += QStringLiteral(" RETURNING ") + returned.join(QStringLiteral(", "));
    return statement;
}

// Brings store, position and buffer in line with what was written. It takes the cheapest way that
// is still right: insert in place, leave the position open, read again, or replace the one row.
void Dataset::applyWritten(const Written &written, bool wasInsert)
{
    QVariantList raw = wasInsert ? written.insertedRow : m_pos < 0 ? QVariantList() : currentRaw();
    raw.resize(m_source.columns.size());
    // A new row, or a row under a filter or a master link, may belong elsewhere or no longer
    // belong to the result. For other updates only a changed value in an ORDER BY column matters,
    // which the loop below finds out.
    bool orderChanged = wasInsert || m_filterCallback || m_master || (m_filtered && !m_filter.isEmpty());
    // An update returns only the columns it changed: walk those, not the whole row.
    QList<int> changed;
    for (auto it = written.updated.cbegin(); it != written.updated.cend(); ++it) {
        const Field *f = m_fieldsByName.value(it.key());
        if (!f || f->calculated() || f->index() >= raw.size())
            continue;
        const int i = f->index();
        changed.append(i);
        const QString &name = m_source.columns.at(i).name;
        if (!sameValue(raw.at(i), *it)
            && m_rowQuery.order.end()
                != std::find_if(m_rowQuery.order.begin(), m_rowQuery.order.end(),
                    [&](const OrderTerm &t) { return t.column == name; }))
            orderChanged = true;
        raw[i] = *it;
    }
    // Asked before the state changes, because in Insert state the answer is m_insertRow and in
    // Browse state it is m_pos.
    const int viewRow = viewCurrentRow();
    m_state = DatasetState::Browse;
    m_modified = false;
    m_insertRow = -1;
    m_calcCache.clear();
    // The post of an unchanged row ends here without touching the store or moving the cursor.
    // m_old takes over the buffer, so a later edit compares against the right values.
    if (written.updated.isEmpty() && !wasInsert) {
        m_old = m_current;
        emitStateChanged();
        return;
    }
    // True only when the rows keep the order the statement gave them and nothing restricts them
    // afterwards. If the store declines insertAt, the code goes on to the branches below, which
    // run because wasInsert has set orderChanged.
    const bool inStatementOrder = m_rowQuery.order.isEmpty() && !m_filterCallback && !m_master
        && !(m_filtered && !m_filter.isEmpty());
    if (wasInsert && inStatementOrder && m_rows->insertAt(viewRow, raw)) {
        // Rows in the statement's own order have no place a new row must move to: it stays where
        // it was inserted, and a large result is not read again for every new row.
        m_pos = viewRow;
        loadCurrent();
        emitSignal([this, viewRow] { emit rowChanged(viewRow); });
    } else if (orderChanged && showsWholeTable() && m_rows->rowsMoved(wasInsert ? 1 : 0)) {
        // The row is surely one of the result's, at a place that the order decides: it is
        // looked for when a position is asked for, not read again with a page of its
        // neighbours after every post.
        leavePlaceOpen(raw, viewRow);
        emitDataReset();
    } else if (orderChanged) {
        // The row may have moved (or left the filter): read again and follow its key.
        const int before = m_pos;
        loadRows();
        m_unplaced.reset();
        QVariantList key;
        for (int i : keyIndexes())
            key << raw.at(i);
        // If the row is found, the cursor follows it; if it left the result, the cursor keeps its
        // number as far as rows exist. With the cursor on 7 and only 5 rows left, 7 has no row and
        // the last one, 4, becomes current. An empty result gives -1.
        m_pos = positionOfKey(key).value_or(std::min(before, m_rows->hasRow(0) ? before : -1));
        if (m_pos >= 0 && !m_rows->hasRow(m_pos))
            m_pos = m_rows->count() - 1;
        loadCurrent();
        emitDataReset();
    } else {
        // Nothing moved, so the row is overwritten where it stands: in the open copy when there is
        // one, else in the store. Only the written columns are converted again.
        if (m_unplaced)
            m_unplaced = raw;
        else
            m_rows->replace(m_pos, raw);
        loadWritten(changed);
        emitSignal([this, viewRow] { emit rowChanged(viewRow); });
    }
    m_bof = m_eof = m_pos < 0;
    emitStateChanged();
    emitCurrentChanged();
}

// Tells whether a row just written must be part of the result. A filter, a callback, a master link
// or a condition of the dataset could leave it out, and then its position may not simply be left
// open.
bool Dataset::showsWholeTable() const
{
    return m_source.wholeTable && !m_filterCallback && !m_master
        && !(m_filtered && !m_filter.isEmpty()) && condition().isEmpty();
}

// Holds the written row outside the store until place() finds its position. m_pos gets a
// provisional value of at least 0, because a negative one would make the dataset count as empty.
void Dataset::leavePlaceOpen(const QVariantList &raw, int provisional)
{
    m_unplaced = raw;
    m_pos = std::max(provisional, 0);
    m_current = normalized(raw, 0);
    m_old = m_current;
    m_modified = false;
}

// Ends the open position by looking the row up by its key, and does nothing when none is open. It
// is const because viewCurrentRow() and recNo() need it, although it changes the position and, if
// the row is gone, the current values too.
void Dataset::place() const
{
    if (!m_unplaced)
        return;
    auto *self = const_cast<Dataset *>(this);
    QVariantList key;
    for (int i : keyIndexes())
        key << m_unplaced->at(i);
    // Cleared after the key is taken and before loadCurrent can run. loadCurrent prefers the open
    // row over the store and would otherwise bring back the values of a row that no longer exists.
    m_unplaced.reset();
    const int provisional = m_pos;
    const std::optional<int> found = self->positionOfKey(key);
    self->m_pos = found.value_or(provisional);
    if (found) {
        // A running number among the calculated fields follows the row's place.
        self->calculate(self->m_current, m_pos + 1);
    } else {
        // Deleted meanwhile by another workstation: the row that took its place is current.
        if (!self->m_rows->hasRow(m_pos))
            self->m_pos = self->m_rows->hasRow(0) ? self->m_rows->count() - 1 : -1;
        self->m_bof = self->m_eof = m_pos < 0;
        self->loadCurrent();
    }
}

// Needs a current row: without an open copy, m_pos goes to the store as it is, so callers check
// for a negative position themselves.
QVariantList Dataset::currentRaw() const
{
    return m_unplaced ? *m_unplaced : m_rows->row(m_pos);
}

// ---- posts in batches -------------------------------------------------------------------

struct Dataset::BatchRow
{
    QVariant bookmark;
    QVariantList key; // stored form of the key the row was read with
    QMap<int, QVariant> values; // field index -> stored form of the value to write
};

// byKey leads a second post of the same row to the entry that already waits. It holds an index,
// not a pointer, because the vector moves its rows as it grows. failures collects refused rows
// over several writes until endPostBatch hands them out.
struct Dataset::PostBatch
{
    std::vector<BatchRow> rows;
    QHash<QByteArray, size_t> byKey; // index into rows
    QList<PostFailure> failures;
};

namespace {

// Rows per statement of a batch: a page, and within the engines' limits on bound values.
constexpr int batchStatementRows = 200;
constexpr int batchStatementValues = 30000;

// Turns a key into bytes that a hash can use. The stream also writes each value's type, so the
// number 1 and the text "1" give different keys; both posts of a row go through the same toDb
// conversion and so agree.
QByteArray batchKeyText(const QVariantList &key)
{
    QByteArray text;
    QDataStream stream(&text, QIODevice::WriteOnly);
    stream << key;
    return text;
}

// PostgreSQL types the values of a VALUES list from the values alone (text for a text
// literal), so each is cast to its column's type; SQLite applies the column's affinity
// on the write, as for a value bound directly.
QString batchValue(const QString &param, ColumnType type, Dialect dialect)
{
    if (dialect == Dialect::Sqlite)
        return param;
    const auto cast = [&param](const char *sqlType) {
        return QStringLiteral("CAST(%1 AS %2)").arg(param, QLatin1String(sqlType));
    };
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Guid:
        return cast("varchar");
    case ColumnType::Memo:
        return cast("text");
    case ColumnType::Double:
    case ColumnType::Currency:
        return cast("double precision");
    case ColumnType::Long:
    case ColumnType::AutoNumber:
        return cast("integer");
    case ColumnType::Short:
        return cast("smallint");
    case ColumnType::Bool:
        return cast("boolean");
    case ColumnType::DateTime:
        return cast("timestamp(0)");
    case ColumnType::Blob:
        return cast("bytea");
    }
    return param;
}

} // namespace

void Dataset::beginPostBatch()
{
    checkActive();
    // A second call while a batch runs keeps that batch and the rows waiting in it.
    if (!m_batch)
        m_batch = std::make_unique<PostBatch>();
}

bool Dataset::inPostBatch() const
{
    return m_batch != nullptr;
}

// Writes what still waits and returns the rows the database refused. A refused row is no
// exception, so the caller has to look at the list.
QList<Dataset::PostFailure> Dataset::endPostBatch()
{
    if (!m_batch)
        return {};
    try {
        writeBatch();
    } catch (...) {
        cancelPostBatch();
        throw;
    }
    const QList<PostFailure> failures = m_batch->failures;
    m_batch.reset();
    // The store already shows the refused values, since keepInBatch put them there, and must be
    // read again. This happens only in Browse state, because reload would otherwise post or cancel
    // an edit that has just begun.
    if (!failures.isEmpty() && active() && m_state == DatasetState::Browse)
        reload(true);
    return failures;
}

void Dataset::cancelPostBatch()
{
    if (!m_batch)
        return;
    // Waiting rows show values in the store that the database never received, so the rows are read
    // again. A running edit is cancelled first; reload would post it if it was modified.
    const bool waited = !m_batch->rows.empty() || !m_batch->failures.isEmpty();
    m_batch.reset();
    if (waited && active()) {
        if (m_state != DatasetState::Browse)
            cancel();
        reload(true);
    }
}

// Decides whether a changed row may wait. After-post and after-write handlers expect the row in
// the database; filters and master links require a reread to see whether the row still belongs;
// the shared UPDATE finds rows by primary key; and the store can be changed in place only at a
// known position.
bool Dataset::batchMayKeep() const
{
    return m_batch && m_state == DatasetState::Edit && !afterPost && !afterWrite
        && !m_updateInfo.primaryKey.isEmpty() && !m_filterCallback && !m_master
        && !(m_filtered && !m_filter.isEmpty()) && m_pos >= 0 && !m_unplaced;
}

// Puts the changed columns into the batch and into the store, and returns their indexes. Without a
// result the caller writes the row on its own.
std::optional<QList<int>> Dataset::keepInBatch()
{
    QList<int> changed;
    for (const auto &f : m_fields) {
        if (f->m_writable && !m_current.same(f->index(), m_old))
            changed << f->index();
    }
    if (changed.isEmpty())
        return std::nullopt; // nothing to write, as a post without a batch
    const Dialect dialect = m_connection->dialect();
    QVariantList key;
    for (const QString &column : std::as_const(m_updateInfo.primaryKey)) {
        const Field *f = findField(column);
        // The waiting row is found later by the key it was read with, compared by plain equality
        // in the shared statement. A null key would match nothing, and a changed key would leave
        // further posts of the row under another entry.
        if (!f || changed.contains(f->index()) || m_old.at(f->index()).isNull())
            return std::nullopt;
        key << toDb(m_old.at(f->index()), f->type(), dialect);
    }
    // A new value in a sort column would move the row, which needs the reread that a post without
    // a batch does.
    for (int i : std::as_const(changed)) {
        const QString &name = m_source.columns.at(i).name;
        if (std::any_of(m_rowQuery.order.cbegin(), m_rowQuery.order.cend(),
                [&](const OrderTerm &t) { return t.column == name; }))
            return std::nullopt;
    }
    const QByteArray id = batchKeyText(key);
    auto found = m_batch->byKey.constFind(id);
    if (found == m_batch->byKey.cend()) {
        m_batch->rows.push_back({ bookmark(), key, {} });
        found = m_batch->byKey.insert(id, m_batch->rows.size() - 1);
    }
    // Posts of one row merge. If the first changed column 3 and the second columns 3 and 5, the
    // entry ends with the newer value for 3 and the value for 5, and the row costs one write.
    BatchRow &row = m_batch->rows[*found];
    QVariantList raw = m_rows->row(m_pos);
    raw.resize(m_source.columns.size());
    for (int i : std::as_const(changed)) {
        row.values.insert(i, toDb(m_current.at(i), m_fields[size_t(i)]->type(), dialect));
        raw[i] = row.values.value(i);
    }
    // The store gets the stored form at once, so views, searches in memory and the next edit of
    // this row see the posted values before the database has them.
    m_rows->replace(m_pos, raw);
    return changed;
}

void Dataset::showKept(const QList<int> &changed)
{
    const int viewRow = viewCurrentRow();
    m_state = DatasetState::Browse;
    m_calcCache.clear();
    loadWritten(changed);
    emitSignal([this, viewRow] { emit rowChanged(viewRow); });
    emitStateChanged();
    emitCurrentChanged();
    // Counts different rows, because repeated posts of one row share an entry. The write comes
    // last, when the dataset is back in Browse and the views have been told.
    if (m_batch->rows.size() >= size_t(batchStatementRows))
        writeBatch();
}

void Dataset::writeBatch()
{
    if (!m_batch || m_batch->rows.empty())
        return;
    // The rows are taken out before the first statement runs, so an exception cannot lead to a
    // second write of the same rows. The clear() calls are needed because a moved-from vector has
    // no promised content and byKey would point at indexes that are gone.
    const std::vector<BatchRow> rows = std::move(m_batch->rows);
    m_batch->rows.clear();
    m_batch->byKey.clear();
    // Rows that change the same columns share a statement.
    QMap<QList<int>, std::vector<const BatchRow *>> groups;
    // The values lie in a QMap, so keys() comes sorted: a row that changed 5 and then 3 lands in
    // the same group as one that changed 3 and then 5.
    for (const BatchRow &row : rows)
        groups[row.values.keys()].push_back(&row);
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const auto perRow = int(group.key().size() + m_updateInfo.primaryKey.size());
        // Keeps each statement within both limits. One key column and 2 changed columns make 3
        // values per row, and 10000 rows are cut to 200; with 200 values per row, 30000 / 200
        // leaves 150 rows. The lower bound of 1 keeps the loop moving for very wide rows.
        const size_t chunk = size_t(std::clamp(batchStatementValues / perRow, 1, batchStatementRows));
        const std::vector<const BatchRow *> &all = group.value();
        for (size_t start = 0; start < all.size(); start += chunk) {
            const auto end = all.begin() + qsizetype(std::min(all.size(), start + chunk));
            writeBatchRows(group.key(), std::vector<const BatchRow *>(all.begin() + qsizetype(start), end));
        }
    }
}

void Dataset::writeBatchRows(const QList<int> &columns, const std::vector<const BatchRow *> &rows)
{
    const Dialect dialect = m_connection->dialect();
    const QString table = m_connection->quoteIdentifier(m_updateInfo.name);
    QList<const Field *> keyFields;
    for (const QString &column : std::as_const(m_updateInfo.primaryKey))
        keyFields << findField(column);
    const QString gone = QStringLiteral("Der Datensatz wurde inzwischen geändert oder gelöscht.");

    // One row: the plain update by key, the statement that a post without a batch runs.
    const auto writeOne = [&](const BatchRow &row) {
        QVariantMap params;
        QStringList assignments, keyParts;
        for (int i : columns)
            assignments << m_connection->quoteIdentifier(m_fields[size_t(i)]->name()) + QStringLiteral(" = ")
                    + addParam(params, row.values.value(i));
        for (qsizetype k = 0; k < keyFields.size(); ++k)
            keyParts << equalsCondition(keyFields.at(k)->name(), row.key.at(k), *m_connection, params);
        const QString sql
            = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table, assignments.join(QStringLiteral(", ")), keyParts.join(QStringLiteral(" AND ")));
        // A refused row must not make the surrounding transaction unusable, because the loop at
        // the end goes on with the next row.
        m_connection->isolatedStatement([&] {
            if (m_connection->execCountPrepared(sql, params) < 1)
                throw DbError(gone, sql);
        });
    };

    bool written = false;
    // A group of one row goes straight to the plain update, whose text is shorter and recurs with
    // other single posts.
    if (rows.size() > 1) {
        // WITH kalvero_rows(k0, c0, ...) AS (VALUES (...), ...) UPDATE table SET column = c0, ...
        // FROM kalvero_rows WHERE key = k0: both engines read it the same.
        QVariantMap params;
        QStringList names, tuples, assignments, keyParts;
        for (qsizetype k = 0; k < keyFields.size(); ++k) {
            names << QStringLiteral("k%1").arg(k);
            keyParts << table + u'.' + m_connection->quoteIdentifier(keyFields.at(k)->name())
                    + QStringLiteral(" = kalvero_rows.k%1").arg(k);
        }
        for (qsizetype c = 0; c < columns.size(); ++c) {
            names << QStringLiteral("c%1").arg(c);
            assignments << m_connection->quoteIdentifier(m_fields[size_t(columns.at(c))]->name())
                    + QStringLiteral(" = kalvero_rows.c%1").arg(c);
        }
        // Each tuple lists the key values first and then the column values, in the order in which
        // names was filled. Both must change together, or values would reach the wrong columns.
        for (const BatchRow *row : rows) {
            QStringList values;
            for (qsizetype k = 0; k < keyFields.size(); ++k)
                values << batchValue(addParam(params, row->key.at(k)), keyFields.at(k)->type(), dialect);
            for (int i : columns)
                values << batchValue(
                    addParam(params, row->values.value(i)), m_fields[size_t(i)]->type(), dialect);
            tuples << u'(' + values.join(QStringLiteral(", ")) + u')';
        }
        const QString sql
            = QStringLiteral(
                "WITH kalvero_rows(%1) AS (VALUES %2) UPDATE %3 SET %4 FROM kalvero_rows WHERE %5")
                  .arg(names.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")), table,
                      assignments.join(QStringLiteral(", ")), keyParts.join(QStringLiteral(" AND ")));
        try {
            m_connection->isolatedStatement([&] {
                // Fewer changed rows than sent means that at least one was deleted or has another
                // key. The exception leads to the pass row by row, which writes the same values
                // again and finds the missing one.
                if (m_connection->execCountPrepared(sql, params) != int(rows.size()))
                    throw DbError(gone, sql);
            });
            written = true;
        } catch (const DbError &) {
            // One row spoils the statement: each row alone finds which one, and the others
            // are written.
        }
    }
    if (written)
        return;
    // Failures are collected, not thrown, so one bad row does not hold up the others. Only DbError
    // is caught; another exception ends the batch through endPostBatch.
    for (const BatchRow *row : rows) {
        try {
            writeOne(*row);
        } catch (const DbError &error) {
            m_batch->failures.append({ row->bookmark, error });
        }
    }
}

// ---- insert batch ---------------------------------------------------------------------

namespace {

// SQLite: rows per INSERT, a power of two, so that a few statement texts serve every batch and
// stay prepared. Preparing a statement costs with the square of its bound values (the driver
// names each one), so a statement takes about a thousand.
qsizetype insertStatementRows(qsizetype waiting, qsizetype columns)
{
    // Takes the largest power of two up to 128 that fits both limits. For 100 waiting rows of 10
    // columns, 128 is too many and 64 makes 640 values, so 64 rows go first, then 32 of the
    // remaining 36, then 4. Rows with more than 512 columns go one by one.
    qsizetype rows = 128;
    while (rows > 1 && (rows > waiting || rows * columns > 1024))
        rows /= 2;
    return rows;
}

} // namespace

// Adds to the database error the number of the refused row, counted from 0 since the batch began,
// so the caller can match it to its own input.
Dataset::InsertBatchError::InsertBatchError(const DbError &error, int row)
    : DbError(error)
    , m_row(row)
{ }

int Dataset::InsertBatchError::row() const
{
    return m_row;
}

void Dataset::beginInsertBatch()
{
    checkActive();
    // A batch already running is kept, and its row count goes on.
    if (!m_insertBatch)
        m_insertBatch = std::make_unique<InsertBatch>();
}

// Writes the rest and ends the batch, also when a row is refused. The dataset is not read again
// here, so inserted rows show up only after a requery.
void Dataset::endInsertBatch()
{
    if (!m_insertBatch)
        return;
    try {
        writeInsertBatch();
    } catch (...) {
        m_insertBatch.reset();
        throw;
    }
    m_insertBatch.reset();
}

// Drops the rows that still wait. Rows already sent by an earlier flush stay written unless the
// caller rolls back a transaction around the batch.
void Dataset::cancelInsertBatch()
{
    m_insertBatch.reset();
}

bool Dataset::insertBatchMayKeep() const
{
    // The two handlers would run before the row is in the database, so with either of them set a
    // new row is written at once. Unlike batchMayKeep this needs no key and no position, because
    // nothing has to be found again.
    return m_insertBatch && m_state == DatasetState::Insert && !afterPost && !afterWrite;
}

void Dataset::keepNewRow()
{
    // The values insertRecord() would bind.
    const Dialect dialect = m_connection->dialect();
    InsertBatch::Row row { boundFields(), {} };
    row.values.reserve(row.columns.size());
    for (int i : std::as_const(row.columns))
        row.values << toDb(m_current.at(i), m_source.columns.at(i).type, dialect);
    std::vector<InsertBatch::Row> &rows = m_insertBatch->rows;
    // Equal column lists share one QList, so a long run of rows that fill the same columns holds
    // the list in memory once.
    if (!rows.empty() && rows.back().columns == row.columns)
        row.columns = rows.back().columns; // shared
    rows.push_back(std::move(row));
}

void Dataset::writeInsertBatch()
{
    if (!m_insertBatch || m_insertBatch->rows.empty())
        return;
    const std::vector<InsertBatch::Row> &rows = m_insertBatch->rows;
    // Rows are never reordered to form larger runs: columns A, A, B, A make three runs. Keys that
    // the engine assigns therefore follow the order of posting, and the row number of an error
    // stays right.
    try {
        // Runs of rows that fill the same columns, in the order posted.
        for (qsizetype start = 0; start < qsizetype(rows.size());) {
            qsizetype end = start + 1;
            while (end < qsizetype(rows.size()) && rows[size_t(end)].columns == rows[size_t(start)].columns)
                ++end;
            // PostgreSQL takes the run in one COPY.
            for (qsizetype first = start; first < end;) {
                const qsizetype count = m_connection->dialect() == Dialect::Postgres
                    ? end - first
                    : insertStatementRows(end - first, rows[size_t(start)].columns.size());
                writeInsertRows(rows[size_t(start)].columns, first, count);
                first += count;
            }
            start = end;
        }
    } catch (...) {
        // The failed rows are counted and dropped as well. Otherwise close() or endInsertBatch
        // would send them again, among them those that the failed write had already inserted.
        m_insertBatch->written += int(rows.size());
        m_insertBatch->rows.clear();
        throw;
    }
    m_insertBatch->written += int(rows.size());
    m_insertBatch->rows.clear();
}

// Writes count rows from index first, all filling the same columns, in one go, and falls back to
// single inserts when that is refused. Either all of them are written or an InsertBatchError names
// the first refused row.
void Dataset::writeInsertRows(const QList<int> &columns, qsizetype first, qsizetype count)
{
    const std::vector<InsertBatch::Row> &rows = m_insertBatch->rows;
    QStringList names;
    for (int i : columns)
        names << m_connection->quoteIdentifier(m_fields[size_t(i)]->name());
    const QString tuple = u'(' + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(m_connection->quoteIdentifier(m_updateInfo.name), names.join(QStringLiteral(", ")));
    // Each statement in a savepoint of its own, so that a refused row leaves the surrounding
    // transaction usable to find it.
    std::optional<DbError> failure;
    // tryStep answers only true or false, so the error is copied to failure on its way out; the
    // throw must go on, because it is what rolls the savepoint back.
    const auto run = [&](const QString &sql, const QVariantList &values) {
        return m_connection->tryStep([&] {
            try {
                m_connection->execCountPreparedPositional(sql, values);
            } catch (const DbError &error) {
                failure = error;
                throw;
            }
        });
    };
    if (m_connection->dialect() == Dialect::Postgres) {
        QStringList columnNames;
        for (int i : columns)
            columnNames << m_fields[size_t(i)]->name();
        // COPY stores the whole run or nothing. After a refusal the savepoint brings the
        // transaction back to the point before it, and the single inserts below begin with none of
        // these rows stored.
        if (m_connection->tryStep([&] {
                try {
                    PgCopyWriter copy(*m_connection, m_updateInfo.name, columnNames);
                    for (qsizetype r = first; r < first + count; ++r) {
                        for (const QVariant &value : rows[size_t(r)].values)
                            copy.addValue(value);
                        copy.endRow();
                    }
                    copy.finish();
                } catch (const DbError &error) {
                    failure = error;
                    throw;
                }
            }))
            return;
    } else {
        // Values are laid out row after row, matching the tuples repeated in the statement. With 2
        // columns and 3 rows, the values of the second row stand at 2 and 3.
        QVariantList values;
        values.reserve(count * columns.size());
        for (qsizetype r = first; r < first + count; ++r)
            values += rows[size_t(r)].values;
        if (run(head + QStringList(count, tuple).join(QStringLiteral(", ")), values))
            return;
    }
    // One row spoils the statement: each alone finds which one.
    for (qsizetype r = first; r < first + count; ++r) {
        // A single row has just failed on its own, so its error stands and it is not tried again.
        // r is already an index into the waiting rows: with 512 rows written before and r at 130,
        // the error names row 642.
        if (count == 1 || !run(head + tuple, rows[size_t(r)].values))
            throw InsertBatchError(*failure, m_insertBatch->written + int(r));
    }
}

// ---- navigation -------------------------------------------------------------------------

bool Dataset::navigate(const std::function<std::optional<Position>()> &target)
{
    // The one path for moves and searches: settle the edit, fix the position, ask for the target,
    // then move. It returns false when there is no target or when a move is already running, and
    // the cursor then stays.
    checkActive();
    CallGuard guard(*this, CallScroll);
    if (guard.reentered())
        return false;
    // May post the current row, and that post may leave the row's position open. place() therefore
    // has to follow, because moveBy counts from m_pos.
    checkBrowseMode();
    place();
    // The target is found before the before-scroll handler runs, so a search without a hit fires
    // no scroll handlers. Pending changes have been posted by then all the same.
    const std::optional<Position> to = target();
    if (m_rows->takeStale()) {
        // A locate met rows changed elsewhere and read them again: views must read them too.
        m_calcCache.clear();
        emitDataReset();
    }
    if (!to)
        return false;
    fireBefore(beforeScroll);
    m_pos = to->row;
    m_bof = to->bof;
    m_eof = to->eof;
    loadCurrent();
    fire(afterScroll);
    emitCurrentChanged();
    return true;
}

void Dataset::first()
{
    navigate([this] {
        const bool any = m_rows->hasRow(0);
        return Position { any ? 0 : -1, true, !any };
    });
}

void Dataset::next()
{
    moveBy(1);
}

void Dataset::prior()
{
    moveBy(-1);
}

void Dataset::last()
{
    // An empty result has count 0, which gives the position -1 and sets both ends.
    navigate([this] {
        const int count = m_rows->count();
        return Position { count - 1, count == 0, true };
    });
}

void Dataset::moveBy(int distance)
{
    // eof is set only by a step past the end, not by reaching the last row. With 10 rows, next()
    // from 8 goes to 9 with eof clear; the following next() stays on 9 and sets it. A loop that
    // runs until eof() so handles the last row too. bof works the same way at row 0.
    navigate([this, distance]() -> std::optional<Position> {
        if (m_pos < 0)
            return Position { -1, true, true };
        const int target = m_pos + distance;
        if (distance >= 0) {
            if (m_rows->hasRow(target))
                return Position { target, false, false };
            return Position { m_rows->count() - 1, false, true };
        }
        if (target >= 0)
            return Position { target, false, false };
        return Position { 0, true, false };
    });
}

bool Dataset::eof() const
{
    // A closed dataset stands at both ends, so a loop over it ends before its first step.
    return !active() || m_eof;
}

bool Dataset::bof() const
{
    return !active() || m_bof;
}

bool Dataset::isEmpty() const
{
    // A new row that is not yet written counts as content, so a dataset without stored rows is not
    // empty while one is being inserted.
    return !active() || (m_state != DatasetState::Insert && m_pos < 0);
}

int Dataset::recNo() const
{
    // While fields are calculated, the row in work need not be the current one; a grid may be
    // asking for another. The handler then gets the number passed to calculate(), and no position
    // lookup starts in the middle of it.
    if (m_calls & CallCalc)
        return m_calcRecNo;
    return active() ? viewCurrentRow() + 1 : 0;
}

void Dataset::setRecNo(int recNo)
{
    navigate([this, recNo]() -> std::optional<Position> {
        // Numbers start at 1, store rows at 0. A number without a row leaves the cursor where it
        // is and raises no error.
        if (!m_rows->hasRow(recNo - 1))
            return std::nullopt;
        return Position { recNo - 1, false, false };
    });
}

int Dataset::recordCount()
{
    return active() ? m_rows->count() : 0;
}

bool Dataset::locate(const QString &field, const QVariant &value, LocateOptions options)
{
    return locate(QStringList { field }, QVariantList { value }, options);
}

bool Dataset::locate(const QStringList &fieldNames, const QVariantList &values, LocateOptions options)
{
    return locateRow(fieldNames, values, options, std::nullopt);
}

bool Dataset::locateAt(const QString &field, const QVariant &value, int rowsBefore)
{
    return locateRow({ field }, { value }, {}, rowsBefore);
}

// Checks names and counts before navigate, so a wrong call throws without posting the pending
// edit. Calculated fields are refused because the database does not know them.
bool Dataset::locateRow(
    const QStringList &fieldNames, const QVariantList &values, LocateOptions options, std::optional<int> rowsBefore)
{
    checkActive();
    if (fieldNames.size() != values.size() || fieldNames.isEmpty())
        throw DbError(QStringLiteral("Suchfelder und Suchwerte passen nicht zueinander."));
    QList<const Field *> searched;
    for (const QString &name : fieldNames) {
        const Field &f = field(name);
        if (f.calculated())
            throw DbError(
                QStringLiteral("Im berechneten Feld \"%1\" kann nicht gesucht werden.").arg(f.name()));
        searched << &f;
    }
    const bool ignoreCase = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    return navigate([&]() -> std::optional<Position> {
        // The search is given in two forms, as an SQL condition and as a test on a raw row. Both
        // have to accept the same rows, so a change to one needs the same change to the other. The
        // parameters start with those of the query, because the condition is used together with
        // it.
        RowMatch match;
        match.params = m_rowQuery.params;
        match.rowsBefore = rowsBefore;
        QStringList parts;
        QList<QVariant> wanted;
        for (qsizetype i = 0; i < searched.size(); ++i) {
            const Field *f = searched.at(i);
            const QVariant v = fromDb(values.at(i), f->type());
            wanted << v;
            const QString column = m_connection->quoteIdentifier(f->name());
            if (isTextType(f->type()) && !v.isNull()) {
                const QString text = v.toString();
                if (ignoreCase) {
                    // The ranges only narrow the search for an index. The exact comparison is
                    // always added after them, so a range that is too wide does no harm and a
                    // missing one costs only speed.
                    const QString ranges = foldedLocateRanges(*m_connection, column, text, match.params);
                    if (!ranges.isEmpty())
                        parts << ranges;
                }
                if (partial && ignoreCase)
                    parts << m_connection->caseInsensitivePrefixMatch(column, addParam(match.params, text));
                else if (partial)
                    parts << QStringLiteral("substr(%1, 1, %2) = %3")
                                 .arg(column)
                                 .arg(text.size())
                                 .arg(addParam(match.params, text));
                else if (ignoreCase)
                    parts << m_connection->fold(column) + QStringLiteral(" = ")
                            + m_connection->fold(addParam(match.params, text));
                else
                    parts << column + QStringLiteral(" = ") + addParam(match.params, text);
            } else {
                parts << equalsCondition(
                    f->name(), toDb(v, f->type(), m_connection->dialect()), *m_connection, match.params);
            }
        }
        match.sql = parts.join(QStringLiteral(" AND "));
        match.test = [&](const QVariantList &raw) {
            for (qsizetype i = 0; i < searched.size(); ++i) {
                const Field *f = searched.at(i);
                const QVariant have = fromDb(raw.at(f->index()), f->type());
                const QVariant &want = wanted.at(i);
                // Two texts that are not null follow the options. As soon as either side is null
                // sameValue decides, so searching for null finds only null and a partial search
                // for "A" does not hit an empty column.
                if (isTextType(f->type()) && !want.isNull() && !have.isNull()) {
                    QString a = have.toString(), b = want.toString();
                    if (ignoreCase) {
                        a = a.toLower();
                        b = b.toLower();
                    }
                    if (partial ? !a.startsWith(b) : a != b)
                        return false;
                } else if (!sameValue(have, want)) {
                    return false;
                }
            }
            return true;
        };
        const std::optional<int> row = m_rows->find(match);
        if (!row)
            return std::nullopt;
        return Position { *row, false, false };
    });
}

// The bookmark is the row's key in stored form, not its number, so it still finds the row after a
// requery or a new sort. While a new row is being entered, it stands for the row that was current
// before.
QVariant Dataset::bookmark() const
{
    if (!active() || m_pos < 0)
        return {};
    return QVariant(currentKey());
}

// Gives a bookmark as bytes, for callers who need to compare bookmarks or use them as hash keys.
QByteArray Dataset::bookmarkKey(const QVariant &bookmark)
{
    QByteArray text;
    QDataStream stream(&text, QIODevice::WriteOnly);
    stream << bookmark;
    return text;
}

bool Dataset::gotoBookmark(const QVariant &bookmark)
{
    // An invalid bookmark, as bookmark() gives it without a current row, returns before navigate,
    // so it does not post a pending edit.
    if (!bookmark.isValid())
        return false;
    const QVariantList key = bookmark.toList();
    return navigate([this, key]() -> std::optional<Position> {
        const std::optional<int> row = positionOfKey(key);
        if (!row)
            return std::nullopt;
        return Position { *row, false, false };
    });
}

// Hands the wanted values of each row to the callback without moving the cursor or firing scroll
// handlers. The same list is refilled for each row, so a callback that wants to keep the values
// must copy them.
void Dataset::forEachRow(const QList<Field *> &fields, const std::function<void(const QVariantList &)> &row)
{
    checkActive();
    checkBrowseMode();
    // A calculated field needs the whole row for on-calc-fields.
    const bool whole
        = std::any_of(fields.cbegin(), fields.cend(), [](const Field *f) { return f->calculated(); });
    QVariantList values;
    int recNo = 0;
    const auto deliver = [&](const QVariantList &raw) {
        values.clear();
        ++recNo;
        // The two ways differ in form: with a calculated field among those wanted, the values come
        // converted to the field types; otherwise they come as read. recNo counts from 1, so a
        // running number in on-calc-fields is right.
        if (whole) {
            const Record all = normalized(raw, recNo);
            for (const Field *f : fields)
                values << all.at(f->index());
        } else {
            for (const Field *f : fields)
                values << raw.at(f->index());
        }
        row(values);
    };
    // Rows in memory may have passed the filter callback, which no SQL statement can repeat, so
    // they are taken from the store.
    if (m_rowsInMemory) {
        for (int i = 0; m_rows->hasRow(i); ++i)
            deliver(m_rows->row(i));
        return;
    }
    // One statement over the rows, only the columns wanted unless on-calc-fields needs all.
    QList<int> read;
    // A field asked for twice is read once; deliver() still puts its value twice into the list, in
    // the order the caller asked for.
    for (const Field *f : fields) {
        if (!whole && !read.contains(f->index()))
            read << f->index();
    }
    if (whole) {
        for (int i = 0; i < m_source.columns.size(); ++i)
            read << i;
    }
    // PostgreSQL's driver makes a local QDateTime of every timestamp it reads, which asks the
    // system's time-zone rules each time; read as text in the stored form (SQLite's own), a date
    // costs the caller a plain parse, and only where it wants one.
    QStringList columns;
    for (const int i : std::as_const(read)) {
        const ColumnInfo &column = m_source.columns.at(i);
        const QString quoted = m_connection->quoteIdentifier(column.name);
        columns << (column.type == ColumnType::DateTime && m_connection->dialect() == Dialect::Postgres
                ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS') AS %1").arg(quoted)
                : quoted);
    }
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
        + QStringLiteral(" FROM ") + m_rowQuery.from + m_rowQuery.whereClause()
        + orderByClause(m_rowQuery.order, *m_connection);
    QSqlQuery query = m_connection->exec(sql, m_rowQuery.params);
    // Sized for all columns, so that a field index addresses it directly. Columns that were not
    // selected stay empty.
    QVariantList raw(m_source.columns.size());
    while (query.next()) {
        for (qsizetype i = 0; i < read.size(); ++i)
            raw[read.at(i)] = query.value(int(i));
        deliver(raw);
    }
}

// ---- fields -----------------------------------------------------------------------------

Field &Dataset::field(const QString &name)
{
    if (Field *f = findField(name))
        return *f;
    throw DbError(QStringLiteral("Das Feld \"%1\" gibt es in dieser Datenmenge nicht.").arg(name));
}

Field *Dataset::findField(const QString &name)
{
    // The exact spelling is tried first, which saves folding the name on each access. Further
    // spellings are remembered up to four per field, so 10 fields keep at most 40 and names built
    // at run time cannot fill the memory. Unknown names are not remembered.
    if (Field *f = m_fieldsBySpelling.value(name))
        return f;
    Field *f = m_fieldsByName.value(name.toCaseFolded());
    if (f && m_fieldsBySpelling.size() < 4 * m_fieldsByName.size())
        m_fieldsBySpelling.insert(name, f);
    return f;
}

QList<Field *> Dataset::fields() const
{
    return m_fieldList;
}

QVariant Dataset::value(const QString &name) const
{
    return const_cast<Dataset *>(this)->field(name).value();
}

void Dataset::setValue(const QString &name, const QVariant &value)
{
    field(name).setValue(value);
}

QVariant Dataset::fieldValue(int index) const
{
    // m_active is normally the edit buffer, but points to another row while that row is calculated
    // or tested by the filter callback. This also happens during open(), when the state is still
    // Inactive, so being closed alone is no reason to return nothing.
    if (!active() && m_active == &m_current)
        return {};
    return index >= 0 && index < m_active->size() ? m_active->at(index) : QVariant();
}

QVariant Dataset::fieldOldValue(int index) const
{
    // Outside of editing a row has no older version, so the current value is returned. In a new
    // row the old values are those of the row that was current before it.
    const Record &values
        = m_state == DatasetState::Edit || m_state == DatasetState::Insert ? m_old : m_current;
    return index >= 0 && index < values.size() ? values.at(index) : QVariant();
}

void Dataset::setFieldValue(Field &field, const QVariant &value)
{
    const QVariant converted = fromDb(value, field.type());
    // During on-calc-fields the value goes into the row being calculated, which may not be the
    // current one. Only calculated fields are allowed, so a handler that runs for the sake of
    // display cannot change stored data; no signal goes out and the row does not become modified.
    if (m_calls & CallCalc) {
        if (!field.calculated())
            throw DbError(QStringLiteral("Beim Berechnen kann nur ein berechnetes Feld gesetzt werden."));
        m_active->set(field.index(), converted);
        return;
    }
    checkActive();
    // A calculated field is never written, so it can be set without edit mode and does not mark
    // the row as modified.
    if (field.calculated()) {
        m_current.set(field.index(), converted);
        emitSignal([this, &field] { emit fieldChanged(field.name()); });
        return;
    }
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        throw DbError(QStringLiteral("Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus."));
    if (field.readOnly())
        throw DbError(
            QStringLiteral("Das Feld \"%1\" kann nicht geändert werden.").arg(field.displayLabel()));
    if (field.m_inChange) {
        // Set again from its own on-change: store, but do not start the handlers over.
        m_current.set(field.index(), converted);
        return;
    }
    // The new value is stored before on-validate runs, so the handler reads it from the field like
    // any other. If it throws, the previous value comes back and m_modified is still what it was.
    const QVariant previous = m_current.at(field.index());
    m_current.set(field.index(), converted);
    if (field.onValidate) {
        try {
            field.onValidate(field);
        } catch (...) {
            m_current.set(field.index(), previous);
            throw;
        }
    }
    m_modified = true;
    // An exception from on-change is passed on but does not take the value back; only on-validate
    // can refuse it. The flag must be cleared in both cases, or the field's handlers would not run
    // again.
    if (field.onChange) {
        field.m_inChange = true;
        try {
            field.onChange(field);
        } catch (...) {
            field.m_inChange = false;
            throw;
        }
        field.m_inChange = false;
    }
    if (onCalcFields && !m_calcDefs.isEmpty())
        calculate(m_current, recNo()); // recNo() may have to look for a posted row's place
    const QString name = field.name();
    emitSignal([this, name] {
        emit fieldChanged(name);
        emit rowChanged(viewCurrentRow());
    });
}

void Dataset::addCalculatedField(const QString &name, QMetaType::Type type)
{
    // Fields get their indexes when the dataset opens, with the calculated ones after the result
    // columns, so a new one can only be added before that. The size 0 means that no length is
    // checked.
    checkInactive("addCalculatedField");
    ColumnType columnType = columnTypeOf(type);
    if (type == QMetaType::QString)
        columnType = ColumnType::Memo;
    m_calcDefs << ColumnInfo { name, columnType, 0, false };
}

void Dataset::setPageSize(int rows)
{
    // At least one row per page; it takes effect when the rows are next loaded. The same holds for
    // setPagesByKey.
    m_pageSize = std::max(1, rows);
}

void Dataset::setPagesByKey(bool byKey)
{
    m_pagesByKey = byKey;
}

// ---- requery, sort, filter, master ------------------------------------------------------

void Dataset::requery()
{
    reload(true);
}

// Reads the rows again and, if wanted, returns to the row with the same key. A requery from one of
// the handlers it fires is ignored by the guard.
void Dataset::reload(bool keepPosition)
{
    checkActive();
    CallGuard guard(*this, CallRequery);
    if (guard.reentered())
        return;
    checkBrowseMode();
    writeBatch(); // read again, rows posted in a batch must show what was posted
    // Taken before loadRows replaces the store it is read from. Without a key, or with
    // keepPosition false, the lookup is skipped.
    const QVariantList key = keepPosition ? currentKey() : QVariantList();
    const int before = keepPosition ? std::max(m_pos, 0) : 0;
    loadRows();
    m_unplaced.reset();
    std::optional<int> row = key.isEmpty() ? std::nullopt : positionOfKey(key);
    // If the row is gone, the same row number is used, else the last row. From row 7 with 5 rows
    // left that is row 4; with keepPosition false, before is 0 and the first row becomes current.
    if (!row && m_rows->hasRow(0))
        row = m_rows->hasRow(before) ? before : m_rows->count() - 1;
    m_pos = row.value_or(-1);
    m_bof = m_pos <= 0;
    m_eof = m_pos < 0;
    m_calcCache.clear();
    loadCurrent();
    emitDataReset();
    fire(afterScroll);
    emitCurrentChanged();
}

void Dataset::refresh()
{
    requery();
}

void Dataset::setSort(const QString &sort)
{
    if (sort == m_sort)
        return;
    const QString previous = m_sort;
    m_sort = sort;
    if (!active())
        return;
    // loadRows throws for a field that cannot be sorted by. The former sort comes back and matches
    // the rows still shown, since loadRows replaces the store only at its very end.
    try {
        requery();
    } catch (...) {
        m_sort = previous;
        throw;
    }
}

QString Dataset::sort() const
{
    return m_sort;
}

void Dataset::setFilter(const QString &expression)
{
    // A malformed expression is refused at once, even while the dataset is closed or the filter is
    // off. Whether its field names exist shows only when the rows are loaded.
    FilterExpression::checkSyntax(expression);
    const QString previous = m_filter;
    m_filter = expression;
    if (!active() || !m_filtered)
        return;
    try {
        requery();
    } catch (...) {
        m_filter = previous;
        throw;
    }
}

QString Dataset::filter() const
{
    return m_filter;
}

void Dataset::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    m_filtered = filtered;
    if (active())
        requery();
}

bool Dataset::filtered() const
{
    return m_filtered;
}

void Dataset::setFilterCallback(std::function<bool(const Dataset &)> accept)
{
    m_filterCallback = std::move(accept);
    if (active())
        requery();
}

void Dataset::setMaster(Dataset *master, const QStringList &masterFields, const QStringList &detailFields)
{
    if (!master || masterFields.size() != detailFields.size() || masterFields.isEmpty())
        throw DbError(QStringLiteral("Haupt- und Detailfelder passen nicht zueinander."));
    clearMaster();
    m_master = std::make_unique<MasterLink>();
    m_master->master = master;
    m_master->masterFields = masterFields;
    m_master->detailFields = detailFields;
    // The master announces currentChanged only while its controls are enabled. During a disabled
    // loop over the master the details therefore stand still, and they catch up with the one
    // signal from enableControls(). A code path that needs matching details at each step must
    // leave the controls on.
    m_master->follow = connect(master, &Dataset::currentChanged, this, [this] { followMaster(); });
    if (active())
        requery();
}

void Dataset::clearMaster()
{
    if (!m_master)
        return;
    disconnect(m_master->follow);
    m_master.reset();
    if (active())
        requery();
}

void Dataset::followMaster()
{
    // Another master row has other details: start at the first of them.
    if (active())
        reload(false);
}

// An empty map stands for a master that is gone, closed or without rows. loadRows turns it into a
// condition that is never true, so the details are empty instead of unrestricted.
QVariantMap Dataset::masterValues() const
{
    Dataset *master = m_master ? m_master->master.data() : nullptr;
    if (!master || !master->active() || master->isEmpty())
        return {};
    QVariantMap values;
    for (const QString &name : m_master->masterFields)
        values.insert(name, master->value(name));
    return values;
}

// ---- controls ---------------------------------------------------------------------------

void Dataset::disableControls()
{
    ++m_disabled;
}

void Dataset::enableControls()
{
    // Calls nest: only the one that brings the count back to 0 goes on, and one too many is
    // ignored. Signals held back meanwhile are not replayed; one full reset stands for them.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    emit dataReset();
    emit stateChanged();
    emit currentChanged();
}

bool Dataset::controlsDisabled() const
{
    return m_disabled > 0;
}

// Single-row signals are dropped while controls are disabled, which is why enableControls() has to
// reset the whole view.
void Dataset::emitSignal(const std::function<void()> &emitter)
{
    if (m_disabled == 0)
        emitter();
}

void Dataset::emitCurrentChanged()
{
    emitSignal([this] { emit currentChanged(); });
}

void Dataset::emitStateChanged()
{
    emitSignal([this] { emit stateChanged(); });
}

void Dataset::emitDataReset()
{
    emitSignal([this] { emit dataReset(); });
}

// ---- view rows for the model --------------------------------------------------------------

int Dataset::viewRowCount()
{
    if (!active())
        return 0;
    // The view shows the store's rows and, during an insert, the new row that the store does not
    // know yet.
    return m_rows->count() + (m_state == DatasetState::Insert ? 1 : 0);
}

int Dataset::viewCurrentRow() const
{
    if (!active())
        return -1;
    if (m_state == DatasetState::Insert)
        return m_insertRow;
    // Asking for the row number is what ends an open position, so this getter can run a database
    // search and may change the current row if the posted one was deleted.
    place();
    return m_pos;
}

// With a new row at view row 2, the view rows 0 and 1 are the store rows 0 and 1, view row 2 is
// -1, and view row 3 is store row 2. Outside an insert the numbers are equal.
int Dataset::storeIndexOfViewRow(int row) const
{
    if (m_state != DatasetState::Insert || row < m_insertRow)
        return row;
    return row == m_insertRow ? -1 : row - 1;
}

QVariant Dataset::viewValue(int row, int fieldIndex)
{
    if (!active())
        return {};
    // The current row comes from the edit buffer, so a grid shows values that are typed but not
    // yet posted.
    if (row == viewCurrentRow())
        return fieldValue(fieldIndex);
    const int index = storeIndexOfViewRow(row);
    if (index < 0 || !m_rows->hasRow(index))
        return {};
    if (fieldIndex < m_source.columns.size())
        return fromDb(m_rows->row(index).at(fieldIndex), m_source.columns.at(fieldIndex).type);
    // Calculated fields run the on-calc-fields handler for a whole row, so the result is kept by
    // store index and serves the other calculated cells of the row. Whatever shifts or changes
    // rows must clear this cache. It is emptied above 1000 entries to keep it small while
    // scrolling.
    auto it = m_calcCache.constFind(index);
    if (it == m_calcCache.cend()) {
        if (m_calcCache.size() > 1000)
            m_calcCache.clear();
        it = m_calcCache.insert(index, normalized(m_rows->row(index), index + 1));
    }
    return fieldIndex >= 0 && fieldIndex < it->size() ? it->at(fieldIndex) : QVariant();
}

void Dataset::moveToViewRow(int row)
{
    if (row == viewCurrentRow())
        return;
    checkBrowseMode();
    setRecNo(storeIndexOfViewRow(row) + 1);
}

// ---- internals --------------------------------------------------------------------------

void Dataset::fire(const Handler &handler)
{
    if (handler)
        handler(*this);
}

void Dataset::fireBefore(const Handler &handler)
{
    const DatasetState state = m_state;
    fire(handler);
    // The call goes on with the dataset as the handler found it; one that closed or
    // switched it stops the call.
    if (m_state != state)
        throw DbError(
            QStringLiteral("Die Datenmenge wurde während der Verarbeitung geschlossen oder umgeschaltet."));
}

void Dataset::checkActive() const
{
    if (!active())
        throw DbError(QStringLiteral("Die Datenmenge ist geschlossen."));
}

void Dataset::checkInactive(const char *what) const
{
    if (active())
        throw DbError(QStringLiteral("%1 geht nur bei geschlossener Datenmenge.").arg(QLatin1String(what)));
}

void Dataset::checkWritable() const
{
    if (readOnly())
        throw DbError(QStringLiteral("Die Datenmenge kann nicht geändert werden."));
}

// Called before a move, an insert, a reread or a pass over the rows. Changes are posted and an
// untouched edit or new row is dropped; if the post fails, the exception stops the calling
// operation and the edit stays open.
void Dataset::checkBrowseMode()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::buildFields(const Source &source)
{
    std::vector<std::unique_ptr<Field>> previous = std::move(m_fields);
    m_fields.clear();
    auto add = [&](const ColumnInfo &info, bool calculated) {
        const int index = int(m_fields.size());
        // Entries already taken over are null in previous, hence the test of f, so a second column
        // of the same name gets its own Field. Fields that find no match are destroyed when this
        // function ends, and pointers to them become invalid.
        auto it = std::find_if(previous.begin(), previous.end(), [&](const std::unique_ptr<Field> &f) {
            return f && f->name().compare(info.name, Qt::CaseInsensitive) == 0
                && f->calculated() == calculated;
        });
        std::unique_ptr<Field> f;
        if (it != previous.end()) {
            // Kept across a reopen with its label, format and handlers.
            f = std::move(*it);
            f->m_index = index;
            f->m_info = info;
        } else {
            f = std::make_unique<Field>(*this, index, info, calculated);
        }
        // A column that the result shows but the update table lacks, such as one from a join, is
        // never part of an INSERT or UPDATE.
        f->m_writable
            = !calculated && !source.updateTable.isEmpty() && m_updateInfo.column(info.name) != nullptr;
        m_fields.push_back(std::move(f));
    };
    for (const ColumnInfo &c : source.columns)
        add(c, false);
    for (const ColumnInfo &c : m_calcDefs)
        add(c, true);
    // Kept as a list: a grid asks for the fields at every cell it paints.
    m_fieldList.clear();
    for (const auto &f : m_fields)
        m_fieldList << f.get();
    m_types.clear();
    for (const auto &f : m_fields)
        m_types << f->type();
    // Both maps hold pointers to fields that may just have been replaced, and the kept INSERT
    // texts rest on field indexes, so none of them may outlive a rebuild.
    m_fieldsByName.clear();
    m_fieldsBySpelling.clear();
    m_insertStatements.clear();
    // The first of two fields of one name wins, as a search from the front would find it.
    for (const auto &f : m_fields) {
        const QString key = f->name().toCaseFolded();
        if (!m_fieldsByName.contains(key))
            m_fieldsByName.insert(key, f.get());
    }
}

QList<ColumnInfo> Dataset::probeColumns(const QString &from, const QVariantMap &params,
    const QList<TableInfo> &catalogue, const QHash<QString, ColumnType> &overrides)
{
    // LIMIT 0 rather than an always-false condition: PostgreSQL may plan such a condition under a
    // parallel scan and start its workers; a plan limited to no rows is never run.
    QSqlQuery query = m_connection->exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(from), params);
    const QSqlRecord record = query.record();
    QList<ColumnInfo> columns;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        ColumnInfo info { name, columnTypeOf(QMetaType::Type(record.field(i).metaType().id())), 0, false };
        bool known = false;
        for (const TableInfo &table : catalogue) {
            if (const ColumnInfo *c = table.column(name)) {
                // The catalogue's spelling: PostgreSQL returns stored names in lower case.
                info = *c;
                known = true;
                break;
            }
        }
        // An override decides the type even over the catalogue, and its key must be in lower case.
        // A text column known to neither becomes Text instead of the Memo that columnTypeOf gives
        // it.
        if (const auto it = overrides.constFind(name.toLower()); it != overrides.cend()) {
            info.type = *it;
        } else if (!known && info.type == ColumnType::Memo) {
            info.type = ColumnType::Text;
        }
        columns << info;
    }
    return columns;
}

// Puts together the query behind the rows: source, conditions, parameters and order. It then
// chooses between a store that holds the rows in memory and one that reads pages. It relies on
// m_source and the fields being current.
void Dataset::loadRows()
{
    RowQuery q;
    q.connection = m_connection.get();
    // When the user sorts, a source text without its own order is taken if there is one, since the
    // database would otherwise sort twice.
    q.from = m_sort.trimmed().isEmpty() || m_source.unorderedFrom.isEmpty() ? m_source.from
                                                                            : m_source.unorderedFrom;
    q.params = parameters();
    q.plainStatement = m_source.plainStatement;
    for (const ColumnInfo &c : m_source.columns)
        q.columns << c.name;
    if (const QString own = condition(); !own.isEmpty())
        q.where << QLatin1Char('(') + own + QLatin1Char(')');
    if (m_master) {
        const QVariantMap values = masterValues();
        bool any = !values.isEmpty();
        for (qsizetype i = 0; any && i < m_master->detailFields.size(); ++i) {
            const Field &f = field(m_master->detailFields.at(i));
            const QVariant v = values.value(m_master->masterFields.at(i));
            // A master row without a key has no details, not all rows with an empty key.
            any = !v.isNull();
            if (any)
                q.where << equalsCondition(
                    f.name(), toDb(v, f.type(), m_connection->dialect()), *m_connection, q.params);
        }
        if (!any)
            q.where << QStringLiteral("1 = 0");
    }
    // Filter and sort may name only columns the database knows, so calculated fields count as
    // unknown. The name returned is the field's own spelling, which the comparisons with t.column
    // further down need.
    const auto resolve = [this](const QString &name) -> std::optional<ColumnInfo> {
        const Field *f = findField(name);
        if (!f || f->calculated())
            return std::nullopt;
        return ColumnInfo { f->name(), f->type(), f->size(), f->required() };
    };
    if (m_filtered && !m_filter.trimmed().isEmpty())
        q.where << QLatin1Char('(') + FilterExpression::toSql(m_filter, resolve, *m_connection, q.params)
                + QLatin1Char(')');
    // The source's own count statement counts without added conditions, so it is usable only when
    // there are none.
    if (q.where.isEmpty())
        q.countStatement = m_source.countStatement;
    q.order = parseSort(m_sort, [&](const QString &name) {
        const std::optional<ColumnInfo> c = resolve(name);
        if (!c)
            throw DbError(QStringLiteral("Nach dem Feld \"%1\" kann nicht sortiert werden.").arg(name));
        return c->name;
    });
    // Names and texts sort as a German reader expects them, Ä with A.
    for (OrderTerm &t : q.order) {
        const ColumnType type = findField(t.column)->type();
        if (type == ColumnType::Text || type == ColumnType::Memo)
            t.form = OrderTerm::Form::GermanText;
    }
    // Sorting by name alone leaves the order of two rows with equal names open. With the key id
    // added the order is name, id, and the boundary between two pages is definite. A key column
    // that is already part of the sort is not added again.
    if (m_source.paged || !q.order.isEmpty()) {
        // A total order, so that pages neither repeat nor skip rows.
        for (int i : keyIndexes()) {
            const QString name = m_source.columns.at(i).name;
            if (std::none_of(
                    q.order.cbegin(), q.order.cend(), [&](const OrderTerm &t) { return t.column == name; }))
                q.order << OrderTerm { name, false, false };
        }
        for (OrderTerm &t : q.order)
            t.notNull = findField(t.column)->required()
                || m_source.keyFields.contains(t.column, Qt::CaseInsensitive);
    }
    q.order = germanOrder(q.order, *m_connection);
    if (q.order.isEmpty() && !q.where.isEmpty() && !m_source.plainStatement.isEmpty()) {
        // A condition around the statement would lose its own ORDER BY: number the rows in
        // that order first (neither engine moves a condition below a window function).
        q.from = QStringLiteral(
            "(SELECT kalvero_s.*, ROW_NUMBER() OVER () AS kalvero_rn FROM (%1) kalvero_s) kalvero_q")
                     .arg(m_source.plainStatement);
        q.order << OrderTerm { QStringLiteral("kalvero_rn"), false, true };
    }
    std::unique_ptr<RowStore> rows;
    // Memory is used when the callback has to see each row, when no order exists that pages could
    // rest on, or when the source is not paged and the user has not chosen a sort.
    if (m_filterCallback || q.order.isEmpty() || (!m_source.paged && m_sort.trimmed().isEmpty())) {
        std::function<bool(const QVariantList &)> accept;
        if (m_filterCallback) {
            // m_active points to the tested row for the length of the call, so the callback can
            // use the dataset's ordinary value() although this row is not current. It is put back
            // on an exception too; otherwise it would point to a local record that no longer
            // exists.
            accept = [this](const QVariantList &raw) {
                Record values = normalized(raw, 0);
                Record *saved = m_active;
                m_active = &values;
                try {
                    const bool ok = m_filterCallback(*this);
                    m_active = saved;
                    return ok;
                } catch (...) {
                    m_active = saved;
                    throw;
                }
            };
        }
        rows = makeMemoryStore(q, accept);
        m_rowsInMemory = true;
    } else {
        m_rowsInMemory = false;
        // keyIndexes() falls back to all comparable columns when the declared key is incomplete in
        // the result. Comparing the counts keeps pages by key to results that carry their real
        // key.
        if (const QList<int> keys = keyIndexes(); m_pagesByKey && keys.size() == m_source.keyFields.size()) {
            for (int i : keys)
                q.keyColumns << m_source.columns.at(i).name;
        }
        rows = makePagedStore(q, m_pageSize);
    }
    // Replaced only here, after whatever can throw, so a failed reload keeps the former rows
    // together with the query that belongs to them.
    m_rowQuery = q;
    m_rows = std::move(rows);
}

bool Dataset::readsPagesByKey() const
{
    return m_rows && !m_rowsInMemory && !m_rowQuery.keyColumns.isEmpty();
}

// Gives the columns that identify a row. If even one declared key column is missing from the
// result, the partial key is dropped and all columns except blobs are used, because part of a key
// could match several rows.
QList<int> Dataset::keyIndexes() const
{
    QList<int> indexes;
    for (const QString &key : m_source.keyFields) {
        for (qsizetype i = 0; i < m_source.columns.size(); ++i) {
            if (m_source.columns.at(i).name.compare(key, Qt::CaseInsensitive) == 0)
                indexes << int(i);
        }
    }
    if (indexes.size() == m_source.keyFields.size() && !indexes.isEmpty())
        return indexes;
    // No usable key: all comparable columns together stand for one.
    indexes.clear();
    for (qsizetype i = 0; i < m_source.columns.size(); ++i) {
        if (m_source.columns.at(i).type != ColumnType::Blob)
            indexes << int(i);
    }
    return indexes;
}

QVariantList Dataset::currentKey() const
{
    // A posted row with an open position has a key although the store may have no row at m_pos, so
    // the store is asked only when nothing is open.
    if (!m_rows || m_pos < 0 || (!m_unplaced && !m_rows->hasRow(m_pos)))
        return {};
    const QVariantList raw = currentRaw();
    QVariantList key;
    for (int i : keyIndexes())
        key << raw.at(i);
    return key;
}

std::optional<int> Dataset::positionOfKey(const QVariantList &key)
{
    const QList<int> indexes = keyIndexes();
    // A key of another length comes from a dataset with other key columns, or from no row at all;
    // it counts as not found.
    if (key.size() != indexes.size())
        return std::nullopt;
    RowMatch match;
    match.params = m_rowQuery.params;
    QStringList parts;
    for (qsizetype i = 0; i < indexes.size(); ++i)
        parts << equalsCondition(
            m_source.columns.at(indexes.at(i)).name, key.at(i), *m_connection, match.params);
    match.sql = parts.join(QStringLiteral(" AND "));
    match.test = [&](const QVariantList &raw) {
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            if (!sameValue(raw.at(indexes.at(i)), key.at(i)))
                return false;
        }
        return true;
    };
    return m_rows->find(match);
}

// Converts a stored row to the field types and adds its calculated fields. recNo is what the
// handler sees as its row number; 0 stands for a row whose place is not known.
Record Dataset::normalized(const QVariantList &raw, int recNo) const
{
    // Calculated fields follow the columns, so the stored row gives the columns alone.
    Record values(m_types, raw.size() > m_source.columns.size() ? raw.first(m_source.columns.size()) : raw);
    const_cast<Dataset *>(this)->calculate(values, recNo);
    return values;
}

void Dataset::loadCurrent()
{
    if (m_unplaced) {
        // Still the posted row: its values are those it was written with.
        m_current = normalized(*m_unplaced, 0);
        m_old = m_current;
        m_modified = false;
        return;
    }
    // Without a row the buffer is filled with nulls instead of being left empty, so fields of an
    // empty dataset can still be read.
    const bool hasRow = m_pos >= 0 && m_rows->hasRow(m_pos);
    m_current = normalized(hasRow ? m_rows->row(m_pos) : QVariantList(), hasRow ? m_pos + 1 : 0);
    m_old = m_current;
    m_modified = false;
}

void Dataset::loadWritten(const QList<int> &changed)
{
    // The columns not written are as they were read (m_old holds them normalized); converting
    // only the written ones spares a wide row the conversion of every column on each post.
    const QVariantList raw = currentRaw();
    Record values = m_old;
    for (int i : changed)
        values.set(i, fromDb(i < raw.size() ? raw.at(i) : QVariant(), m_fields[size_t(i)]->type()));
    // m_old still carries the calculated values from before the change. They are emptied first, so
    // a handler that sets a field only in some cases does not leave a stale value behind.
    for (const auto &f : m_fields) {
        if (f->calculated())
            values.set(f->index(), fromDb(QVariant(), f->type()));
    }
    calculate(values, m_pos + 1);
    m_current = values;
    m_old = m_current;
    m_modified = false;
}

void Dataset::calculate(Record &values, int recNo)
{
    if (!onCalcFields || m_calcDefs.isEmpty())
        return;
    // A calculation that would start from within on-calc-fields is skipped, which prevents endless
    // recursion. The same bit tells setFieldValue and recNo() that a calculation is running.
    CallGuard guard(*this, CallCalc);
    if (guard.reentered())
        return;
    m_calcRecNo = recNo;
    Record *saved = m_active;
    m_active = &values;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_active = saved;
        throw;
    }
    m_active = saved;
}

QString Dataset::condition() const
{
    // An empty condition adds nothing to the query and lets showsWholeTable() hold. loadRows puts
    // a condition that is not empty in parentheses, so it may contain an OR.
    return {};
}

QVariantMap Dataset::parameters() const
{
    // The starting parameters of each load. loadRows adds those of the master link and the filter
    // to them, and searches later copy the whole set.
    return {};
}

} // namespace kalvero::db
