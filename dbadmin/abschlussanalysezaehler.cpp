/*
 * Sets up, recounts and supplies the counting SQL for one table by handing a fixed description to
 * the general kontaktzeilenzaehler functions. All three calls use the same description, so a
 * change to it reaches them together.
 */
#include "dbadmin/abschlussanalysezaehler.h"

#include "dbadmin/kontaktzeilenzaehler.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::abschlussanalysezaehler {

namespace {

// Every contract whose contact exists.
const kontaktzeilenzaehler::Zaehler &zaehler()
{
    // Built on the first call and reused for later ones.
    static const kontaktzeilenzaehler::Zaehler z { tabelle, u"abschlussanalysezaehler"_s,
        "kalvero_abschlussanalysezaehler", u"abschl"_s, QString() };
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
    return kontaktzeilenzaehler::zaehlSql(connection, zaehler());
}

} // namespace kalvero::schema::abschlussanalysezaehler
