/*
 * Copies the marked rows of a contact list into a vCard file: the book is loaded, a card is put
 * for each marked row, and the whole is flushed after the last one.
 */
#include "contacts/lists/outlookexport.h"

#include "core/common/programmwerte.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/ical/vcard.h"

using namespace Qt::StringLiterals;

QString outlookKontaktdatei()
{
    return pw().programmpfad + u"OutlookKontakte.vcf"_s;
}

int outlookKontakteExportieren(
    kalvero::db::Dataset &liste, const QString &datei, const std::function<void()> &zwischendurch)
{
    // The order is fixed, since wert(i) and text(i) below address the fields by position: 0 is the
    // export mark, 1 the key, 15 the birthday. A column put in the middle shifts the numbers after
    // it.
    static const QStringList spalten { u"ExportOutlook"_s, u"Referenz"_s, u"Kundennummer"_s, u"Anrede"_s,
        u"Nachname"_s, u"Vorname"_s, u"StrasseHausNr"_s, u"PLZ"_s, u"Ort"_s, u"Land"_s, u"TelefonPrivat"_s,
        u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s, u"Telefax"_s, u"Email"_s, u"Geburtsdatum"_s };
    QList<kalvero::db::Field *> felder;
    for (const QString &spalte : spalten)
        felder << &liste.field(spalte);
    kalvero::ical::VcfAddressBook buch(datei);
    buch.load();
    int geschrieben = 0;
    liste.forEachRow(felder, [&](const QVariantList &roh) {
        const auto wert = [&](int i) { return kalvero::db::fromDb(roh.value(i), felder.at(i)->type()); };
        const auto text = [&](int i) { return wert(i).toString(); };
        if (wert(0).toBool()) {
            buch.put({ kalvero::db::formatKey(wert(1).toDouble()), text(2), text(3), text(4), text(5),
                text(6), text(7), text(8), text(9), text(10), text(11), text(12), text(13), text(14),
                wert(15).toDateTime().date() });
            ++geschrieben;
        }
        // Runs for unmarked rows as well, so it follows the rows read, not the cards.
        if (zwischendurch)
            zwischendurch();
    });
    buch.flush();
    return geschrieben;
}
