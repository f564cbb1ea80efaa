/*
 * Holds the report names in groups and joins them in alle(). Each function keeps its list in a
 * static local that is built at the first call and then handed out by const reference, so callers
 * share one list and must copy it to change it. The order within a group matters, since windows
 * propose its first entry or show it as it stands. A name added to a group reaches alle() by
 * itself; a single constant has to be added there by hand.
 */
#include "core/report/berichtsnamen.h"

using namespace Qt::StringLiterals;

namespace berichtsnamen {

const QStringList &kontaktlistenLayouts()
{
    static const QStringList namen { u"Etiketten1"_s, u"Etiketten2"_s, u"Etiketten1A"_s, u"Etiketten2A"_s,
        kontaktliste };
    return namen;
}

const QStringList &vertragsberichte()
{
    static const QStringList namen { u"Provisionsabrechnung"_s, u"DBKontoDepotKarteSparen"_s,
        u"DBGeschlosseneFonds"_s, u"DBFinanzieren"_s, u"DBVersichernVorsorgen"_s, u"DBBausparen"_s,
        u"DBQualitaetsbonus"_s, u"DBSonderentscheid"_s };
    return namen;
}

const QStringList &auftragsformulare()
{
    static const QStringList namen { u"WertpapierauftragPostbank"_s, u"WertpapierauftragPostbankInvest"_s };
    return namen;
}

const QStringList &meldepflichtBerichte()
{
    // Built from the header's constants, so a name used alone and the same name in this list
    // cannot drift apart.
    static const QStringList namen { meldepflichtWertpapier, meldepflichtKredit };
    return namen;
}

const QStringList &depotauswertungen()
{
    static const QStringList namen { u"Depotauswertung"_s, u"DepotauswertungStopLoss"_s,
        u"DepotauswertungKursziel"_s, u"DepotauswertungLaufzeitEnde"_s };
    return namen;
}

const QStringList &auswertungsberichte()
{
    static const QStringList namen { u"AbschlussMitarbeitListe"_s, u"AbschlussMitarbeitMatrix"_s,
        u"Produktionserfassungsbogen"_s, u"Statistik"_s, u"StatistikNachKontaktgeber"_s,
        u"SummenProduktschluessel"_s };
    return namen;
}

const QStringList &umsatzanalyseBerichte()
{
    static const QStringList namen { u"UmsatzanalyseMonat"_s, u"UmsatzanalyseJahr"_s };
    return namen;
}

const QStringList &rechnungsberichte()
{
    static const QStringList namen { u"Gutschrift"_s, u"Rechnung"_s, u"RechnungDB"_s, u"RechnungGruppiert"_s,
        u"Sammelrechnung"_s };
    return namen;
}

const QStringList &ueberfaelligeBerichte()
{
    static const QStringList namen { u"UeberfaelligePosten"_s, u"Mahnung1"_s, u"Mahnung2"_s, u"Mahnung3"_s,
        u"UeberfaelligeNachKunden"_s };
    return namen;
}

const QStringList &rechnungslisten()
{
    static const QStringList namen { u"Rechnungsliste"_s, u"RechnungslisteNachKunden"_s,
        u"RechnungslisteNachKundenSummen"_s, u"RechnungslisteUSTSummen"_s, u"BezahlteRechnungen"_s };
    return namen;
}

const QStringList &briefvorlagen()
{
    static const QStringList namen { u"BriefvorlageDB"_s, u"BriefvorlagePostbank"_s, u"BriefMitLogo"_s,
        u"BriefOhneLogo"_s, u"Briefvorlage1"_s, u"Briefvorlage2"_s, u"Briefvorlage3"_s, u"Briefvorlage4"_s,
        u"Briefvorlage5"_s, u"Briefvorlage6"_s, u"Briefvorlage7"_s, u"Briefvorlage8"_s, u"Briefvorlage9"_s,
        u"Faxvorlage"_s, u"InterneNotiz"_s, u"Kurzmitteilung"_s, u"Kurzmitteilung2"_s, u"FreierAuftrag"_s };
    return namen;
}

const QStringList &serienbriefLayouts()
{
    static const QStringList namen { u"Serienbrief"_s, u"Etiketten1"_s, u"Etiketten2"_s };
    return namen;
}

const QStringList &alle()
{
    // The lambda runs once, at the first call, and calls the group functions, which build their
    // own lists on demand, so the order of the definitions does not matter.
    static const QStringList namen = [] {
        // kontaktliste is not named here because it comes in through kontaktlistenLayouts().
        QStringList n { geburtstagsliste, akquisitionsliste, kontakteGespraeche, wiedervorlagenliste,
            wvListeNachBetreuer, wvListeMitLetzterNotiz };
        n << kontaktlistenLayouts() << vertragsberichte() << auftragsformulare() << wertpapierauftrag
          << produktschluessel << berechnungsformeln << abrechnungsbogen << analyseStornohaftung
          << meldepflichtBerichte() << verbuchungskontrolle << einnahmen << listeVerbuchte
          << statistikVerbuchte << focusStatistik << rechnungsberichte() << kassenbuch << termine
          << einzeltermin << aufgaben << today << briefvorlagen();
        n << auswertungsberichte() << matrixMonatssummen << berichtAbschluss << umsatzanalyseBerichte()
          << umsatzNachKunden << planung;
        n << depotauswertungen();
        n << pdfMehrseitig;
        n << offenePosten << ueberfaelligeBerichte() << rechnungslisten();
        n << serienbriefLayouts();
        n << email;
        // Etiketten1 and Etiketten2 are in both kontaktlistenLayouts() and serienbriefLayouts().
        // The first occurrence stays, so the mail merge group adds only Serienbrief.
        n.removeDuplicates();
        return n;
    }();
    return namen;
}

} // namespace berichtsnamen
