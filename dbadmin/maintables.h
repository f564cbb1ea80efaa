#pragma once

#include "dbadmin/schemacatalogue.h"

#include <QList>

// The parts of the main database layout, one function per business area. Each list keeps the
// columns in the order in which the layout has always listed them.
namespace kalvero::schema::maintables {

QList<db::TableInfo> contactTables();
QList<db::TableInfo> settingsTables();
QList<db::TableInfo> staffTables();
QList<db::TableInfo> contractTables();
QList<db::TableInfo> portfolioTables();
QList<db::TableInfo> billingTables();
QList<db::TableInfo> calendarTables();
QList<db::TableInfo> correspondenceTables();
QList<db::TableInfo> oldCalendarTables();

// Names (and keys) of old tables that a database may still hold but a new one never gets.
QList<RetiredTable> retiredTables();

QList<Relation> relations();
QList<View> views();
QList<Index> indexes();

// The appointments the daily upkeep mends (no begin or end, end before begin, no kind, staff
// member or colour, a reminder lead time over a day). A tidy calendar has none, and a partial
// index holds just these rows; a statement that puts this condition in its own lets both
// engines read only that index.
QString appointmentsToMend();

// Likewise the contacts (no staff member or colour, no group of linked contacts) and the
// birthday rows (no staff member) the daily upkeep mends.
QString contactsToMend();
QString birthdaysToMend();

} // namespace kalvero::schema::maintables
