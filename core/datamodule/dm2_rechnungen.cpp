// The invoice datasets and the billing lookup lists.
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "invoices/rechnungsregeln.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/db/errors.h"

#include <functional>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

// Sets up the invoice and position datasets and their rules. A position is stored in two stages:
// afterWrite updates the totals of the stored invoice within the same transaction, then afterPost
// brings the invoice open in tableRechnung to the same sums. Scrolling to an unlocked invoice
// checks its stored totals as well. tableRechnung has to be created before
// tablepositionenRechnung, which takes it as master, and nearly all position handlers read the
// lock, rates or number from it.
void TDM2::rechnungenAnlegen()
{
    const Anlage laufzeit = Anlage::imLauf();

    tableRechnung = tabelle(u"tableRechnung"_s, u"Rechnung"_s);
    tableRechnung->onNewRecord = std::bind_front(&TDM2::tableRechnungNewRecord, this);
    tableRechnung->beforeEdit = std::bind_front(&TDM2::tableRechnungBeforeEdit, this);
    tableRechnung->beforePost = std::bind_front(&TDM2::tableRechnungBeforePost, this);
    tableRechnung->beforeDelete = std::bind_front(&TDM2::tableRechnungBeforeDelete, this);
    tableRechnung->afterScroll = std::bind_front(&TDM2::tableRechnungAfterScroll, this);
    sourceRechnung = quelle(u"sourceRechnung"_s, tableRechnung);
    // Amounts are shown with grouped thousands and always two decimals, so 0.5 appears with a
    // leading zero and a trailing one, and zero is not left blank.
    const QString betragsformat = u"#,##0.00"_s;
    anzeigeformat(tableRechnung,
        { u"Nettosumme01"_s, u"Nettosumme02"_s, u"NettoSumme03"_s, u"Mehrwertsteuer01"_s,
            u"Mehrwertsteuer02"_s, u"Mehrwertsteuer03"_s, u"Nettosumme"_s, u"Mehrwertsteuer"_s,
            u"Bruttosumme"_s, u"Restbetrag"_s, u"Wareneinsatz"_s, u"Zahlungsbetrag"_s },
        betragsformat);

    tablepositionenRechnung = tabelle(u"tablepositionenRechnung"_s, u"PositionenRechnung"_s);
    // The positions follow the current invoice through Nummerkomplett. An invoice whose number
    // changes would lose sight of positions stored under the old one.
    tablepositionenRechnung->setMaster(tableRechnung, { u"Nummerkomplett"_s }, { u"Nummerkomplett"_s });
    tablepositionenRechnung->onNewRecord = std::bind_front(&TDM2::tablepositionenRechnungNewRecord, this);
    tablepositionenRechnung->beforeEdit = std::bind_front(&TDM2::tablepositionenRechnungBeforeEdit, this);
    tablepositionenRechnung->beforePost = std::bind_front(&TDM2::tablepositionenRechnungBeforePost, this);
    tablepositionenRechnung->beforeDelete = std::bind_front(&TDM2::tablepositionenRechnungBeforeDelete, this);
    tablepositionenRechnung->afterWrite = std::bind_front(&TDM2::tablepositionenRechnungAfterWrite, this);
    tablepositionenRechnung->afterPost = std::bind_front(&TDM2::tablepositionenRechnungAfterPost, this);
    // Deleting shares the handler for posting, since the sums are read again in full and it makes
    // no difference whether a position came, changed or went.
    tablepositionenRechnung->afterDelete = std::bind_front(&TDM2::tablepositionenRechnungAfterPost, this);
    sourcePositionenRechnung = quelle(u"sourcePositionenRechnung"_s, tablepositionenRechnung);
    anzeigeformat(tablepositionenRechnung,
        { u"Verkaufspreis"_s, u"Einkaufspreis"_s, u"Endpreis"_s, u"Endpreis_EK"_s, u"PosMWST"_s,
            u"BruttoEndpreis"_s },
        betragsformat);

    tablemaxnummer = abfrage(u"tablemaxnummer"_s,
        u"SELECT Jahr, MAX(Nummerkomplett) AS MAX FROM Rechnung GROUP BY Jahr ORDER BY Jahr DESC"_s);
    // The highest number is tied to the column it comes from and not marked as a number with
    // alsZahl, because the rules handle Nummerkomplett as text.
    alsSpalte(tablemaxnummer, u"MAX"_s, u"Rechnung"_s, u"Nummerkomplett"_s);
    sourcemaxnummer = quelle(u"sourcemaxnummer"_s, tablemaxnummer);

    querySummen = abfrage(u"querySummen"_s,
        u"SELECT Mehrwertsteuersatz, SUM(Endpreis) AS SummeNetto, SUM(PosMWST) AS SummeMWST,"
        " SUM(BruttoEndpreis) AS SummeBrutto, SUM(Endpreis_EK) AS SummeEinkaufspreis"
        " FROM PositionenRechnung WHERE Nummerkomplett = :Nummerkomplett"
        " GROUP BY Mehrwertsteuersatz"_s);
    // Binds the parameter so that the statement is complete from the start; the real number has to
    // be set before the result means anything. The result has one row per tax rate: net positions
    // of 100 and 50 at 19 and one of 20 at 7 give SummeNetto 150 and 20.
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
        " WHERE r.SammelRENummer = :SammelRENummer ORDER BY r.Nummerkomplett, p.PosNr, p.PosUNr"_s);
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

