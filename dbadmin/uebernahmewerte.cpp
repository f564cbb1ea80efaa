#include "dbadmin/uebernahmewerte.h"

#include "platform/crypto/passwordhash.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/pgcopy.h"
#include "platform/db/sqlitefold.h"
#include "platform/db/values.h"

#include <QByteArrayView>
#include <charconv>
#include <cmath>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace kalvero::schema::uebernahmewerte {

namespace {

// Columns that hold passwords. The program keeps them hashed (logins) or protected; a clear value
// that an older installation left there is not carried to the server as it is.
struct Kennwortspalte
{
    const char16_t *tabelle;
    const char16_t *spalte;
    bool anmeldung;
};
constexpr Kennwortspalte kennwortspalten[] {
    { u"Personal", u"Password", true },
    { u"Personal", u"Passwort", false },
    { u"Personal", u"EmailBenutzerPasswort", false },
    { u"Personal", u"EmailBenutzerPasswortSMTP", false },
    { u"sysdat", u"EmailBenutzerPasswort", false },
    { u"sysdat", u"EmailBenutzerPasswortSMTP", false },
    { u"sysdat", u"FBPasswort", false },
};

bool istZahl(const QVariant &wert)
{
    const int typ = wert.typeId();
    return typ == QMetaType::LongLong || typ == QMetaType::Int || typ == QMetaType::Double
        || typ == QMetaType::ULongLong || typ == QMetaType::UInt;
}

// A double that is a whole number within the range of the server's whole numbers; beyond it the
// conversion would give an arbitrary number instead of the server's refusal.
bool ganzeZahl(double wert)
{
    return std::floor(wert) == wert && wert >= -9223372036854775808.0 && wert < 9223372036854775808.0;
}

// The shortest text that the server reads back as the same double.
void gleitkomma(db::PgCopyWriter &copy, double wert)
{
    char text[32];
    const auto ende = std::to_chars(text, text + sizeof text, wert).ptr;
    copy.addPlain(text, ende - text);
}

void ganzzahl(db::PgCopyWriter &copy, qint64 zahl)
{
    char text[24];
    const auto ende = std::to_chars(text, text + sizeof text, zahl).ptr;
    copy.addPlain(text, ende - text);
}

// The value as Qt's SQLite driver gives it (doubles at its default precision).
QVariant treiberwert(sqlite3_value *wert)
{
    switch (sqlite3_value_type(wert)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(wert)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(wert));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(wert)), sqlite3_value_bytes(wert));
    default:
        return QString(reinterpret_cast<const QChar *>(sqlite3_value_text16(wert)),
            sqlite3_value_bytes16(wert) / qsizetype(sizeof(QChar)));
    }
}

// Writes the common values straight from the engine's storage; false for a value that goes the
// driver's way (schreiben), which gives the same for every value written here.
bool direktSchreiben(db::PgCopyWriter &copy, sqlite3_value *wert, Art art)
{
    if (art == Art::Anmeldekennwort || art == Art::Kennwort)
        return false;
    switch (sqlite3_value_type(wert)) {
    case SQLITE_NULL:
        copy.addNull();
        return true;
    case SQLITE_INTEGER: {
        const qint64 zahl = sqlite3_value_int64(wert);
        switch (art) {
        case Art::Ganzzahl:
        case Art::Text:
        case Art::Datum:
            ganzzahl(copy, zahl);
            return true;
        case Art::Gleitkomma:
            gleitkomma(copy, double(zahl));
            return true;
        case Art::Waehrung:
            gleitkomma(copy, db::roundCurrency(double(zahl)));
            return true;
        case Art::Flag:
            copy.addPlain(zahl != 0 ? "t" : "f", 1);
            return true;
        default:
            return false;
        }
    }
    case SQLITE_FLOAT: {
        const double zahl = sqlite3_value_double(wert);
        if (art == Art::Ganzzahl && ganzeZahl(zahl)) {
            ganzzahl(copy, qint64(zahl));
            return true;
        }
        if (art == Art::Gleitkomma || art == Art::Waehrung) {
            gleitkomma(copy, art == Art::Waehrung ? db::roundCurrency(zahl) : zahl);
            return true;
        }
        return false;
    }
    case SQLITE_TEXT: {
        if (art != Art::Text && art != Art::Datum)
            return false;
        const unsigned char *text = sqlite3_value_text(wert);
        const qsizetype laenge = sqlite3_value_bytes(wert);
        // A date whose first character is printable ASCII is not blank.
        if (art == Art::Datum && (laenge == 0 || text[0] <= 0x20 || text[0] >= 0x7F))
            return false;
        // Only well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF) is
        // what the driver's UTF-16 form of the text would give again.
        if (!QByteArrayView(text, laenge).isValidUtf8())
            return false;
        copy.addUtf8(reinterpret_cast<const char *>(text), laenge);
        return true;
    }
    case SQLITE_BLOB:
        if (art != Art::Bytes)
            return false;
        copy.addBytes(QByteArray::fromRawData(
            static_cast<const char *>(sqlite3_value_blob(wert)), sqlite3_value_bytes(wert)));
        return true;
    default:
        return false;
    }
}

struct Abschluss
{
    void operator()(sqlite3_stmt *anweisung) const
    {
        sqlite3_finalize(anweisung);
    }
};

} // namespace

