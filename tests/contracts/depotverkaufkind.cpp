// Sells 40 pieces of a position in a PostgreSQL main database, for the test that kills this
// process in the middle of the sale.
//   depotverkaufkind host port user database nummer
#include "contracts/depotverkauf.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 6)
        return 2;
    kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
    auto db = kalvero::db::Connection::openPostgres({ a[1], a[2].toInt(), a[4], a[3], {} }, QStringLiteral("kind"));
    QTextStream(stdout) << "START" << Qt::endl;
    positionVerkaufen(*db, a[5].toLongLong(), { 40.0, 1.0, 11.0, QDate(2026, 6, 15) }, QDate(2026, 6, 30));
    return 0;
}
