/*
 * Copies a customer or a payment term from the database into an invoice row, and supplies the
 * report query, the next position number and the dispatch question. Both copying functions look up
 * their source first and put the invoice into edit only once it is found. Neither posts: after
 * true the caller holds an unsaved row, after false the row is as it was.
 */
#include "invoices/rechnungsvorgaenge.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QSqlRecord>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

void rechnungBearbeiten(Dataset &rechnung)
{
    if (rechnung.state() == DatasetState::Browse)
        rechnung.edit();
}

} // namespace

bool kundeUebernehmen(Connection &db, Dataset &rechnung, double referenz)
{
    if (!rechnung.value(u"Kundennummer"_s).isNull()
        && rechnung.value(u"Kundennummer"_s).toDouble() == referenz)
        return false;
    // The alias zb keeps the joined key apart from s.Zahlungsbedingung. Through the LEFT JOIN a
    // contact whose term has no match still yields a row, with zb null.
    const std::optional<QSqlRecord> kunde
        = db.firstRowPrepared(u"SELECT s.Nachname, s.Vorname, s.Adressebild, s.PLZ, s.Ort, s.Laenderkuerzel,"
                              " s.Land, s.Briefanrede1, s.Email, s.Zahlungsbedingung, s.UmsatzsteuerID,"
                              " s.Umsatzsteuerausweis, z.Zahlungsbedingung AS zb, z.ZahlungsbedingungText,"
                              " z.TageZiel FROM stamm s"
                              " LEFT JOIN Zahlungsbedingung z ON z.Zahlungsbedingung = s.Zahlungsbedingung"
                              " WHERE s.Referenz = :referenz"_s,
            { { u"referenz"_s, referenz } });
    if (!kunde)
        return false;
    rechnungBearbeiten(rechnung);
    rechnung.setValue(u"Kundennummer"_s, referenz);
    // Invoice field first, query column second. Adressebild feeds two fields; empty sources are
    // written as well, so nothing of a previous customer stays behind in these fields.
    const QList<std::pair<QString, QString>> felder { { u"Nachname"_s, u"Nachname"_s },
        { u"Vorname"_s, u"Vorname"_s }, { u"AdresseBild"_s, u"Adressebild"_s },
        { u"LieferanschriftBild"_s, u"Adressebild"_s }, { u"Postleitzahl"_s, u"PLZ"_s },
        { u"Ort"_s, u"Ort"_s }, { u"Länderkürzel"_s, u"Laenderkuerzel"_s }, { u"Land"_s, u"Land"_s },
        { u"Briefanrede1"_s, u"Briefanrede1"_s }, { u"EMail"_s, u"Email"_s },
        { u"Zahlungsbedingung"_s, u"Zahlungsbedingung"_s }, { u"USTID"_s, u"UmsatzsteuerID"_s } };
    for (const auto &[ziel, quelle] : felder)
        rechnung.setValue(ziel, kunde->value(quelle));
    rechnung.setValue(u"Umsatzsteuerausweis"_s, kunde->value(u"Umsatzsteuerausweis"_s).toBool());
    // The term's text and days only when the customer's term exists; otherwise the invoice
    // keeps what it had rather than taking whatever term happens to be current.
    if (!kunde->value(u"zb"_s).isNull()) {
        rechnung.setValue(u"ZahlungsbedingungText"_s, kunde->value(u"ZahlungsbedingungText"_s));
        rechnung.setValue(u"TageZiel"_s, kunde->value(u"TageZiel"_s).toInt());
    }
    return true;
}

bool zahlungsbedingungUebernehmen(Connection &db, Dataset &rechnung, int bedingung)
{
    // There is no test for an unchanged term here: choosing the current one again reloads its text
    // and days.
    const std::optional<QSqlRecord> zeile
        = db.firstRowPrepared(u"SELECT ZahlungsbedingungText, TageZiel FROM Zahlungsbedingung"
                              " WHERE Zahlungsbedingung = :zb"_s,
            { { u"zb"_s, bedingung } });
    if (!zeile)
        return false;
    rechnungBearbeiten(rechnung);
    rechnung.setValue(u"Zahlungsbedingung"_s, bedingung);
    // Read by position, so the order of the SELECT counts: 0 is the text, 1 the days. Null days
    // become 0.
    rechnung.setValue(u"ZahlungsbedingungText"_s, zeile->value(0));
    rechnung.setValue(u"TageZiel"_s, zeile->value(1).toInt());
    return true;
}

double naechstePositionsnummer(const QVariant &letztePosNr)
{
    // Fractions are kept: after 7 comes 8, after 2.5 comes 3.5.
    return letztePosNr.isNull() ? 1.0 : letztePosNr.toDouble() + 1.0;
}

QString rechnungsberichtSql()
{
    return u"SELECT r.*, p.IDRechnung, p.PosNr, p.PosUNr, p.Summe, p.Artikelnummer, p.Artikelueberschrift,"
           " p.Artikelbeschreibung, p.Menge, p.ArtderMenge, p.Verkaufspreis, p.Einkaufspreis, p.Seriennummer,"
           " p.Warengruppe, p.Warenuntergruppe, p.ArtikelnummerKunde, p.Lieferant, p.Gewicht, p.Länge,"
           " p.Breite, p.Höhe, p.vermindMWSTsatz, p.Mehrwertsteuersatz, p.Zuordnung, p.Endpreis, p.PosMWST,"
           " p.BruttoEndpreis, p.Endpreis_EK, p.ER FROM Rechnung r"
           " LEFT JOIN PositionenRechnung p ON p.Nummerkomplett = r.Nummerkomplett"
           " WHERE r.Nummerkomplett = :Nummerkomplett ORDER BY p.PosNr, p.PosUNr"_s;
}

QString versandFrageText()
{
    return u"Soll der Beleg als verschickt markiert werden ?"_s;
}
