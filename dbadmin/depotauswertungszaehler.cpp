/*
 * Binds the general counter of kontaktzeilenzaehler to the table depot: the public functions only
 * pass on the caller's connection with one shared description.
 */
#include "dbadmin/depotauswertungszaehler.h"

#include "dbadmin/kontaktzeilenzaehler.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::depotauswertungszaehler {

namespace {

// The open positions (no sale date) whose contact exists.
const kontaktzeilenzaehler::Zaehler &zaehler()
{
    // Built on the first call and constant from then on, so creating, recounting and querying
    // cannot work from different descriptions.
    static const kontaktzeilenzaehler::Zaehler z { tabelle, u"depotauswertungszaehler"_s,
        "kalvero_depotauswertungszaehler", u"depot"_s, u"Verkaufdatum"_s };
    return z;
}

} // namespace

bool sicherstellen(db::Connection &connection)
{
    return kontaktzeilenzaehler::sicherstellen(connection, zaehler());
}

void neuZaehlen(db::Connection &connection)
{
    kontaktzeilenzaehler::neuZaehlen(connection, zaehler());
}

QString zaehlSql(db::Connection &connection)
{
    // An empty statement is handed on unchanged, so the caller must test for it before running it.
    return kontaktzeilenzaehler::zaehlSql(connection, zaehler());
}

} // namespace kalvero::schema::depotauswertungszaehler
