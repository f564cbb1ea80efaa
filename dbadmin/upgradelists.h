#pragma once

#include "dbadmin/upgradesteps.h"

// Builders and the lists of the schema history; only the step files include this.
namespace kalvero::schema::upgrade::lists {

Action createTable(
    const QString &table, const QStringList &onlyColumns = {}, const QList<db::ColumnInfo> &extra = {});
Action add(const QString &table, const QStringList &columns);
// A column the current layout does not list (the settings row's former own-person fields).
Action addUnlisted(const QString &table, const db::ColumnInfo &column);
Action change(const QString &table, const QString &column);
Action dropColumn(const QString &table, const QString &column);
Action dropTable(const QString &table);
Action dropIndex(const QString &index);
Action createView(const QString &view);
Action dropView(const QString &view);
Action relation(const QString &name);
Action primaryKey(const QString &table);
// A data statement that reads the same on both engines.
Action sql(const QString &statement, const QStringList &needs = {});
Action sql(const QString &sqlite, const QString &postgres, const QStringList &needs);
Action work(
    const QString &description, std::function<void(StepContext &)> step, const QStringList &needs = {});

// Collects the units of one list and names them by letter and position.
class ListBuilder
{
public:
    explicit ListBuilder(QString letter);

    void unit(QList<Action> actions);
    void unguarded(QList<Action> actions);
    // Each column by a unit of its own.
    void eachAdd(const QString &table, const QStringList &columns);
    void eachChange(const QString &table, const QStringList &columns);
    void eachDrop(const QString &table, const QStringList &columns);
    // A column added and filled in one unit: the fill runs only in the run that adds it.
    void addAndFill(const QString &table, const QString &column, const QString &fill);
    // A column added with `value` (an SQL constant) in every row the table holds; the same as
    // adding it and setting it in all rows, but without writing each row once more.
    void addWithValue(const QString &table, const QString &column, const QString &value);

    QList<Unit> units() const;

private:
    QString m_letter;
    QList<Unit> m_units;
};

QList<Unit> listA(); // the oldest steps
QList<Unit> listB();
QList<Unit> listC(); // up to version 6.05
QList<Unit> listD(); // 6.05
QList<Unit> listE(); // 6.15
QList<Unit> listF(); // 6.16
QList<Unit> listG(); // the rest

// The data steps written in C++.
namespace steps {
void followUpIdentities(StepContext &context);
void activityIdentities(StepContext &context);
void newGuids(StepContext &context, const QString &table, const QString &column);
void firstVersionRow(StepContext &context);
void deleteOrphans(StepContext &context);
void securitiesTables(StepContext &context);
void loadCountries(StepContext &context);
// Turns rich text found in plain-text columns into its plain text; a second run finds none.
void richTextOutOfPlainColumns(StepContext &context);
} // namespace steps

} // namespace kalvero::schema::upgrade::lists
