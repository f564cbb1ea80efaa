/*
 * Books what customers paid on open invoices. The constructor fills the frame of TPostenDialog
 * with report buttons, the payment fields, the amounts and the dunning marks, all bound to the
 * list of the base class. Changes to amounts go one way: a button or a field that is left calls a
 * public method, which passes a rule from zahlungsregeln to aendern(), and that runs it on the
 * current row and posts the row. The payment date is the exception, as leaving it posts without a
 * recalculation. The base class does the loading and asks listeSetzen() for the statement each
 * time.
 */
#include "invoices/offeneposten.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsnamen.h"
#include "invoices/zahlungsregeln.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TOffenePosten::TOffenePosten(QWidget *parent)
    : TPostenDialog(
        { u"OffenePosten"_s, u"queryOffenePosten"_s, u"Offene Posten"_s, u"offenePosten.htm"_s,
            u"OffenePosten.xls"_s, u"Suche:"_s,
            { u"Nummerkomplett"_s, u"Datum"_s, u"SammelRENummer"_s, u"Nachname"_s, u"Fälligkeit"_s,
                u"Zahlungsdatum"_s, u"Zahlungsbetrag"_s, u"Nettosumme"_s, u"Mehrwertsteuer"_s,
                u"Bruttosumme"_s, u"Restbetrag"_s, u"Versanddatum"_s, u"Status"_s, u"Zahlungsbedingung"_s,
                u"ZahlungsbedingungText"_s, u"Skontosatz"_s, u"Skonto"_s, u"SkontoMWSt"_s, u"SkontoBrutto"_s,
                u"Kürzung"_s, u"KürzungMWSt"_s, u"KürzungBrutto"_s, u"NZNettosumme"_s, u"NZMehrwertsteuer"_s,
                u"NZBruttosumme"_s, u"NettosummeEK"_s, u"Mahnung1"_s, u"Mahnung1Datum"_s, u"Mahnung2"_s,
                u"Mahnung2Datum"_s, u"Mahnung3"_s, u"Mahnung3Datum"_s, u"Vorname"_s, u"Auftragsbezeichnung"_s,
                u"Kundennummer"_s, u"Jahr"_s } },
        parent)
    , m_alle(new QCheckBox(u"alle Rechnungen anzeigen"_s))
{
    // Matched by index with the hints below, so both lists need the same length and order.
    const QList<std::pair<QString, void (TGF::*)()>> verben { { u"PDF"_s, &TGF::BerichtsExport },
        { u"Drucken"_s, &TGF::BerichtsDruck }, { u"Vorschau"_s, &TGF::BerichtsVorschau } };
    const QStringList hinweise { u"Bericht in PDF exportieren"_s, u"Bericht drucken"_s,
        u"Berichtsvorschau öffnen"_s };
    for (int i = 0; i < verben.size(); ++i) {
        QAction *aktion = berichtsleiste().addAction(verben.at(i).first);
        aktion->setToolTip(hinweise.at(i));
        // The member pointer is copied into the lambda, because the list of verbs is gone once the
        // constructor returns.
        connect(aktion, &QAction::triggered, this,
            [this, verb = verben.at(i).second] { bericht(verb, berichtsnamen::offenePosten); });
    }
    m_alle->setObjectName(u"chkAlle"_s);
    // laden() calls listeSetzen() again, which reads the new state of the box; no other step is
    // needed to switch the list.
    connect(m_alle, &QCheckBox::toggled, this, &TPostenDialog::laden);
    berichtsleiste().addSeparator();
    berichtsleiste().addWidget(m_alle);

    auto *kopf = new QGroupBox(u"Rechnung"_s);
    auto *kopfraster = new QGridLayout(kopf);
    const QList<std::pair<QString, QString>> kopffelder { { u"Ausgangs-RE-Nr."_s, u"Nummerkomplett"_s },
        { u"Datum"_s, u"Datum"_s }, { u"Name"_s, u"Nachname"_s }, { u"Auftrag"_s, u"Auftragsbezeichnung"_s },
        { u"Versanddatum"_s, u"Versanddatum"_s }, { u"Fälligkeit"_s, u"Fälligkeit"_s } };
    for (int i = 0; i < kopffelder.size(); ++i) {
        // Two fields to a row, each a label and an edit: i = 3 gives row 1, label in column 2 and
        // edit in column 3.
        kopfraster->addWidget(new QLabel(kopffelder.at(i).first), i / 2, (i % 2) * 2);
        kopfraster->addWidget(feld(kopffelder.at(i).second, true), i / 2, (i % 2) * 2 + 1);
    }
    detailspalte().addWidget(kopf);

    auto *zahlung = new QGroupBox(u"Zahlung"_s);
    auto *zahlraster = new QGridLayout(zahlung);
    QLineEdit *datum = feld(u"Zahlungsdatum"_s, false);
    QLineEdit *betrag = feld(u"Zahlungsbetrag"_s, false, u"der tatsächliche Zahlungsbetrag"_s);
    QLineEdit *skonto = feld(u"Skontosatz"_s, false, u"wieviel Skonto hat sich der Kunde abgezogen"_s);
    QLineEdit *rest = feld(u"Restbetrag"_s, true, u"noch offener Restbetrag dieser Rechnung"_s);
    zahlraster->addWidget(new QLabel(u"Zahlungsdatum"_s), 0, 0);
    zahlraster->addWidget(datum, 0, 1);
    zahlraster->addWidget(new QLabel(u"Zahlungsbetrag"_s), 1, 0);
    zahlraster->addWidget(betrag, 1, 1);
    zahlraster->addWidget(new QLabel(u"Skonto in %"_s), 2, 0);
    zahlraster->addWidget(skonto, 2, 1);
    zahlraster->addWidget(new QLabel(u"Restbetrag"_s), 3, 0);
    zahlraster->addWidget(rest, 3, 1);
    auto *eintragen = new QPushButton(u"Zahlungsbetrag eintragen >"_s);
    eintragen->setObjectName(u"btnZahlungsbetrag"_s);
    auto *heute = new QPushButton(u"per heute"_s);
    heute->setObjectName(u"btnPerHeute"_s);
    auto *gestern = new QPushButton(u"per gestern"_s);
    gestern->setObjectName(u"btnPerGestern"_s);
    // The argument is the number of days back from today; nullopt books without giving a date.
    connect(eintragen, &QPushButton::clicked, this, [this] { zahlungsbetragEintragen(std::nullopt); });
    connect(heute, &QPushButton::clicked, this, [this] { zahlungsbetragEintragen(0); });
    connect(gestern, &QPushButton::clicked, this, [this] { zahlungsbetragEintragen(1); });
    zahlraster->addWidget(eintragen, 0, 2);
    zahlraster->addWidget(heute, 1, 2);
    zahlraster->addWidget(gestern, 2, 2);
    auto *automatisch = new QPushButton(u"Kürzung automatisch berechnen"_s);
    automatisch->setObjectName(u"btnKuerzungAutomatisch"_s);
    connect(automatisch, &QPushButton::clicked, this, &TOffenePosten::kuerzungAutomatisch);
    zahlraster->addWidget(automatisch, 3, 2);
    // Enter in a field only moves on: it must not book a payment through a default button.
    for (QPushButton *knopf : { eintragen, heute, gestern, automatisch })
        knopf->setAutoDefault(false);
    detailspalte().addWidget(zahlung);

    auto *betraege = new QGroupBox(u"Beträge"_s);
    QGridLayout *raster = betragsraster(true);
    betraege->setLayout(raster);
    detailspalte().addWidget(betraege);
    // The reduction's edit is created inside betragsraster() and is found here by its object name.
    // That works only after the group box has been added to the detail column, since findChild()
    // searches the children of this dialog.
    for (QLineEdit *edit : { betrag, skonto, findChild<QLineEdit *>(u"edtKürzung"_s) })
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // editingFinished also comes when a field is left untouched, so merely tabbing through
            // must not recalculate. Typed text or a row with a pending change is required.
            if (edit->isModified() || m_liste->modified())
                neuBerechnen();
            // Without the reset, the next time the field is left would count as another change and
            // recalculate again.
            edit->setModified(false);
        });
    // The date enters no calculation here, so a changed row is posted as it is.
    connect(datum, &QLineEdit::editingFinished, this, [this] {
        if (m_liste->modified())
            TDatensatzleiste::ausfuehren([this] { m_liste->post(); });
    });

    auto *mahnungen = new QGroupBox(u"Auszeichnen:"_s);
    auto *mahnraster = new QGridLayout(mahnungen);
    // One row for each dunning level: level 2 binds Mahnung2 and Mahnung2Datum and sits in grid
    // row 1. The box is disabled and the date read-only, so both are for display.
    for (int stufe = 1; stufe <= 3; ++stufe) {
        auto *marke = new QCheckBox(u"Mahnung%1"_s.arg(stufe));
        marke->setObjectName(u"chkMahnung%1"_s.arg(stufe));
        marke->setEnabled(false);
        felder().binde(marke, u"Mahnung%1"_s.arg(stufe));
        mahnraster->addWidget(marke, stufe - 1, 0);
        mahnraster->addWidget(feld(u"Mahnung%1Datum"_s.arg(stufe), true), stufe - 1, 1);
    }
    detailspalte().addWidget(mahnungen);
    detailspalte().addStretch();
}

