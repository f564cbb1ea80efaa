/*
 * Builds the dialog for overdue invoices on top of TPostenDialog: a report chooser with its
 * actions, the amounts, and one row of fields per dunning level. The list query and the footer
 * sums use the same cut-off, the start of tomorrow, so both cover the same invoices. The report
 * chosen in the combo box decides what the actions produce. For a dunning letter, printing first
 * marks and saves the current row through zahlungsregeln and only then runs the report.
 */
#include "invoices/ueberfaelligeposten.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "invoices/rechnung.h"
#include "invoices/zahlungsregeln.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TUeberfaelligePosten::TUeberfaelligePosten(QWidget *parent)
    : TPostenDialog(
        { u"UeberfaelligePosten"_s, u"queryUeberfaellig"_s, u"Überfällige Posten"_s,
            u"ueberfaelligePosten.htm"_s, u"UeberfaelligePosten.xls"_s, u"Suche RE:"_s,
            { u"Nummerkomplett"_s, u"Datum"_s, u"Nachname"_s, u"Kundennummer"_s, u"Bruttosumme"_s,
                u"Versanddatum"_s, u"Fälligkeit"_s, u"Zahlungsbedingung"_s, u"Status"_s, u"Zahlungsdatum"_s,
                u"Zahlungsbetrag"_s, u"Restbetrag"_s, u"Skonto"_s, u"Mahnung1"_s, u"Mahnung2"_s,
                u"Mahnung3"_s, u"Mahnung1Datum"_s, u"Mahnung2Datum"_s, u"Mahnung3Datum"_s, u"TageZiel"_s,
                u"TageMahnung1"_s, u"TageMahnung2"_s, u"TageMahnung3"_s } },
        parent)
    , m_berichtsauswahl(new QComboBox)
{
    berichtsleiste().addWidget(new QLabel(u"Berichtsauswahl: "_s));
    m_berichtsauswahl->setObjectName(u"Berichtsauswahl"_s);
    // The visible entry is also the key: berichtsname() returns it unchanged, and drucken()
    // derives the dunning level from it. A renamed entry would print without marking the invoice.
    m_berichtsauswahl->addItems(berichtsnamen::ueberfaelligeBerichte());
    berichtsleiste().addWidget(m_berichtsauswahl);
    // Passing this as the context object ends the connection with the dialog. The callback is
    // copied into the connection, so it outlives this local helper.
    const auto knopf = [this](const QString &text, const QString &hinweis, const std::function<void()> &tun) {
        QAction *aktion = berichtsleiste().addAction(text);
        aktion->setToolTip(hinweis);
        connect(aktion, &QAction::triggered, this, tun);
    };
    knopf(u"Drucken"_s, u"Bericht drucken"_s, [this] { drucken(); });
    knopf(u"Vorschau"_s, u"Berichtsvorschau öffnen"_s, [this] { vorschau(); });
    // berichtsname() is evaluated inside the callback, at the click, so the report is the one
    // selected then and not the one from construction.
    knopf(
        u"PDF"_s, u"Bericht in PDF exportieren"_s, [this] { bericht(&TGF::BerichtsExport, berichtsname()); });
    knopf(u"Layout"_s, u"Berichtslayout im FastReport anpassen"_s,
        [this] { bericht(&TGF::BerichtsBearbeitung, berichtsname()); });
    knopf(u"Email"_s, u"Bericht per Email versenden"_s, [this] { mail(); });

    auto *betraege = new QGroupBox(u"Rechnung"_s);
    auto *raster = betragsraster(false);
    const QList<std::pair<QString, QString>> weitere { { u"Zahlung"_s, u"Zahlungsbetrag"_s },
        { u"Restbetrag"_s, u"Restbetrag"_s } };
    // Continues below the rows betragsraster() has already filled. The label takes the row first;
    // the increment sits in the second addWidget so that both land side by side.
    int zeile = raster->rowCount();
    for (const auto &[text, name] : weitere) {
        raster->addWidget(new QLabel(text), zeile, 0);
        raster->addWidget(feld(name, true), zeile++, 1);
    }
    betraege->setLayout(raster);
    detailspalte().addWidget(betraege);

    auto *mahnungen = new QGroupBox(u"Mahnungen: "_s);
    auto *mahnraster = new QGridLayout(mahnungen);
    // The level number builds the field names: 2 gives Mahnung2, Mahnung2Datum and TageMahnung2,
    // placed in grid row 1.
    for (int stufe = 1; stufe <= 3; ++stufe) {
        auto *marke = new QCheckBox(u"M %1"_s.arg(stufe));
        marke->setObjectName(u"chkMahnung%1"_s.arg(stufe));
        felder().binde(marke, u"Mahnung%1"_s.arg(stufe));
        mahnraster->addWidget(marke, stufe - 1, 0);
        QLineEdit *datum = feld(u"Mahnung%1Datum"_s.arg(stufe), false);
        mahnraster->addWidget(datum, stufe - 1, 1);
        mahnraster->addWidget(new QLabel(u"Tage laut Zahlungsbedingung:"_s), stufe - 1, 2);
        mahnraster->addWidget(feld(u"TageMahnung%1"_s.arg(stufe), true), stufe - 1, 3);
    }
    detailspalte().addWidget(mahnungen);
    detailspalte().addStretch();
}

