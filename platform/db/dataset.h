#pragma once

#include "connection.h"
#include "errors.h"
#include "field.h"
#include "record.h"
#include "rowstore.h"
#include "tableinfo.h"

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kalvero::db {

enum class DatasetState { Inactive, Browse, Edit, Insert };

enum class LocateOption {
    CaseInsensitive = 0x1, // umlauts included ("müller" finds "MÜLLER")
    PartialKey = 0x2, // a text value matches the start of the field
};
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// A dataset over a table or a statement with the life cycle and events of the original
// program's datasets: open, append/insert, edit, post, cancel, delete (remove), locate,
// filter, first/next/prior/last/eof, bookmarks. Rows are read in pages, so a dataset over
// a million rows opens in milliseconds and keeps its memory flat; see docs/dataset.md.
//
// Every handler may throw Abort (silent) or any other exception; a throwing before-event
// leaves the dataset as it was before the call. A handler that re-enters the same call
// on the same dataset (a before-post handler calling post()) is ignored there.
class Dataset : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(Dataset &)>;
    Handler beforeOpen, afterOpen, beforeClose, afterClose, beforeInsert, afterInsert, onNewRecord,
        beforeEdit, afterEdit, beforePost, afterPost, beforeCancel, afterCancel, beforeDelete, afterDelete,
        beforeScroll, afterScroll, onCalcFields;
    // Runs inside the transaction of a post or delete, after the row was written or deleted:
    // what it stores commits with the row, and what it throws undoes the row's write too.
    Handler afterWrite;

    explicit Dataset(std::shared_ptr<Connection> connection, QObject *parent = nullptr);
    ~Dataset() override;

    void setConnection(std::shared_ptr<Connection> connection); // closes the dataset first
    std::shared_ptr<Connection> connection() const;

    // Every dataset of the process on that connection, whichever window owns it, closes (one
    // that saves pending input on close does so while all still have the connection) and lets
    // go of it, so that the connection really ends: a reconnect that swaps or copies the
    // database file needs every statement on it finished. Returns them, to be given the next
    // connection with setConnection. A close handler that throws (input that cannot be saved)
    // ends the release with its exception before any dataset has let go of the connection.
    static QList<QPointer<Dataset>> releaseConnection(const Connection *connection);

    void open();
    void close();
    bool active() const;
    DatasetState state() const;
    bool modified() const;
    void setReadOnly(bool readOnly);
    bool readOnly() const; // set so, or no table to write to

    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove(); // Delete

    void first();
    void next();
    void prior();
    void last();
    void moveBy(int distance);
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    // 1-based; 0 when empty or inactive. While onCalcFields runs: the position of the row being
    // calculated (0 for a row not in the result yet, as while filtering).
    int recNo() const;
    void setRecNo(int recNo);
    int recordCount(); // COUNT(*) when not known yet

    bool locate(const QStringList &fields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &field, const QVariant &value, LocateOptions options = {});
    // Locates the row whose field has the value when the caller knows how many rows come before it
    // (from a number the database keeps): a paged dataset reads the rows around it without
    // counting those before it.
    bool locateAt(const QString &field, const QVariant &value, int rowsBefore);
    // The key of the current row (its position when the dataset has no key); survives
    // a requery while that row exists.
    QVariant bookmark() const;
    bool gotoBookmark(const QVariant &bookmark);
    // A bookmark as bytes, to find rows by their bookmarks in a hash.
    static QByteArray bookmarkKey(const QVariant &bookmark);

    Field &field(const QString &name); // throws DbError when there is no such field
    Field *findField(const QString &name);
    QList<Field *> fields() const;
    QVariant value(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);

    // Every row the dataset shows (its condition, master, filter and order), read forward
    // without moving the current row or firing its events: the values of the given fields in
    // the order given, as the engine stores them (fromDb(value, field->type()) gives the
    // field's value); calculated fields come calculated. A pending edit is posted first. For
    // work over a whole list, such as an export: walking with next() reads every column in
    // pages and converts each row as it becomes current; here the caller converts what it
    // needs, where it costs least.
    void forEachRow(const QList<Field *> &fields, const std::function<void(const QVariantList &values)> &row);

    // Bulk work over many rows (a change of selected rows, a calculation that posts one row
    // several times). While a batch is open, post() of an edited row runs update-record,
    // before-post and the length checks as always and shows the new values, but its write
    // waits, and further posts of the same row add to it; endPostBatch() writes the waiting
    // rows with one statement per up to 200 rows that change the same columns. A row posts at
    // once, as without a batch, when it is new, when the dataset has an after-post handler, or
    // when the change could move it (a key, sort or master field, a filter).
    // Only for a dataset whose before-post handlers set nothing but the row's own fields: a
    // write elsewhere would not wait for the row's. Rows read again from the database before
    // the batch ends show their stored values, so bulk work walks forward; a page of waiting
    // rows is written when it is full.
    struct PostFailure
    {
        QVariant bookmark; // of the row that was not written
        DbError error;
    };
    void beginPostBatch();
    // Writes what waits and ends the batch; the rows that could not be written (a refused
    // value, a row deleted meanwhile) are returned, and the others are written. After a
    // failure the dataset shows the stored rows again.
    QList<PostFailure> endPostBatch();
    // Ends the batch without writing what waits; the dataset shows the stored rows again.
    void cancelPostBatch();
    bool inPostBatch() const;

    // Loading many new rows (an import). While an insert batch is open, post() of a new row
    // runs before-post and the checks as always, then the row leaves the dataset and waits: the
    // waiting rows are written in the order posted, with one statement per up to 128 rows that
    // fill the same columns, when 512 wait and by endInsertBatch(). Nothing is read back, and
    // the dataset shows the rows only once it is opened again. A new row posts at once, as
    // without a batch, when the dataset has an after-post or after-write handler.
    // A waiting row that cannot be written stops the write with InsertBatchError (from
    // endInsertBatch() or from the post that filled the batch); the rows after it are dropped.
    class InsertBatchError : public DbError
    {
    public:
        InsertBatchError(const DbError &error, int row);
        int row() const; // the failed row's number among the rows posted since the batch began, from 0
    private:
        int m_row;
    };
    void beginInsertBatch();
    void endInsertBatch();
    // Ends the batch without writing what waits.
    void cancelInsertBatch();

    // Re-runs the statement and stays on the same key where it still exists.
    void requery();
    void refresh();

    // "Nachname, Vorname DESC": field names of the dataset, checked before use.
    void setSort(const QString &sort);
    QString sort() const;
    // Field comparisons with AND/OR/NOT and parentheses; text compares ignore case
    // (umlauts too), a trailing * or % matches a prefix: "Ort = 'Mün*' AND PLZ > '80000'".
    void setFilter(const QString &expression);
    QString filter() const;
    void setFiltered(bool filtered);
    bool filtered() const;
    // Applied to each row after the filter expression; the dataset then reads all rows
    // that pass, so keep it for small datasets. Empty function = none.
    void setFilterCallback(std::function<bool(const Dataset &)> accept);

    // This dataset shows only the rows whose detail fields equal the master's current
    // master fields; without a master row it is empty. New rows take the master's values.
    void setMaster(Dataset *master, const QStringList &masterFields, const QStringList &detailFields);
    void clearMaster();

    // Suspends the signals for bound views during bulk work; the last enable resets them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    void addCalculatedField(const QString &name, QMetaType::Type type); // before open
    void setPageSize(int rows);
    // Reads each page of a paged dataset with a unique key (never null) as the keys of its rows in order
    // first and then the rows of those keys: for a wide result (a join) whose order indexes give from their
    // columns alone, which the engine then walks without building every wide row to sort it. The rows and
    // their order are the same as without it. Takes effect at the next open.
    void setPagesByKey(bool byKey);
    // Whether the open dataset reads its pages keys first: asked for, paged and every key field
    // among the columns (else it reads pages plainly).
    bool readsPagesByKey() const;

    // For the model adapter: the rows as a grid shows them, the unposted new row included.
    int viewRowCount();
    int viewCurrentRow() const; // -1 when there is none
    QVariant viewValue(int row, int fieldIndex);
    void moveToViewRow(int row);

signals:
    void stateChanged();
    void currentChanged();
    void fieldChanged(const QString &name);
    void dataReset();
    void rowChanged(int viewRow);
    // Each insert or removal of a view row is announced before the dataset changes and
    // reported after it, as Qt's models need.
    void rowAboutToBeInserted(int viewRow);
    void rowInserted(int viewRow);
    void rowAboutToBeRemoved(int viewRow);
    void rowRemoved(int viewRow);
    // Emitted first by post(): bound editors write their values into the fields now.
    void updateRecord();

protected:
    // What a subclass tells the dataset when it opens.
    struct Source
    {
        QString from; // SQL after FROM: a quoted table, or a parenthesised statement with alias
        QString plainStatement; // run as it stands when the dataset adds nothing (keeps its order)
        // from without the statement's own closing ORDER BY, for a dataset with its own sort:
        // the engines would otherwise sort every row of the statement once more inside, for
        // each page and for the count. Empty when the statement has no such order.
        QString unorderedFrom;
        QList<ColumnInfo> columns; // result columns in their order
        QStringList keyFields; // unique key of a result row, or empty
        QString updateTable; // the table that post and delete write, or empty (read-only)
        bool paged = true; // always read in pages (with a sort, every dataset is)
        // The number of the statement's rows in a form the engine counts faster, or empty.
        QString countStatement;
        // Every row of the update table is a row of the result (the table itself, or all of it
        // selected with no condition): a posted new row surely belongs to the result.
        bool wholeTable = false;
    };
    virtual Source describe() = 0; // may run statements; throws DbError
    virtual QString condition() const; // the dataset's own condition, read at every (re)query
    virtual QVariantMap parameters() const; // values of the named parameters of from and condition
    void checkInactive(const char *what) const;
    // The result columns of "SELECT * FROM from", typed by the overrides (lower-case names),
    // then by the first catalogued table that has a column of that name, then by the driver.
    QList<ColumnInfo> probeColumns(const QString &from, const QVariantMap &params,
        const QList<TableInfo> &catalogue, const QHash<QString, ColumnType> &overrides = {});

private:
    enum Call : unsigned {
        CallOpen = 1u << 0,
        CallClose = 1u << 1,
        CallInsert = 1u << 2,
        CallEdit = 1u << 3,
        CallPost = 1u << 4,
        CallCancel = 1u << 5,
        CallDelete = 1u << 6,
        CallScroll = 1u << 7,
        CallRequery = 1u << 8,
        CallCalc = 1u << 9,
    };
    class CallGuard;
    struct MasterLink;
    struct BatchRow;
    struct PostBatch;
    struct InsertBatch;
    struct InsertStatement
    {
        QString sql;
        QList<int> bound; // fields bound in order
        QList<int> returned; // fields read back in order: the columns the engine fills
    };
    // What a post wrote: a new row whole, in stored form, or the changed columns by folded name.
    struct Written
    {
        QVariantList insertedRow;
        QVariantMap updated;
    };
    struct Position
    {
        int row;
        bool bof;
        bool eof;
    };

    friend class Field;
    QVariant fieldValue(int index) const;
    QVariant fieldOldValue(int index) const;
    void setFieldValue(Field &field, const QVariant &value);

    void fire(const Handler &handler);
    void fireBefore(const Handler &handler);
    void checkActive() const;
    void checkBrowseMode();
    void checkWritable() const;
    void buildFields(const Source &source);
    void loadRows();
    void loadCurrent();
    void calculate(Record &values, int recNo);
    bool navigate(const std::function<std::optional<Position>()> &target);
    void startInsert(bool atEnd);
    void validateForPost() const;
    Written writeRecord();
    QVariantList insertRecord();
    QList<int> boundFields() const; // the fields a new row writes: the writable ones it fills
    InsertStatement insertStatement(const QList<int> &bound);
    QString writeKeyCondition(const Record &values, QVariantMap &params) const;
    void applyWritten(const Written &written, bool wasInsert);
    bool showsWholeTable() const;
    void leavePlaceOpen(const QVariantList &raw, int provisional);
    void place() const;
    QVariantList currentRaw() const;
    std::optional<int> positionOfKey(const QVariantList &key);
    bool locateRow(const QStringList &fields, const QVariantList &values, LocateOptions options,
        std::optional<int> rowsBefore);
    QVariantList currentKey() const;
    QList<int> keyIndexes() const;
    QVariantMap masterValues() const;
    void followMaster();
    void reload(bool keepPosition);
    void emitSignal(const std::function<void()> &emitter);
    void emitCurrentChanged();
    void emitStateChanged();
    void emitDataReset();
    int storeIndexOfViewRow(int row) const;
    Record normalized(const QVariantList &raw, int recNo) const;
    void loadWritten(const QList<int> &changed);
    bool batchMayKeep() const;
    std::optional<QList<int>> keepInBatch();
    void showKept(const QList<int> &changed);
    void writeBatch();
    void writeBatchRows(const QList<int> &columns, const std::vector<const BatchRow *> &rows);
    bool insertBatchMayKeep() const;
    void keepNewRow();
    void dropInsertRow();
    void writeInsertBatch();
    void writeInsertRows(const QList<int> &columns, qsizetype first, qsizetype count);

    std::shared_ptr<Connection> m_connection;
    DatasetState m_state = DatasetState::Inactive;
    bool m_readOnly = false;
    std::vector<std::unique_ptr<Field>> m_fields;
    QList<Field *> m_fieldList; // the same, shared with the callers of fields()
    // Fields by their case-folded name: rules read a wide row's fields by name many times a post.
    QHash<QString, Field *> m_fieldsByName;
    // The same by the spellings callers used, found without folding the name again: a new
    // contact's rules name some two hundred fields.
    QHash<QString, Field *> m_fieldsBySpelling;
    QList<ColumnInfo> m_calcDefs;
    Source m_source;
    TableInfo m_updateInfo;
    RowQuery m_rowQuery;
    std::unique_ptr<RowStore> m_rows;
    bool m_rowsInMemory = false; // all rows read at open (no order, or a filter callback)
    int m_pos = -1; // index into m_rows of the current row; -1 when empty
    // A posted new row of an ordered dataset is found among the rows only when its position is
    // asked for (place()): bulk inserts then cost no read each. Until then it is the current
    // row (its stored form here), and m_pos is where it was inserted.
    mutable std::optional<QVariantList> m_unplaced;
    // Insert statements by the set of columns they bind (one bit per field).
    QHash<QByteArray, InsertStatement> m_insertStatements;
    int m_insertRow = -1; // view row of the unposted new row
    bool m_bof = true;
    bool m_eof = true;
    QList<ColumnType> m_types; // of all fields, calculated ones at the end
    Record m_current; // values of all fields, calculated ones at the end
    Record m_old;
    Record *m_active = &m_current; // the record that fields read (another one while calculating)
    bool m_modified = false;
    unsigned m_calls = 0;
    int m_disabled = 0;
    int m_pageSize = 200;
    bool m_pagesByKey = false;
    QString m_sort;
    QString m_filter;
    bool m_filtered = false;
    std::function<bool(const Dataset &)> m_filterCallback;
    std::unique_ptr<MasterLink> m_master;
    std::unique_ptr<PostBatch> m_batch;
    std::unique_ptr<InsertBatch> m_insertBatch;
    QHash<int, Record> m_calcCache;
    int m_calcRecNo = 0; // recNo() of the row onCalcFields is computing
};

