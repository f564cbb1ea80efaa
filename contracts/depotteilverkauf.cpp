/*
 * Asks for the count, date, exchange rate and price of a sale, with the position shown above the
 * entries. The fields start with the whole holding and its latest valuation, so confirming them
 * unchanged means a full sale. Entries stay plain text throughout: eingabe collects them, accept
 * has them checked by verkaufPruefen, and nothing is stored here.
 */
#include "contracts/depotteilverkauf.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Writes the shortest text that reads back as the same number. Rounding to two decimals would turn
// a holding of 0.129 into "0,13", and the check in accept would reject that preset as more than
// the holding.
QString zahl(double wert)
{
    return QLocale(QLocale::German).toString(wert, 'f', QLocale::FloatingPointShortest);
}

// An invalid date becomes an empty field, which the check then reports until a date is entered.
QString datum(const QDate &tag)
{
    return tag.isValid() ? tag.toString(u"dd.MM.yyyy"_s) : QString();
}

QLineEdit *eingabefeld(const QString &name, const QString &text)
{
    auto *feld = new QLineEdit(text);
    feld->setObjectName(name);
    return feld;
}

} // namespace

// The edit fields are created without a parent; the form layout below hands them to the group box,
// which then owns them.
TDepotTeilverkauf::TDepotTeilverkauf(const Verkaufsposition &position, const QDate &heute, QWidget *parent)
    : QDialog(parent)
    , m_position(position)
    , m_heute(heute)
    , m_anzahl(eingabefeld(u"edtAnzahl"_s, zahl(position.anzahl)))
    , m_datum(eingabefeld(u"edtVerkaufdatum"_s, datum(position.kursdatum)))
    , m_devisenkurs(eingabefeld(u"edtDevisenkursVerkauf"_s, zahl(position.devisenkursBewertung)))
    , m_kurs(eingabefeld(u"edtVerkaufkurs"_s, zahl(position.bewertungkurs)))
{
    setObjectName(u"DepotTeilverkauf"_s);
    setWindowTitle(u"Depot -Teilverkauf / -Verkauf Einzelwert"_s);
    auto *spalte = new QVBoxLayout(this);

    auto *bestand = new QGroupBox(u"Position"_s);
    auto *anzeige = new QFormLayout(bestand);
    const QLocale deutsch(QLocale::German);
    const QList<std::pair<QString, QString>> werte { { u"Bezeichnung:"_s, position.bezeichnung },
        { u"WKN:"_s, position.wkn }, { u"ISIN:"_s, position.isin }, { u"Depot Name:"_s, position.depotname },
        { u"Bestand Stück / Nominal:"_s, zahl(position.anzahl) }, { u"Kaufdatum:"_s, datum(position.kaufdatum) },
        { u"Kaufkurs:"_s, deutsch.toString(position.kaufkurs, 'f', 2) },
        { u"Kursdatum:"_s, datum(position.kursdatum) },
        { u"Kurs:"_s, deutsch.toString(position.bewertungkurs, 'f', 2) } };
    for (const auto &[titel, text] : werte) {
        auto *wert = new QLabel(text);
        wert->setTextInteractionFlags(Qt::TextSelectableByMouse);
        anzeige->addRow(titel, wert);
    }
    spalte->addWidget(bestand);

    auto *verkauf = new QGroupBox(u"Verkauf"_s);
    auto *eingaben = new QFormLayout(verkauf);
    m_anzahl->setToolTip(u"Geben Sie hier die Menge für den Verkauf ein"_s);
    eingaben->addRow(u"Stück / Nominal: "_s, m_anzahl);
    eingaben->addRow(u"Verkaufdatum:"_s, m_datum);
    eingaben->addRow(u"Devisenkurs Verkauf:"_s, m_devisenkurs);
    eingaben->addRow(u"Verkaufkurs:"_s, m_kurs);
    spalte->addWidget(verkauf);

    auto *knoepfe = new QDialogButtonBox;
    QPushButton *uebernehmen = knoepfe->addButton(u"übernehmen"_s, QDialogButtonBox::AcceptRole);
    uebernehmen->setObjectName(u"btnUebernehmen"_s);
    uebernehmen->setDefault(true);
    knoepfe->addButton(u"abbrechen"_s, QDialogButtonBox::RejectRole)->setObjectName(u"btnAbbrechen"_s);
    QPushButton *hilfe = knoepfe->addButton(u"Hilfe"_s, QDialogButtonBox::HelpRole);
    connect(hilfe, &QPushButton::clicked, this, [] {
        if (GF)
            GF->hilfeaufruf(u"DepotTeilverkauf.htm"_s);
    });
    connect(knoepfe, &QDialogButtonBox::accepted, this, &TDepotTeilverkauf::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &TDepotTeilverkauf::reject);
    spalte->addWidget(knoepfe);
    m_anzahl->setFocus();
    if (GF)
        GF->translation(this);
}

// The values are matched by position, and the price comes before the date here although the form
// shows the date first.
Verkaufseingabe TDepotTeilverkauf::eingabe() const
{
    return { m_anzahl->text(), m_devisenkurs->text(), m_kurs->text(), m_datum->text() };
}

// Every failed check raises its own warning, and the dialog stays open with the entries intact.
// The base accept runs only with an empty list. "Today" is the date given at construction, not
// read anew.
void TDepotTeilverkauf::accept()
{
    const QStringList fehler = verkaufPruefen(eingabe(), m_position.anzahl, m_position.kaufdatum, m_heute);
    for (const QString &meldung : fehler)
        meldungen().warning(meldung);
    if (fehler.isEmpty())
        QDialog::accept();
}
