/*
 * Lists reportable contracts, joined with their contacts, in a window whose report choice also
 * decides which contracts are selected. Choosing or typing a report name leads to neuLaden, which
 * closes the query, has a statement built from that name and opens the query again. The handler
 * set in the constructor then formats the money fields, and berichtsdatenSetzen passes the same
 * dataset to the report, so grid and report work on one selection.
 */
#include "contracts/meldepflicht.h"

#include "core/datamodule/dm2.h"
#include "core/report/berichtskontext.h"
#include "core/report/berichtsnamen.h"
#include "platform/db/dataset.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using kalvero::db::QueryDataset;

namespace meldepflicht {

QString listenSql(const QString &berichtsname)
{
    QString auswahl;
    if (berichtsname == berichtsnamen::meldepflichtWertpapier)
        auswahl = u" WHERE a.meldepflichtig = TRUE"_s;
    else if (berichtsname == berichtsnamen::meldepflichtKredit)
        auswahl = u" WHERE a.meldepflichtigKredit = TRUE"_s;
    // The contract's own columns come in through a.*, so contact columns of the same name need the
    // stamm_ prefix; without it two result columns would share one name. The parts are simply
    // strung together, which is why the condition and the ORDER BY each begin with a space.
    return u"SELECT a.*, s.Kundennummer AS stamm_Kundennummer, s.Filialnummer AS stamm_Filialnummer,"
           " s.Nachname AS stamm_Nachname, s.Vorname AS stamm_Vorname, s.Namenzeile2, s.Namenzeile3,"
           " s.StrasseHausNr, s.PLZ, s.Ort, s.Land, s.Laenderkuerzel, s.Anrede, s.Titel, s.Geburtsdatum,"
           " s.Adressebild, s.Briefanrede1, s.BLZ AS stamm_BLZ, s.WPHGAblauf, s.Risikoklasse, s.WPHG_vom,"
           " s.Kontonummer AS stamm_Kontonummer, s.Kontoinhaber, s.Bankleitzahl, s.Bank, s.IBAN, s.BIC,"
           " s.Anlagekontonummer, s.DepotKontonummer, s.BankleitzahlDepot"
           " FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz"_s
        + auswahl + u" ORDER BY a.Datum, a.Nummer"_s;
}

void listeSetzen(QueryDataset &liste, const QString &berichtsname)
{
    liste.setSql(listenSql(berichtsname));
    // Read in pages in the statement's order (a sort the user chose stays).
    liste.setKeyFields({ u"Nummer"_s });
    if (liste.sort().isEmpty())
        liste.setSort(u"Datum"_s);
}

const QStringList &spalten()
{
    // The names must match the result columns of listenSql, including contact columns without a
    // prefix such as Namenzeile2. The list is built on the first call and lives until the program
    // ends, so the returned reference stays valid.
    static const QStringList namen { u"Datum"_s, u"Vertragsdatum"_s, u"Produktschluessel"_s,
        u"Beschreibung"_s, u"UmsatzEuro"_s, u"ProvEuro"_s, u"Adressebild"_s, u"ISIN"_s, u"WKN"_s, u"Nummer"_s,
        u"Laufzeit"_s, u"Unterkonto"_s, u"Nominalmarge"_s, u"Einstand"_s, u"MargeBank"_s, u"Neugeschaeft"_s,
        u"Abgerechnet"_s, u"SonstigerText"_s, u"Fonds"_s, u"ProvGebEuro"_s, u"GBM"_s, u"druckdatum"_s,
        u"RateEUR"_s, u"BGEUR"_s, u"ProvBankEUR"_s, u"FG"_s, u"ProspektDWS"_s, u"Bewertung"_s, u"FondsBoni"_s,
        u"Kundebis1Jahr"_s, u"Kundeab1Jahr"_s, u"Stueck"_s, u"Limit"_s, u"gueltigbis"_s, u"Zusatzvermerk"_s,
        u"BesondererVermerk"_s, u"Anlage1"_s, u"Anlage2"_s, u"Anlage3"_s, u"KursBrutto"_s,
        u"Ausgabeaufschlag"_s, u"meldepflichtig"_s, u"Namenzeile2"_s, u"Namenzeile3"_s, u"StrasseHausNr"_s,
        u"PLZ"_s, u"Ort"_s, u"Land"_s, u"Anrede"_s, u"Titel"_s, u"Geburtsdatum"_s, u"Laenderkuerzel"_s,
        u"WPHG_vom"_s, u"Risikoklasse"_s, u"Briefanrede1"_s };
    return namen;
}

} // namespace meldepflicht

// No statement is set here; the query gets its first one from neuLaden.
TMeldepflicht::TMeldepflicht(QWidget *parent)
    : TVertragslistenfenster(new QueryDataset(DM2->ADOConnection1),
        { .name = u"Meldepflicht"_s,
            .titel = u"Meldepflichtige Geschäfte (Zusammenstellung)"_s,
            .text = u"Alle meldepflichtigen (MABV gekennzeichneten) Geschäfte scheinen hier auf (schon bei "
                    "Erfassung festlegen). Nachbearbeitung der Erfassung von meldepflicht. Geschäften -> "
                    "'Statistik-Auswertungen/Analyse Abschlüsse'."_s,
            .hilfeseite = u"Meldepflicht.htm"_s,
            .berichte = berichtsnamen::meldepflichtBerichte(),
            .exportname = u"ListeMeldepflichtig.xls"_s,
            .knoepfe = { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
                Datensatzknopf::Letzter } },
        parent)
{
    liste()->setObjectName(u"tablemeldepflichtig"_s);
    liste()->setReadOnly(true);
    gitterSpalten(*gitter(), meldepflicht::spalten());
    // Set as a handler because neuLaden reopens the list for each report choice, and the formats
    // have to be applied to the fields of the newly opened result.
    liste()->afterOpen = [](kalvero::db::Dataset &offen) {
        for (const QString &feld :
            { u"UmsatzEuro"_s, u"ProvEuro"_s, u"ProvGebEuro"_s, u"RateEUR"_s, u"BGEUR"_s, u"ProvBankEUR"_s })
            offen.field(feld).setDisplayFormat(u"#,##0.00 €"_s);
    };
    // The selection follows the report choice once it closes up.
    connect(berichtsauswahl(), &QComboBox::activated, this,
        [this] { TDatensatzleiste::ausfuehren([this] { neuLaden(); }); });
    // Covers a name typed into the text field, which need not be one of the entries that activated
    // reports.
    connect(berichtsauswahl()->lineEdit(), &QLineEdit::editingFinished, this,
        [this] { TDatensatzleiste::ausfuehren([this] { neuLaden(); }); });
}

// The name is trimmed because listenSql compares it exactly: with a trailing blank a known report
// name would match neither case and the list would show every contract.
void TMeldepflicht::neuLaden()
{
    liste()->close();
    meldepflicht::listeSetzen(*liste(), berichtsauswahl()->currentText().trimmed());
    liste()->open();
}

// Slot 1 carries tablesysdat, as in TPlanung::bericht; slot 2 is the list as last loaded.
void TMeldepflicht::berichtsdatenSetzen(Berichtskontext &kontext)
{
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    kontext.setBerichtsdaten(2, liste());
}