// A dataset over one whole table (optionally with a condition), written by its key.
class TableDataset : public Dataset
{
    Q_OBJECT

public:
    explicit TableDataset(std::shared_ptr<Connection> connection, QObject *parent = nullptr);
    void setTableName(const QString &table); // checked against the catalogue at open
    QString tableName() const;
    // A condition written by the program (never by the user) with named parameters.
    void setWhere(const QString &sqlCondition, const QVariantMap &params = {});

protected:
    Source describe() override;
    QString condition() const override;
    QVariantMap parameters() const override;

private:
    QString m_table;
    QString m_where;
    QVariantMap m_params;
};

// A dataset over a statement with named parameters. Without a sort it keeps the
// statement's own order and reads all rows; with setSort() it reads in pages.
// It writes to its update table: the one set, else the single table of a plain
// "SELECT ... FROM table" statement; a join without one is read-only.
class QueryDataset : public Dataset
{
    Q_OBJECT

public:
    explicit QueryDataset(std::shared_ptr<Connection> connection, QObject *parent = nullptr);
    // The dialect pair; an empty PostgreSQL text means the SQLite text serves both.
    void setSql(const QString &sqlite, const QString &postgres = {});
    QString sql() const; // the text of this connection's dialect
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    const QVariantMap &params() const; // every value set with setParam, by name
    void clearParams();
    void setUpdateTable(const QString &table);
    void setKeyFields(const QStringList &fields); // a unique key of the result, when no update table gives it
    // The type of a result column that no catalogued table names (an expression).
    void setColumnType(const QString &column, ColumnType type);
    // A statement with the same parameters that gives the number of the statement's rows, for a
    // statement that the engine counts faster in another form (a join it would otherwise walk in
    // the order that suits its pages); the dataset counts by it while it adds no condition of its
    // own (filter, master). The dialect pair as in setSql; setSql drops it.
    void setCountSql(const QString &sqlite, const QString &postgres = {});

protected:
    Source describe() override;
    QVariantMap parameters() const override;

private:
    QString m_sqlite;
    QString m_postgres;
    QString m_countSqlite;
    QString m_countPostgres;
    QVariantMap m_params;
    QString m_updateTable;
    QStringList m_keyFields;
    QHash<QString, ColumnType> m_columnTypes; // lower-case names
};

} // namespace kalvero::db

Q_DECLARE_OPERATORS_FOR_FLAGS(kalvero::db::LocateOptions)

// The model adapter lives beside the datasets; most users want both.
#include "datasetmodel.h"
