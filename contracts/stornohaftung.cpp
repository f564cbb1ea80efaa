#include "contracts/stornohaftung.h"

#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/records/vertragsregeln.h"
#include "core/report/berichtskontext.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QSqlQuery>
#include <QToolBar>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace stornohaftung {

namespace {

const QString bedingung = u" FROM abschl WHERE StornohaftungBIS >= :morgen"_s;

QDateTime morgen(const QDate &heute)
{
    return QDateTime(heute.addDays(1), QTime(0, 0));
}

} // namespace

qint64 monate(const QDateTime &von, const QDateTime &bis)
{
    if (!von.isValid() || !bis.isValid())
        return 0;
    return monateZwischen(von.addDays(-1), bis);
}

qint64 restmonate(const QDateTime &bis, const QDate &heute)
{
    if (!bis.isValid())
        return 0;
    return monateZwischen(QDateTime(heute.addDays(-1), QTime(0, 0)), bis);
}

void listeSetzen(QueryDataset &liste, const QDate &heute)
{
    liste.setSql(u"SELECT StornohaftungBIS, StornohaftungVON, StornohaftungUrsprungsbetrag, StornoReserve,"
                 " Zahlungsweise, Produktgruppe, ProvEuro, PGText, Produktschluessel, Beschreibung,"
                 " Vertragsdatum, Widerrufen, Nummer, Referenz, Nachname, Vorname"_s
        + bedingung + u" ORDER BY StornohaftungBIS, Nummer"_s);
    liste.setParam(u"morgen"_s, morgen(heute));
    liste.setUpdateTable(u"abschl"_s);
    if (!liste.findField(u"Monate"_s) && !liste.active()) {
        liste.addCalculatedField(u"Monate"_s, QMetaType::Int);
        liste.addCalculatedField(u"Restmonate"_s, QMetaType::Int);
    }
    liste.onCalcFields = [heute](Dataset &zeile) {
        const QDateTime bis = zeile.value(u"StornohaftungBIS"_s).toDateTime();
        zeile.setValue(u"Monate"_s, monate(zeile.value(u"StornohaftungVON"_s).toDateTime(), bis));
        zeile.setValue(u"Restmonate"_s, restmonate(bis, heute));
    };
}

Summen summen(kalvero::db::Connection &db, const QDate &heute)
{
    QSqlQuery abfrage = db.exec(u"SELECT COUNT(StornohaftungBIS), SUM(StornoReserve),"
                                " SUM(StornohaftungUrsprungsbetrag)"_s
            + bedingung,
        { { u"morgen"_s, morgen(heute) } });
    if (!abfrage.next())
        return {};
    return { abfrage.value(0).toDouble(), abfrage.value(1).toDouble(), abfrage.value(2).toDouble() };
}

Aktualisierung reservenAktualisieren(kalvero::db::Connection &db, const QDate &heute)
{
    struct Vertrag
    {
        QVariant nummer;
        double reserve;
    };
    QList<Vertrag> neu;
    Aktualisierung ergebnis;
    QSqlQuery zeilen
        = db.exec(u"SELECT Nummer, StornohaftungVON, StornohaftungBIS, StornohaftungUrsprungsbetrag"_s
                + bedingung + u" ORDER BY StornohaftungBIS, Nummer"_s,
            { { u"morgen"_s, morgen(heute) } });
    const QDateTime stichtag(heute, QTime(0, 0));
    while (zeilen.next()) {
        const QDateTime bis = zeilen.value(2).toDateTime();
        const qint64 gesamt = monate(zeilen.value(1).toDateTime(), bis);
        if (gesamt == 0) {
            ergebnis.ohneZeitraum << u"Nr. %1"_s.arg(zeilen.value(0).toLongLong());
            continue;
        }
        neu.append({ zeilen.value(0),
            zeilen.value(3).toDouble() / double(gesamt) * double(monateZwischen(stichtag, bis)) });
    }
    db.transaction([&] {
        for (const Vertrag &vertrag : std::as_const(neu))
            db.execCountPrepared(u"UPDATE abschl SET StornoReserve = :reserve WHERE Nummer = :nummer"_s,
                { { u"reserve"_s, vertrag.reserve }, { u"nummer"_s, vertrag.nummer } });
    });
    ergebnis.geaendert = int(neu.size());
    return ergebnis;
}

} // namespace stornohaftung