Art artVon(const QString &tabelle, const QString &spalte, const QString &feldtyp)
{
    for (const Kennwortspalte &k : kennwortspalten) {
        if (tabelle.compare(QStringView(k.tabelle), Qt::CaseInsensitive) == 0
            && spalte.compare(QStringView(k.spalte), Qt::CaseInsensitive) == 0)
            return k.anmeldung ? Art::Anmeldekennwort : Art::Kennwort;
    }
    if (feldtyp == u"INTEGER"_s || feldtyp == u"SMALLINT"_s || feldtyp == u"AUTOINC"_s)
        return Art::Ganzzahl;
    if (feldtyp == u"FLOAT"_s)
        return Art::Gleitkomma;
    if (feldtyp == u"BCD"_s)
        return Art::Waehrung;
    if (feldtyp == u"BOOLEAN"_s)
        return Art::Flag;
    if (feldtyp == u"DATETIME"_s)
        return Art::Datum;
    if (feldtyp == u"BLOB"_s)
        return Art::Bytes;
    return Art::Text;
}

bool klartextTabelle(const QString &tabelle)
{
    return tabelle.compare(u"pw"_s, Qt::CaseInsensitive) == 0;
}

void schreiben(db::PgCopyWriter &copy, const QVariant &wert, Art art)
{
    if (wert.isNull()) {
        copy.addNull();
        return;
    }
    switch (art) {
    case Art::Ganzzahl:
        if (wert.typeId() == QMetaType::Double && ganzeZahl(wert.toDouble()))
            copy.addPlain(QByteArray::number(qint64(wert.toDouble())));
        else if (istZahl(wert) && wert.typeId() != QMetaType::Double)
            copy.addPlain(QByteArray::number(wert.toLongLong()));
        else
            copy.addText(wert.toString());
        return;
    case Art::Gleitkomma:
    case Art::Waehrung:
        if (istZahl(wert)) {
            const double zahl = wert.toDouble();
            gleitkomma(copy, art == Art::Waehrung ? db::roundCurrency(zahl) : zahl);
        } else {
            copy.addText(wert.toString());
        }
        return;
    case Art::Flag:
        if (istZahl(wert)) {
            copy.addPlain(wert.toLongLong() != 0 ? "t" : "f");
        } else {
            const QString text = wert.toString().trimmed().toLower();
            if (text == u"true"_s || text == u"-1"_s || text == u"1"_s)
                copy.addPlain("t");
            else if (text == u"false"_s || text == u"0"_s)
                copy.addPlain("f");
            else
                copy.addText(wert.toString());
        }
        return;
    case Art::Datum:
        // An empty text is no date; the original engine had no such value.
        if (wert.toString().trimmed().isEmpty())
            copy.addNull();
        else
            copy.addText(wert.toString());
        return;
    case Art::Bytes:
        copy.addBytes(wert.toByteArray());
        return;
    case Art::Anmeldekennwort: {
        const QString text = wert.toString();
        copy.addText(text.isEmpty() || text.startsWith(u"$argon2id$"_s) ? text : hashPassword(text));
        return;
    }
    case Art::Kennwort: {
        const QString text = wert.toString();
        copy.addText(
            text.isEmpty() || Protector::isProtected(text) ? text : Protector::instance().protect(text));
        return;
    }
    case Art::Text:
        copy.addText(wert.toString());
        return;
    }
}

qint64 zeilenSchreiben(
    db::Connection &quelle, const QString &tabelle, const QList<Spalte> &spalten, db::PgCopyWriter &copy)
{
    QStringList auswahl;
    for (const Spalte &spalte : spalten)
        auswahl.append(quelle.quoteIdentifier(spalte.name));
    const QString sql = u"SELECT %1 FROM %2"_s.arg(auswahl.join(u", "_s), quelle.quoteIdentifier(tabelle));
    const QString meldung = u"Die Tabelle %1 kann nicht gelesen werden."_s.arg(tabelle);
    sqlite3 *datei = db::sqliteHandle(quelle.database());
    if (!datei)
        throw db::DbError(meldung, sql, u"Die Quelle ist keine SQLite-Datenbank."_s);
    sqlite3_stmt *roh = nullptr;
    if (sqlite3_prepare_v2(datei, sql.toUtf8().constData(), -1, &roh, nullptr) != SQLITE_OK) {
        sqlite3_finalize(roh);
        throw db::DbError(meldung, sql, QString::fromUtf8(sqlite3_errmsg(datei)));
    }
    const std::unique_ptr<sqlite3_stmt, Abschluss> anweisung(roh);
    const int anzahl = int(spalten.size());
    qint64 zeilen = 0;
    int rc;
    while ((rc = sqlite3_step(roh)) == SQLITE_ROW) {
        for (int i = 0; i < anzahl; ++i) {
            // One call of the engine per value (each takes the connection's lock); the value's
            // own accessors take none, which is safe as only this thread uses the connection.
            sqlite3_value *wert = sqlite3_column_value(roh, i);
            const Art art = spalten[i].art;
            if (!direktSchreiben(copy, wert, art))
                schreiben(copy, treiberwert(wert), art);
        }
        copy.endRow();
        ++zeilen;
    }
    if (rc != SQLITE_DONE)
        throw db::DbError(meldung, sql, QString::fromUtf8(sqlite3_errmsg(datei)));
    return zeilen;
}

} // namespace kalvero::schema::uebernahmewerte