void TDM2::tableRechnungNewRecord(Dataset &dataset)
{
    // The date is taken once, so the year of the number and the invoice date agree even if
    // midnight passes meanwhile.
    const QDate heute = kalvero::Clock::today();
    Rechnungsvorgaben vorgaben;
    vorgaben.nummer = rechnungsnummerVorschlag(*ADOConnection1, heute.year());
    vorgaben.heute = heute;
    // The tax rates are taken only if tablesysdat is already open and has a row; it is not opened
    // here. Otherwise the rates keep what Rechnungsvorgaben starts with.
    if (tablesysdat->active() && !tablesysdat->isEmpty()) {
        vorgaben.mwstSatz1 = tablesysdat->value(u"MWSTSatz01"_s).toDouble();
        vorgaben.mwstSatz2 = tablesysdat->value(u"MWSTSatz02"_s).toDouble();
    }
    // Unlike tablesysdat, the text table is opened on demand. The header, closing remark and
    // greeting come from its first row, and without a row they keep their initial values.
    if (!tablemahnungstexte->active())
        tablemahnungstexte->open();
    if (!tablemahnungstexte->isEmpty()) {
        tablemahnungstexte->first();
        vorgaben.kopftext = tablemahnungstexte->value(u"RechnungKopf"_s);
        vorgaben.schlussbemerkung = tablemahnungstexte->value(u"Rechnungschluss"_s);
        vorgaben.gruss = tablemahnungstexte->value(u"Rechnunggruss"_s);
    }
    rechnungVorbelegen(dataset, vorgaben);
    // Kept so that tableRechnungBeforePost can tell an untouched proposal from a number the user
    // typed.
    m_rechnungsnummerVorschlag = vorgaben.nummer;
    // The callback is optional and runs last, when the row is filled and the proposal noted.
    if (rechnungAngelegt)
        rechnungAngelegt();
}

void TDM2::tableRechnungBeforeEdit(Dataset &dataset)
{
    // Stops without a message, whereas tableRechnungBeforeDelete tells the user why first.
    if (gespeichertGesperrt(dataset))
        kalvero::db::abort();
}

void TDM2::tableRechnungBeforePost(Dataset &dataset)
{
    if (gespeichertGesperrt(dataset))
        kalvero::db::abort();
    rechnungVorDemSpeichern(
        dataset, tageZielDerZahlungsbedingung(*ADOConnection1, dataset.value(u"Zahlungsbedingung"_s)));
    // The proposal shown while the invoice was entered becomes a number for good only now, in
    // the transaction that stores it; a number the user typed is kept as typed.
    if (dataset.state() == DatasetState::Insert
        && dataset.value(u"Nummerkomplett"_s).toString() == m_rechnungsnummerVorschlag) {
        // The year comes from the record and not from the clock, so an invoice dated to last year
        // is numbered in that year. The rules above have already run, so if they throw, no number
        // has been given out.
        const int jahr = dataset.value(u"Jahr"_s).toInt();
        dataset.setValue(u"Nummerkomplett"_s, rechnungsnummerVergeben(*ADOConnection1, jahr));
    }
}