TAnalyseStornohaftung::TAnalyseStornohaftung(QWidget *parent)
    : TVertragslistenfenster(new QueryDataset(DM2->ADOConnection1),
        { .name = u"AnalyseStornohaftung"_s,
            .titel = u"AnalyseStornohaftung"_s,
            .text = u"Alle Geschäfte, bei denen das Datum AblaufStornohaftung größer ist als das "
                    "Tagesdatum. Die Neuberechnung der Restsummen können Sie hier auf Knopfdruck für den "
                    "Produktbereich Vorsorge durchführen. Evt. Ablauf \"StornohaftungBIS\" abändern und "
                    "neu berechnen lassen. (Vorsorge mit Einmalzahlung keine automat. Berechnung der "
                    "Stornoreserve, das Ablaufdatum=Vertragsdatum, Stornobetrag=0). "_s,
            .hilfeseite = u"AnaylyseStornohaftung.htm"_s,
            .berichtsname = berichtsnamen::analyseStornohaftung,
            .exportname = u"AnalyseStornohaftung.xls"_s,
            .knoepfe = { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
                Datensatzknopf::Letzter, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen },
            .bearbeitbar = true },
        parent)
{
    liste()->setObjectName(u"queryliste"_s);
    QAction *aktualisieren = leiste()->aktion(u"Stornoreserven aktualisieren (Vorsorge)"_s);
    connect(aktualisieren, &QAction::triggered, this, &TAnalyseStornohaftung::reservenAktualisieren);
    gitterSpalten(*gitter(),
        { u"StornohaftungBIS"_s, u"StornohaftungVON"_s, u"Monate"_s, u"StornohaftungUrsprungsbetrag"_s,
            u"Restmonate"_s, u"StornoReserve"_s, u"Widerrufen"_s, u"ProvEuro"_s, u"Produktgruppe"_s,
            u"PGText"_s, u"Produktschluessel"_s, u"Beschreibung"_s, u"Vertragsdatum"_s, u"Nachname"_s,
            u"Vorname"_s, u"Nummer"_s, u"Referenz"_s, u"Zahlungsweise"_s });
    liste()->afterOpen = [](Dataset &offen) {
        for (const QString &feld : { u"StornohaftungUrsprungsbetrag"_s, u"StornoReserve"_s, u"ProvEuro"_s })
            offen.field(feld).setDisplayFormat(u"#,##0.00 €"_s);
    };
}

void TAnalyseStornohaftung::neuLaden()
{
    liste()->close();
    stornohaftung::listeSetzen(*liste(), kalvero::Clock::today());
    liste()->open();
    fussZeigen();
}

void TAnalyseStornohaftung::fussZeigen()
{
    const stornohaftung::Summen s = stornohaftung::summen(*DM2->ADOConnection1, kalvero::Clock::today());
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    const auto zahl = [&deutsch](double wert) { return deutsch.toString(wert, 'f', 2); };
    fusszeile()->setText(u"Anzahl: %1    Stornoreserve: %2 €    Ursprungsbetrag: %3 €"_s.arg(
        zahl(s.anzahl), zahl(s.stornoreserve), zahl(s.ursprungsbetrag)));
}

void TAnalyseStornohaftung::reservenAktualisieren()
{
    if (!offeneZeileSpeichern(*liste()))
        return;
    stornohaftung::Aktualisierung ergebnis;
    if (!TDatensatzleiste::ausfuehren([&] {
            ergebnis = stornohaftung::reservenAktualisieren(*DM2->ADOConnection1, kalvero::Clock::today());
            neuLaden();
        }))
        return;
    if (!ergebnis.ohneZeitraum.isEmpty())
        meldungen().warning(u"Bei diesen Geschäften ist der Zeitraum der Stornohaftung kürzer als ein Monat;"
                            " ihre Stornoreserve wurde nicht neu berechnet:\n"_s
            + ergebnis.ohneZeitraum.join(u", "_s));
}

void TAnalyseStornohaftung::berichtsdatenSetzen(Berichtskontext &kontext)
{
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    kontext.setBerichtsdaten(2, liste());
}
