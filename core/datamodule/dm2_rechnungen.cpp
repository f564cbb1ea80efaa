// The invoice datasets and the billing lookup lists.
#include "core/datamodule/dm2.h"

#include <functional>

using namespace Qt::StringLiterals;

void TDM2::rechnungenAnlegen()
{
    const Anlage laufzeit = Anlage::imLauf();

    tableRechnung = tabelle(u"tableRechnung"_s, u"Rechnung"_s);
    tableRechnung->onNewRecord = std::bind_front(&TDM2::tableRechnungNewRecord, this);
    tableRechnung->beforeEdit = std::bind_front(&TDM2::tableRechnungBeforeEdit, this);
    tableRechnung->beforePost = std::bind_front(&TDM2::tableRechnungBeforePost, this);
    tableRechnung->beforeDelete = std::bind_front(&TDM2::tableRechnungBeforeDelete, this);
    sourceRechnung = quelle(u"sourceRechnung"_s, tableRechnung);

    tablepositionenRechnung = tabelle(u"tablepositionenRechnung"_s, u"PositionenRechnung"_s);
    tablepositionenRechnung->setMaster(tableRechnung, { u"Nummerkomplett"_s }, { u"Nummerkomplett"_s });
    tablepositionenRechnung->onNewRecord = std::bind_front(&TDM2::tablepositionenRechnungNewRecord, this);
    tablepositionenRechnung->beforePost = std::bind_front(&TDM2::tablepositionenRechnungBeforePost, this);
    tablepositionenRechnung->afterPost = std::bind_front(&TDM2::tablepositionenRechnungAfterPost, this);
    tablepositionenRechnung->afterDelete = std::bind_front(&TDM2::tablepositionenRechnungAfterPost, this);
    sourcePositionenRechnung = quelle(u"sourcePositionenRechnung"_s, tablepositionenRechnung);

    tablemaxnummer = abfrage(u"tablemaxnummer"_s,
        u"SELECT Jahr, MAX(Nummerkomplett) AS MAX FROM Rechnung GROUP BY Jahr ORDER BY Jahr DESC"_s);
    alsSpalte(tablemaxnummer, u"MAX"_s, u"Rechnung"_s, u"Nummerkomplett"_s);
    sourcemaxnummer = quelle(u"sourcemaxnummer"_s, tablemaxnummer);

    querySummen = abfrage(u"querySummen"_s,
        u"SELECT Mehrwertsteuersatz, SUM(Endpreis) AS SummeNetto, SUM(PosMWST) AS SummeMWST,"
        " SUM(BruttoEndpreis) AS SummeBrutto, SUM(Endpreis_EK) AS SummeEinkaufspreis"
        " FROM PositionenRechnung WHERE Nummerkomplett = :Nummerkomplett"
        " GROUP BY Mehrwertsteuersatz"_s);
    querySummen->setParam(u"Nummerkomplett"_s, QString());
    alsZahl(querySummen, { u"SummeNetto"_s, u"SummeMWST"_s, u"SummeBrutto"_s, u"SummeEinkaufspreis"_s });
    sourcequerysummen = quelle(u"sourcequerysummen"_s, querySummen);

    // Every invoice column and the position columns but the invoice number, which both carry.
    tablesammelrechnung = abfrage(u"tablesammelrechnung"_s,
        u"SELECT r.*, p.IDRechnung, p.PosNr, p.PosUNr, p.Summe, p.Artikelnummer, p.Artikelueberschrift,"
        " p.Artikelbeschreibung, p.Menge, p.ArtderMenge, p.Verkaufspreis, p.Einkaufspreis, p.Seriennummer,"
        " p.Warengruppe, p.Warenuntergruppe, p.ArtikelnummerKunde, p.Lieferant, p.Gewicht, p.Länge, p.Breite,"
        " p.Höhe, p.vermindMWSTsatz, p.Mehrwertsteuersatz, p.Zuordnung, p.Endpreis, p.PosMWST, "
        "p.BruttoEndpreis,"
        " p.Endpreis_EK, p.ER FROM Rechnung r INNER JOIN PositionenRechnung p ON p.Nummerkomplett = "
        "r.Nummerkomplett"
        " WHERE r.SammelRENummer = :SammelRENummer"_s);
    tablesammelrechnung->setParam(u"SammelRENummer"_s, QString());
    sourcesammelrechnung = quelle(u"sourcesammelrechnung"_s, tablesammelrechnung);

    queryErtragR = abfrage(u"queryErtragR"_s,
        u"SELECT Kundennummer, SUM(Nettosumme) AS ErtragRechnung FROM Rechnung GROUP BY Kundennummer"_s);
    alsZahl(queryErtragR, { u"ErtragRechnung"_s });
    sourceErtragR = quelle(u"sourceErtragR"_s, queryErtragR);

    tablestatus = tabelle(u"tablestatus"_s, u"RechnungStatus"_s);

    tablezahlungsbedingungen = tabelle(u"tablezahlungsbedingungen"_s, u"Zahlungsbedingung"_s, laufzeit);
    sourceZahlungsbedingungen = quelle(u"sourceZahlungsbedingungen"_s, tablezahlungsbedingungen);
    tablemengenarten = tabelle(u"tablemengenarten"_s, u"Mengenarten"_s, laufzeit);
    sourceMengenarten = quelle(u"sourceMengenarten"_s, tablemengenarten);
    tablemahnungstexte = tabelle(u"tablemahnungstexte"_s, u"TexteMahnungen"_s, laufzeit);
    sourceMahnungstexte = quelle(u"sourceMahnungstexte"_s, tablemahnungstexte);
    tableKonten = tabelle(u"tableKonten"_s, u"Konten"_s, laufzeit);
    SourceKonten = quelle(u"SourceKonten"_s, tableKonten);
}

// ---- Invoice rules ------------------------------------------------------------------------
// The bodies come with the invoice rules; the data module already routes the events here.

void TDM2::tableRechnungNewRecord(Dataset &)
{ }

void TDM2::tableRechnungBeforeEdit(Dataset &)
{ }

void TDM2::tableRechnungBeforePost(Dataset &)
{ }

void TDM2::tableRechnungBeforeDelete(Dataset &)
{ }

void TDM2::tablepositionenRechnungNewRecord(Dataset &)
{ }

void TDM2::tablepositionenRechnungBeforePost(Dataset &)
{ }

void TDM2::tablepositionenRechnungAfterPost(Dataset &)
{ }
