#include "contacts/adressebild.h"

#include "platform/db/dataset.h"

using namespace Qt::StringLiterals;

namespace {

const QString zeilenende = u"\r\n"_s;

} // namespace

QString adressblock(const std::function<QString(const QString &spalte)> &feld)
{
    // A one-character salutation, title or first name is a typing remnant, not part of a name.
    const auto mehrAlsEinZeichen = [&](const QString &spalte) { return feld(spalte).size() > 1; };
    QString block;
    if (mehrAlsEinZeichen(u"Anrede"_s))
        block += feld(u"Anrede"_s) + zeilenende;
    if (mehrAlsEinZeichen(u"Titel"_s))
        block += feld(u"Titel"_s) + u' ';
    if (mehrAlsEinZeichen(u"Vorname"_s))
        block += feld(u"Vorname"_s) + u' ';
    block += feld(u"Nachname"_s) + zeilenende;
    for (const QString &zeile : { u"Namenzeile2"_s, u"Namenzeile3"_s })
        if (!feld(zeile).isEmpty())
            block += feld(zeile) + zeilenende;
    block += feld(u"StrasseHausNr"_s) + zeilenende;
    if (feld(u"Laenderkuerzel"_s) == u"DE"_s)
        block += feld(u"PLZ"_s) + u' ' + feld(u"Ort"_s) + zeilenende;
    else
        block += feld(u"PLZ"_s) + u' ' + feld(u"Ort"_s).toUpper() + zeilenende + feld(u"Land"_s).toUpper();
    return block;
}

void adressebilden(kalvero::db::Dataset &stamm)
{
    using kalvero::db::DatasetState;
    if (stamm.state() != DatasetState::Edit && stamm.state() != DatasetState::Insert)
        return;
    QString block = adressblock([&](const QString &spalte) { return stamm.value(spalte).toString(); });
    // Every line full exceeds the column; a shortened block still saves, a refused save would
    // stop the user over a field that no one types.
    kalvero::db::Field &adressebild = stamm.field(u"Adressebild"_s);
    if (adressebild.size() > 0)
        block.truncate(adressebild.size());
    adressebild.setValue(block);
}