void TOffenePosten::listeSetzen()
{
    // Called by laden() between close and open, so the statement changes while the list is closed.
    m_liste->setSql(zahlungsregeln::offenePostenSql(m_alle->isChecked()));
}

std::optional<QDate> TOffenePosten::fussGrenze() const
{
    // Independent of the check box: showing all invoices changes the rows of the list but not the
    // limit of the sums below it.
    return std::nullopt;
}

// The common path of the three booking methods. It returns false without a current row, when the
// rule throws, or when the post does not succeed; a caller may take true to mean that the row was
// saved.
bool TOffenePosten::aendern(const std::function<void()> &aenderung)
{
    if (!m_liste->active() || m_liste->isEmpty())
        return false;
    try {
        aenderung();
    } catch (const kalvero::Error &fehler) {
        // A rule refuses by throwing; its message is shown as information, and the return keeps
        // the row from being posted.
        meldungen().information(fehler.message());
        return false;
    }
    return TDatensatzleiste::ausfuehren([this] { m_liste->post(); });
}

bool TOffenePosten::neuBerechnen()
{
    return aendern([this] { zahlungsregeln::neuBerechnen(*m_liste); });
}

bool TOffenePosten::zahlungsbetragEintragen(std::optional<int> tageZurueck)
{
    // With 1 on 1 March 2024 this gives 29 February 2024. Without a value the date is null, which
    // tells the rule that no date was chosen.
    const QDate datum = tageZurueck ? kalvero::Clock::today().addDays(-*tageZurueck) : QDate();
    return aendern([this, datum] { zahlungsregeln::vollzahlungEintragen(*m_liste, datum); });
}

bool TOffenePosten::kuerzungAutomatisch()
{
    return aendern([this] { zahlungsregeln::kuerzungAutomatisch(*m_liste); });
}
