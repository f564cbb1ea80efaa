/*
 * Reads and writes fields of the Personal record the caller passes in, and leaves saving to the
 * caller: nothing here posts the record. The address takes two steps, first collecting the fields
 * into a plain struct, then building the text from it without touching the database. Taking over a
 * plan and copying the mail data open the record for editing themselves, while filling a new
 * record sets values straight away and so expects an insert already begun.
 */
#include "core/staff/mitarbeiterregeln.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

const QString zeilenende = u"\r\n"_s;

QString mitarbeitertext(const kalvero::db::Dataset &personal, const QString &feld)
{
    return personal.value(feld).toString();
}

// The first field of the list that has no value, as its message.
QString ersterFehlenderWert(
    const kalvero::db::Dataset &personal, const QList<std::pair<QString, QString>> &felderUndMeldungen)
{
    // The list order decides which message wins when several values are missing. Text of blanks
    // only counts as missing, but a port of 0 counts as present, because it reads as "0".
    for (const auto &[feld, meldung] : felderUndMeldungen) {
        const QVariant wert = personal.value(feld);
        if (wert.isNull() || wert.toString().trimmed().isEmpty())
            return meldung;
    }
    return {};
}

} // namespace

void mitarbeiterNeuerDatensatz(kalvero::db::Dataset &personal, const QDateTime &jetzt)
{
    personal.setValue(u"Enabled"_s, true);
    personal.setValue(u"CreatedTime"_s, jetzt);
    // The same day at midnight: a record created at 14:35 gets 14:35 in CreatedTime and 00:00
    // here.
    personal.setValue(u"CreatedDate"_s, QDateTime(jetzt.date(), QTime(0, 0)));
    personal.setValue(u"EmailPopPort"_s, 110);
    personal.setValue(u"EmailSMTPPort"_s, 25);
    for (const QString &schalter : { u"EmailAuthent"_s, u"beiEmailEmpfangmiteinbeziehen"_s, u"Emailpool"_s,
             u"EmailPOPSSL"_s, u"EmailSMTPSSL"_s })
        personal.setValue(schalter, false);
}

int naechstePersonalnummer(kalvero::db::Connection &db)
{
    // MAX over an empty table yields NULL, which toInt() turns into 0, hence 1 as the first
    // number.
    return db.scalar(u"SELECT MAX(Personalnummer) FROM Personal"_s).toInt() + 1;
}

Mitarbeiteranschrift mitarbeiteranschrift(const kalvero::db::Dataset &personal)
{
    const auto t = [&](const char16_t *feld) { return mitarbeitertext(personal, QString::fromUtf16(feld)); };
    // Filled by position, so the order must match the members of Mitarbeiteranschrift; two swapped
    // texts would still compile.
    return { t(u"Adressanrede"), t(u"Vorname"), t(u"Nachname"), t(u"Adresszeile2"), t(u"Adresszeile3"),
        t(u"Strasse"), t(u"Hausnummer"), t(u"Postleitzahl"), t(u"Ort"), t(u"Land"),
        personal.value(u"Laenderkennzeichen"_s).toBool() };
}

QString adressebilden(const Mitarbeiteranschrift &a)
{
    QString block;
    // "A." has two characters and stays, "A" is dropped.
    if (a.adressanrede.size() > 1)
        block += a.adressanrede + zeilenende;
    if (a.vorname.size() > 1)
        block += a.vorname + u' ';
    block += a.nachname + zeilenende;
    if (!a.adresszeile2.isEmpty())
        block += a.adresszeile2 + zeilenende;
    if (!a.adresszeile3.isEmpty())
        block += a.adresszeile3 + zeilenende;
    block += a.strasse + u' ' + a.hausnummer + zeilenende;
    if (a.laenderkennzeichen)
        block += a.postleitzahl + u' ' + a.ort.toUpper() + zeilenende + a.land.toUpper();
    else
        block += a.postleitzahl + u' ' + a.ort + zeilenende;
    return block;
}

void mitarbeiterBearbeiten(kalvero::db::Dataset &personal)
{
    // A running edit or insert is left alone, so values already entered in it are kept.
    if (personal.state() == kalvero::db::DatasetState::Browse)
        personal.edit();
}

bool arbeitsplanUebernehmen(
    kalvero::db::Dataset &personal, kalvero::db::Connection &db, const QString &bezeichnung)
{
    // The order serves both the SELECT and the loop below, which matches columns by index.
    static const QStringList tage { u"MO"_s, u"DI"_s, u"MI"_s, u"DO"_s, u"FR"_s, u"SA"_s, u"SO"_s };
    // DO is a reserved word in PostgreSQL: every day is quoted alike.
    QStringList spalten;
    for (const QString &tag : tage)
        spalten.append(db.quoteIdentifier(tag));
    // Column names cannot be bound as parameters and go into the text; the plan name is bound.
    const auto plan = db.firstRowPrepared(
        u"SELECT %1 FROM Arbeitsplan WHERE Bezeichnung = :plan"_s.arg(spalten.join(u", "_s)),
        { { u"plan"_s, bezeichnung } });
    // Checked before the record is opened, so an unknown plan does not even switch it to edit.
    if (!plan)
        return false;
    mitarbeiterBearbeiten(personal);
    for (int i = 0; i < tage.size(); ++i)
        personal.setValue(tage.at(i), plan->value(i));
    return true;
}

void emaildatenKopieren(kalvero::db::Dataset &personal)
{
    mitarbeiterBearbeiten(personal);
    personal.setValue(u"EmailBenutzerKontoSMTP"_s, personal.value(u"EmailBenutzerKonto"_s));
    // The password is copied just as the record holds it, without being decrypted on the way.
    personal.setValue(u"EmailBenutzerPasswortSMTP"_s, personal.value(u"EmailBenutzerPasswort"_s));
}

QString fehlenderPop3Wert(const kalvero::db::Dataset &personal)
{
    return ersterFehlenderWert(personal,
        { { u"EmailPosteingangsserver"_s, u"Posteingangsserver fehlt"_s },
            { u"EmailPopPort"_s, u"Port fehlt"_s }, { u"EmailBenutzerKonto"_s, u"Benuter fehlt"_s },
            { u"EmailBenutzerPasswort"_s, u"Passwort fehlt"_s } });
}

QString fehlenderSmtpWert(const kalvero::db::Dataset &personal)
{
    return ersterFehlenderWert(personal,
        { { u"EmaiPostausgangsserver"_s, u"Postausgangsserver fehlt"_s },
            { u"EmailSMTPPort"_s, u"Port fehlt"_s }, { u"EmailBenutzerKontoSMTP"_s, u"Benuter fehlt"_s },
            { u"EmailBenutzerPasswortSMTP"_s, u"Passwort fehlt"_s } });
}