kalvero::db::Dataset *TUeberfaelligePosten::drittDaten() const
{
    // The table of dunning texts is opened on first use and stays open; each call moves it back to
    // its first record.
    TDatensatzleiste::ausfuehren([] {
        if (!DM2->tablemahnungstexte->active())
            DM2->tablemahnungstexte->open();
        DM2->tablemahnungstexte->first();
    });
    return DM2->tablemahnungstexte;
}

void TUeberfaelligePosten::listeSetzen()
{
    m_liste->setSql(zahlungsregeln::ueberfaelligePostenSql());
    // Midnight at the start of tomorrow, compared with "<", takes in any time of today. On 10
    // March the limit is 11 March 00:00: due 10 March 15:00 is listed, due 11 March 00:00 is not.
    m_liste->setParam(u"morgen"_s, QDateTime(kalvero::Clock::today().addDays(1), QTime(0, 0)));
}

std::optional<QDate> TUeberfaelligePosten::fussGrenze() const
{
    return kalvero::Clock::today().addDays(1);
}

QString TUeberfaelligePosten::berichtsname() const
{
    return m_berichtsauswahl->currentText();
}

bool TUeberfaelligePosten::drucken()
{
    // Level 0, meaning a report that is no dunning letter, skips the marking and goes straight to
    // printing.
    const int stufe = zahlungsregeln::mahnstufe(berichtsname());
    if (stufe > 0 && m_liste->active() && !m_liste->isEmpty()) {
        const bool gespeichert = TDatensatzleiste::ausfuehren([&] {
            // Posts only when the mark was newly set. A repeated letter for a level already marked
            // leaves the row alone and still prints.
            if (zahlungsregeln::mahnstufeMarkieren(*m_liste, stufe, kalvero::Clock::today()))
                m_liste->post();
        });
        // Without a saved mark no letter goes out; otherwise the paper would exist while the
        // invoice shows no dunning.
        if (!gespeichert)
            return false;
    }
    return bericht(&TGF::BerichtsDruck, berichtsname());
}

bool TUeberfaelligePosten::vorschau()
{
    // Runs the report alone, without the marking and saving that drucken() does first.
    return bericht(&TGF::BerichtsVorschau, berichtsname());
}

bool TUeberfaelligePosten::mail()
{
    // The order matters: the report is prepared only when there is a current row to take the
    // recipient from.
    if (!m_liste->active() || m_liste->isEmpty() || !berichtVorbereiten(berichtsname()))
        return false;
    try {
        berichtMailen(m_liste->value(u"EMail"_s).toString(), m_liste->value(u"Kundennummer"_s).toDouble(),
            m_liste->value(u"Nachname"_s).toString(), maileditor);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return false;
    }
    return true;
}
