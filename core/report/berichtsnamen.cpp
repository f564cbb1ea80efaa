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
    static const QStringList namen { meldepflichtWertpapier, meldepflichtKredit };
    return namen;
}

const QStringList &rechnungsberichte()
{
    static const QStringList namen { u"Gutschrift"_s, u"Rechnung"_s, u"RechnungDB"_s, u"RechnungGruppiert"_s,
        u"Sammelrechnung"_s };
    return namen;
}

const QStringList &alle()
{
    static const QStringList namen = [] {
        QStringList n { geburtstagsliste, akquisitionsliste, kontakteGespraeche, wiedervorlagenliste,
            wvListeNachBetreuer, wvListeMitLetzterNotiz };
        n << kontaktlistenLayouts() << vertragsberichte() << auftragsformulare() << wertpapierauftrag
          << produktschluessel << berechnungsformeln << abrechnungsbogen << analyseStornohaftung
          << meldepflichtBerichte() << verbuchungskontrolle << einnahmen << listeVerbuchte
          << statistikVerbuchte << focusStatistik << rechnungsberichte() << kassenbuch << termine
          << einzeltermin << aufgaben << today;
        n.removeDuplicates();
        return n;
    }();
    return namen;
}

} // namespace berichtsnamen