void TDM2::tableRechnungBeforeDelete(Dataset &dataset)
{
    if (gespeichertGesperrt(dataset)) {
        meldungen().information(belegGesperrtText());
        kalvero::db::abort();
    }
}

void TDM2::tableRechnungAfterScroll(Dataset &dataset)
{
    // An invoice whose stored totals disagree with its positions (an earlier program stored
    // them in two steps, and a crash could fall between) is summed again when it is opened,
    // so neither the window nor a print shows totals its positions do not give.
    if (m_summenPruefung || dataset.state() != DatasetState::Browse || dataset.isEmpty()
        || gespeichertGesperrt(dataset))
        return;
    const QString nummer = dataset.value(u"Nummerkomplett"_s).toString();
    bool angeglichen = false;
    // Check and correction run in one transaction, and the flag carries the result out of the
    // lambda. If nothing was changed, the rows in memory are still right and the costly reread is
    // skipped.
    ADOConnection1->transaction([&] { angeglichen = summenAngleichen(ADOConnection1, nummer); });
    if (!angeglichen)
        return;
    // The requery can move the cursor and so call this handler again; the flag makes that inner
    // call return at once.
    m_summenPruefung = true;
    try {
        dataset.requery();
    } catch (...) {
        // Without this reset a failed reread would leave the check switched off for every later
        // invoice.
        m_summenPruefung = false;
        throw;
    }
    m_summenPruefung = false;
}

void TDM2::tablepositionenRechnungNewRecord(Dataset &dataset)
{
    // A new position starts with the first tax rate and the tax display setting of the invoice
    // that is open, so tableRechnung has to stand on that invoice.
    positionVorbelegen(dataset, tableRechnung->value(u"Mehrwertsteuersatz1"_s).toDouble(),
        tableRechnung->value(u"Umsatzsteuerausweis"_s).toBool());
}

void TDM2::tablepositionenRechnungBeforeEdit(Dataset &)
{
    if (gespeichertGesperrt(*tableRechnung))
        kalvero::db::abort();
}

void TDM2::tablepositionenRechnungBeforePost(Dataset &dataset)
{
    // The positions of a locked invoice belong to a document that was sent as it stands.
    if (gespeichertGesperrt(*tableRechnung))
        throw kalvero::Error(belegGesperrtText());
    // An unsaved invoice has only a proposed number, which may be replaced when it is stored.
    // Positions are linked by that number, so any saved earlier could end up under a number the
    // invoice never gets.
    if (tableRechnung->state() == DatasetState::Insert)
        throw kalvero::Error(u"Bitte die Rechnung zuerst speichern."_s);
    positionVorDemSpeichern(dataset, rechnungssaetze(*tableRechnung));
}

void TDM2::tablepositionenRechnungBeforeDelete(Dataset &)
{
    // The lock is asked of the invoice, as the position has none of its own. Here the user gets a
    // message and the delete is aborted, while BeforePost reports the same text as an error.
    if (gespeichertGesperrt(*tableRechnung)) {
        meldungen().information(belegGesperrtText());
        kalvero::db::abort();
    }
}

void TDM2::tablepositionenRechnungAfterWrite(Dataset &)
{
    // The stored invoice takes the new sums in the position's own transaction.
    if (tableRechnung->active() && !tableRechnung->isEmpty())
        summenAngleichen(ADOConnection1, tableRechnung->value(u"Nummerkomplett"_s).toString());
}

void TDM2::tablepositionenRechnungAfterPost(Dataset &)
{
    if (!tableRechnung->active() || tableRechnung->isEmpty())
        return;
    // An invoice already being edited or inserted is left in its state, so what the user typed is
    // kept. From Browse it has to enter edit first, and it is not posted here.
    if (tableRechnung->state() == DatasetState::Browse)
        tableRechnung->edit();
    // The sums are read from the stored positions and not adjusted by the difference: with
    // positions of 100 and 50, deleting the second gives 100 because only that row is left.
    // Repeated calls therefore cannot add up errors.
    const QString nummer = tableRechnung->value(u"Nummerkomplett"_s).toString();
    summenSetzen(*tableRechnung,
        rechnungssummen(satzsummenLesen(*ADOConnection1, nummer), rechnungssaetze(*tableRechnung)));
}
