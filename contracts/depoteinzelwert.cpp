/*
 * Edits one securities position in a dialog: the current row of the shared dataset
 * DM2->tabledepbew, with its other income in ErtraegeDepot through a dataset of its own. The
 * constructor builds bound fields, and showing the window fills the lists and income rows for that
 * row. Handlers write changes into the dataset and refresh the fields through m_bindung; most run
 * inside TDatensatzleiste::ausfuehren, whose result tells saving and selling whether the step
 * succeeded. Income rows feed their sum back into the position, so they are posted before it.
 * Closing saves unless the input was discarded, and a failed save keeps the window open.
 */
#include "contracts/depoteinzelwert.h"

#include "contracts/depotbewertung.h"
#include "contracts/depotteilverkauf.h"
#include "contracts/depotverkauf.h"
#include "contracts/wertpapiere.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/roundkfm.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/values.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

// The percentage is the threshold's share of the purchase price, not the distance from it. With a
// purchase price of 80, a stop-loss amount of 72 gives 72 / 80 * 100 = 90, and 90 percent gives 90
// * 80 / 100 = 72. The result passes through r2.
std::optional<double> schwelleUmrechnen(double wert, double kaufkurs, bool prozent)
{
    // Amount to percent would divide by zero, and percent to amount would turn every percentage
    // into 0, so both directions give no value.
    if (kaufkurs == 0)
        return std::nullopt;
    return r2(prozent ? wert * kaufkurs / 100.0 : wert / kaufkurs * 100.0);
}

namespace {

// The row is whichever one the shared dataset stands on, so the caller has to place it before the
// dialog opens. It is fetched anew on each call and needs DM2 to exist.
Dataset &position()
{
    return *DM2->tabledepbew;
}

bool wirdBearbeitet(const Dataset &daten)
{
    return daten.state() == DatasetState::Edit || daten.state() == DatasetState::Insert;
}

void bearbeiten(Dataset &daten)
{
    // A row in Insert stays in Insert, so a new position is still posted as a new row after a
    // handler has changed it.
    if (daten.state() == DatasetState::Browse)
        daten.edit();
}

// An empty value gives an invalid date, not today.
QDate tagDes(const QVariant &wert)
{
    return wert.toDateTime().date();
}

// A new position the user left without any entry of a security or a purchase.
bool ohneEingabe(const Dataset &daten)
{
    // Null and blank text count as no entry. A number 0 counts as an entry, because its text is
    // "0". Other fields, such as the price factor or the depot name, do not make a position count
    // as filled in.
    for (const QString &feld : { u"WKN"_s, u"ISIN"_s, u"Bezeichnung"_s, u"Anzahl"_s, u"Kaufkurs"_s, u"Kaufdatum"_s }) {
        const QVariant wert = daten.value(feld);
        if (!wert.isNull() && !wert.toString().trimmed().isEmpty())
            return false;
    }
    return true;
}

// The box takes ownership of the layout. It has no parent itself until the caller puts it into a
// layout.
QGroupBox *gruppe(const QString &titel, QLayout *inhalt)
{
    auto *kasten = new QGroupBox(titel);
    kasten->setLayout(inhalt);
    return kasten;
}

} // namespace

// The binding and the income dataset are created before the body runs, because feld() binds each
// field while the groups are built and ertraegeBauen() hands the dataset to the bar and the grid.
// No rows are read here; that waits for showEvent.
TDepotEinzelwert::TDepotEinzelwert(QWidget *parent)
    : QDialog(parent)
    , m_bindung(new Feldbindung(DM2->tabledepbew, this))
    , m_ertraege(std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1))
{
    setObjectName(u"DepotEinzelwert"_s);
    setWindowTitle(u"Bearbeitungsmaske Depot-Einzelwert"_s);
    m_ertraege->setSql(u"SELECT * FROM ErtraegeDepot WHERE NummerDepot = :NummerDepot ORDER BY Datum"_s);
    m_ertraege->setUpdateTable(u"ErtraegeDepot"_s);
    // The row is tied to the position that is current when it is created. That position needs its
    // number by then, which is why ertraegeLaden() locks the grid for an unsaved one.
    m_ertraege->onNewRecord = [](Dataset &zeile) {
        zeile.setValue(u"ID"_s, kalvero::db::newGuid());
        zeile.setValue(u"NummerDepot"_s, position().value(u"Nummer"_s));
        zeile.setValue(u"Datum"_s, QDateTime(kalvero::Clock::today(), QTime(0, 0)));
        zeile.setValue(u"Betrag"_s, 0.0);
    };
    // Posting and deleting both change the stored sum. Passing true lets a sum of 0 be written
    // too, as after the last row was deleted.
    m_ertraege->afterPost = [this](Dataset &) { ertraegeSummieren(true); };
    m_ertraege->afterDelete = [this](Dataset &) { ertraegeSummieren(true); };

    auto *spalte = new QVBoxLayout(this);
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"depoteinzelwert.htm"_s);
    });
    QAction *schliessen = leiste->addAction(u"Schließen"_s);
    schliessen->setObjectName(u"actSchliessen"_s);
    // Closing by this button saves, since close() leads to closeEvent(). The button next to it is
    // the one that discards.
    connect(schliessen, &QAction::triggered, this, &QWidget::close);
    QAction *abbrechen = leiste->addAction(u"Abbrechen"_s);
    abbrechen->setObjectName(u"actAbbrechen"_s);
    abbrechen->setToolTip(u"Eingaben verwerfen; eine neue Position wird nicht gespeichert"_s);
    connect(abbrechen, &QAction::triggered, this, &TDepotEinzelwert::abbrechenClick);
    QAction *online = leiste->addAction(u"WertpapiereOnline"_s);
    // The button mirrors the main window's action. Its enabled state and tooltip are read once,
    // while the dialog is built, and without a main window or that action it stays disabled.
    QAction *hauptaktion = Form1 ? Form1->aktion(u"ActWertpapiereOnline"_s) : nullptr;
    online->setEnabled(hauptaktion && hauptaktion->isEnabled());
    online->setToolTip(online->isEnabled() ? hauptaktion->toolTip() : nichtVerfuegbarText());
    if (hauptaktion)
        connect(online, &QAction::triggered, hauptaktion, &QAction::trigger);
    spalte->addWidget(leiste);

    auto *hinweis = new QLabel(u"KTO = Konten, SPA = Spareinlagen, BET=Beteiligungen/geschl.Fonds, Diese Kürzel werden "
                               "einer erdachten WKN vorangestellt, um eine Zuordnung vornehmen zu können. Dies "
                               "ermöglicht die Erfassung von Werten, die über keine eindeutige WKN verfügen auch im Depot."_s);
    hinweis->setWordWrap(true);
    spalte->addWidget(hinweis);
    spalte->addWidget(kopfBauen());

    auto *raster = new QGridLayout;
    raster->addWidget(kaufBauen(), 0, 0, 2, 1);
    raster->addWidget(verkaufBauen(), 0, 1);
    raster->addWidget(ergebnisBauen(), 1, 1);
    raster->addWidget(bewertungBauen(), 0, 2, 2, 1);
    raster->addWidget(ueberwachungBauen(), 0, 3);
    auto *bemerkung = new QVBoxLayout;
    bemerkung->addWidget(feld(u"DepotBemerkung"_s));
    raster->addWidget(gruppe(u"BEMERKUNG"_s, bemerkung), 1, 3);
    spalte->addLayout(raster);
    spalte->addWidget(ertraegeBauen(), 1);

    // The common window look: size and position, grid layouts, Enter moves to the next field.
    if (GF)
        GF->translation(this);
}

TDepotEinzelwert::~TDepotEinzelwert() = default;

// The field name serves twice: it selects the dataset column for the binding and, after "edt",
// forms the object name. A read-only field is bound as well, so it shows calculated values.
QLineEdit *TDepotEinzelwert::feld(const QString &name, bool nurLesen)
{
    auto *zeile = new QLineEdit;
    zeile->setObjectName(u"edt"_s + name);
    zeile->setReadOnly(nurLesen);
    m_bindung->binde(zeile, name);
    return zeile;
}

QWidget *TDepotEinzelwert::kopfBauen()
{
    auto *kopf = new QWidget;
    auto *zeile = new QHBoxLayout(kopf);
    zeile->setContentsMargins(0, 0, 0, 0);
    // The three fields are read-only because wertpapierAuswaehlenClick() sets them together with
    // price, factor and currency; typing one of them alone would let them drift apart.
    for (const auto &[titel, name] : { std::pair { u"Bezeichnung"_s, u"Bezeichnung"_s }, { u"WKN"_s, u"WKN"_s },
             { u"ISIN"_s, u"ISIN"_s } }) {
        zeile->addWidget(new QLabel(titel));
        zeile->addWidget(feld(name, true), name == u"Bezeichnung"_s ? 3 : 1);
    }
    m_auswaehlen = new QPushButton(u"Wertpapier auswählen"_s);
    m_auswaehlen->setObjectName(u"btnWertpapierAuswaehlen"_s);
    connect(m_auswaehlen, &QPushButton::clicked, this, &TDepotEinzelwert::wertpapierAuswaehlenClick);
    m_infos = new QPushButton(u"Wertpapier-Infos anzeigen"_s);
    m_infos->setObjectName(u"btnWertpapierInfos"_s);
    connect(m_infos, &QPushButton::clicked, this, &TDepotEinzelwert::wertpapierInfosClick);
    for (QPushButton *knopf : { m_auswaehlen, m_infos }) {
        // Both buttons depend on the securities window being registered when the dialog is built;
        // a later registration does not enable them.
        const bool da = fensterregister().vorhanden(u"TWertpapiere"_s);
        knopf->setEnabled(da);
        knopf->setToolTip(da ? QString() : nichtVerfuegbarText());
        zeile->addWidget(knopf);
    }
    return kopf;
}

QWidget *TDepotEinzelwert::kaufBauen()
{
    auto *form = new QGridLayout;
    const QList<std::pair<QString, QString>> felder { { u"Stück / Nominal: "_s, u"Anzahl"_s },
        { u"Kaufdatum:"_s, u"Kaufdatum"_s }, { u"Kaufkurs:"_s, u"Kaufkurs"_s },
        { u"Devisenkurs Kauf:"_s, u"Devisenkurs_Kauf"_s } };
    int reihe = 0;
    for (const auto &[titel, name] : felder) {
        form->addWidget(new QLabel(titel), reihe, 0);
        form->addWidget(feld(name), reihe++, 1, 1, 2);
    }
    form->addWidget(new QLabel(u"Kaufbetrag:"_s), reihe, 0);
    form->addWidget(feld(u"Kaufbetrag"_s, true), reihe++, 1, 1, 2);
    form->addWidget(new QLabel(u"Kursfaktor:"_s), reihe, 0);
    // The item data is the factor that gets stored. The valuation divides by it: 5000 nominal at
    // 98 with factor 100 gives 98 * 5000 / 100 = 4900 before the exchange rate, while 10 shares at
    // 98 with factor 1 give 980.
    m_kursfaktor = new QComboBox;
    m_kursfaktor->setObjectName(u"cbKursfaktor"_s);
    m_kursfaktor->addItem(u"Aktien/Fonds"_s, 1.0);
    m_kursfaktor->addItem(u"Rentenwerte"_s, 100.0);
    // activated fires on a choice by the user and not on setCurrentIndex, so showing a position
    // does not put it into edit.
    connect(m_kursfaktor, &QComboBox::activated, this, &TDepotEinzelwert::kursfaktorGewaehlt);
    form->addWidget(m_kursfaktor, reihe, 1);
    // Shows the stored factor beside the choice, which matters for values other than 1 and 100
    // that the list cannot represent.
    form->addWidget(feld(u"Kursfaktor"_s, true), reihe++, 2);
    form->addWidget(new QLabel(u"Depot Name:"_s), reihe, 0);
    m_depotname = new QComboBox;
    m_depotname->setObjectName(u"cbDepotName"_s);
    m_depotname->setEditable(true);
    // A name typed in goes to the bound field without being added to the list; the list is rebuilt
    // from the stored positions in anzeigen().
    m_depotname->setInsertPolicy(QComboBox::NoInsert);
    m_bindung->binde(m_depotname, u"DepotName"_s);
    form->addWidget(m_depotname, reihe++, 1, 1, 2);
    return gruppe(u"KAUF"_s, form);
}

QWidget *TDepotEinzelwert::verkaufBauen()
{
    auto *form = new QGridLayout;
    // Sale data cannot be typed here. It comes from the sale dialog opened by verkaufClick(),
    // which handles a full and a partial sale alike.
    const QList<std::pair<QString, QString>> felder { { u"Verkaufdatum:"_s, u"Verkaufdatum"_s },
        { u"Verkaufkurs:"_s, u"Verkaufkurs"_s }, { u"Devisenkurs Verkauf:"_s, u"Devisenkurs_Verkauf"_s },
        { u"Verkaufbetrag:"_s, u"Verkaufbetrag"_s } };
    int reihe = 0;
    for (const auto &[titel, name] : felder) {
        form->addWidget(new QLabel(titel), reihe, 0);
        form->addWidget(feld(name, true), reihe++, 1);
    }
    auto *verkaufen = new QPushButton(u"Verkauf / Teilverkauf generieren"_s);
    verkaufen->setObjectName(u"btnVerkauf"_s);
    verkaufen->setToolTip(u"klicken Sie hier, um nur einen Teil der Position zu verkaufen"_s);
    connect(verkaufen, &QPushButton::clicked, this, &TDepotEinzelwert::verkaufClick);
    form->addWidget(verkaufen, reihe, 0, 1, 2);
    return gruppe(u"VERKAUF"_s, form);
}

QWidget *TDepotEinzelwert::bewertungBauen()
{
    auto *form = new QGridLayout;
    int reihe = 0;
    // Every call fills the next grid row, as reihe is captured by reference; the order of the
    // calls is the order on screen.
    const auto zeile = [&](const QString &titel, QWidget *widget, const QString &hinweis = {}) {
        form->addWidget(new QLabel(titel), reihe, 0);
        widget->setToolTip(hinweis);
        form->addWidget(widget, reihe++, 1);
    };
    zeile(u"Kursdatum"_s, feld(u"Kursdatum"_s));
    zeile(u"Kurs"_s, feld(u"Bewertungkurs"_s, true));
    zeile(u"Bewertung:"_s, feld(u"Bewertung"_s, true));
    // A rate typed here counts in the valuation when the position's DWKN has no row in Devisen.
    // With such a row the valuation takes the rate from there.
    zeile(u"Devisenkurs Bewertung:"_s, feld(u"Devisenkurs_Bewertung"_s));
    m_devise = new QComboBox;
    m_devise->setObjectName(u"cbDevise"_s);
    connect(m_devise, &QComboBox::activated, this, &TDepotEinzelwert::deviseGewaehlt);
    zeile(u"Devise für Bewertung"_s, m_devise);
    // Read-only because the amount is the sum of the income rows, kept by ertraegeSummieren().
    zeile(u"Sonstiger Ertrag"_s, feld(u"SonstigerErtrag"_s, true), u"Zinserträge, Dividenden, Ausschüttungen oder auch Kosten"_s);
    zeile(u"Laufzeit Ende"_s, feld(u"LaufzeitEnde"_s), u"Laufzeitende / Rückzahlung des Wertpapiers"_s);
    return gruppe(u"AKTUELLE BEWERTUNG"_s, form);
}

QWidget *TDepotEinzelwert::ueberwachungBauen()
{
    auto *form = new QGridLayout;
    form->addWidget(new QLabel(u"Beobachtung der Kursentwicklung:"_s), 0, 0, 1, 2);
    const QList<std::pair<QString, QString>> felder { { u"KursZiel Betrag:"_s, u"KursZiel"_s },
        { u"oder KursZiel in %:"_s, u"KursZielP"_s }, { u"Stop-Loss-Schwelle:"_s, u"KursStopLoss"_s },
        { u"oder Stop-Loss in %:"_s, u"KursStopLossP"_s } };
    int reihe = 1;
    for (const auto &[titel, name] : felder) {
        form->addWidget(new QLabel(titel), reihe, 0);
        QLineEdit *zeile = feld(name);
        // The name is captured by value, since the list it comes from is gone when the signal
        // arrives. editingFinished comes on Enter and on leaving the field, so nothing is
        // converted while the user is still typing.
        connect(zeile, &QLineEdit::editingFinished, this, [this, name] { schwelleVerlassen(name); });
        form->addWidget(zeile, reihe++, 1);
    }
    return gruppe(u"ÜBERWACHUNG"_s, form);
}

// The figures come from the valuation. The yield is per year of 360 days: a gain of 50 on a
// purchase amount of 1000 after 180 days gives 50 / 180 * 360 / 1000 * 100 = 10. For 0 days or
// fewer the valuation keeps the earlier yield.
QWidget *TDepotEinzelwert::ergebnisBauen()
{
    auto *form = new QGridLayout;
    const QList<std::pair<QString, QString>> felder { { u"Differenz:"_s, u"Erfolg"_s },
        { u"Anlagedauer (Tage):"_s, u"Tage"_s }, { u"Rendite:"_s, u"Rendite"_s } };
    int reihe = 0;
    for (const auto &[titel, name] : felder) {
        form->addWidget(new QLabel(titel), reihe, 0);
        form->addWidget(feld(name, true), reihe++, 1);
    }
    return gruppe(u"ERGEBNIS"_s, form);
}

QWidget *TDepotEinzelwert::ertraegeBauen()
{
    auto *inhalt = new QVBoxLayout;
    m_ertragsleiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter, Datensatzknopf::Einfuegen, Datensatzknopf::Loeschen,
        Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen });
    m_ertragsleiste->setDataset(m_ertraege.get());
    inhalt->addWidget(m_ertragsleiste);
    m_ertragsgitter = new QTableView;
    m_ertragsgitter->setObjectName(u"gridErtraege"_s);
    m_ertragsgitter->setMinimumHeight(140);
    // The model is created with the dialog as parent and is deleted with it. It reads the same
    // dataset as the bar above the grid.
    gitterBinden(*m_ertragsgitter, *new kalvero::db::DatasetModel(m_ertraege.get(), this), true);
    gitterSpalten(*m_ertragsgitter, { u"Datum"_s, u"Bezeichnung"_s, u"Betrag"_s });
    inhalt->addWidget(m_ertragsgitter, 1);
    m_summe = new QLabel;
    m_summe->setObjectName(u"lblErtragssumme"_s);
    m_summe->setAlignment(Qt::AlignRight);
    inhalt->addWidget(m_summe);
    return gruppe(u"Sonstige Erträge/Kosten/Ausschüttungen"_s, inhalt);
}

void TDepotEinzelwert::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    anzeigen();
}

// Refills what depends on the current position but is not a plain bound field: the two lists, the
// factor choice and the income rows. It runs on showing, after a security was picked and after a
// failed sale.
void TDepotEinzelwert::anzeigen()
{
    Dataset &daten = position();
    TDatensatzleiste::ausfuehren([&] {
        kalvero::db::Connection &db = *DM2->ADOConnection1;
        {
            // The box is bound to DepotName. Without the blocker, emptying and refilling it would
            // send signals as if the user had changed the name.
            const QSignalBlocker sperre(m_depotname);
            const QString jetzt = daten.value(u"DepotName"_s).toString();
            m_depotname->clear();
            QSqlQuery namen = db.exec(u"SELECT DISTINCT DepotName FROM depot WHERE Referenz = :r"
                                      " AND DepotName IS NOT NULL ORDER BY DepotName"_s,
                { { u"r"_s, daten.value(u"Referenz"_s) } });
            while (namen.next())
                m_depotname->addItem(namen.value(0).toString());
            // The first item added to an empty box becomes its current text, so the position's own
            // name is put back last. This also keeps a name that no stored position uses yet.
            m_depotname->setEditText(jetzt);
        }
        {
            const QSignalBlocker sperre(m_devise);
            m_devise->clear();
            // Index 0 stands for no currency. It carries no data, which deviseGewaehlt() takes as
            // nothing to do.
            m_devise->addItem(QString());
            QSqlQuery devisen = db.exec(u"SELECT DWKN, Devise, Datum, Kurs, ISIN FROM Devisen ORDER BY Devise"_s);
            const QLocale deutsch(QLocale::German);
            while (devisen.next()) {
                const QDate tag = kalvero::db::fromDb(devisen.value(2), kalvero::db::ColumnType::DateTime).toDate();
                // Key and rate travel with the item, so a choice needs no second query. The rate
                // is the one read when the list was filled.
                m_devise->addItem(u"%1  %2  %3  %4  %5"_s.arg(devisen.value(0).toString(), devisen.value(1).toString(),
                                      tag.toString(u"dd.MM.yyyy"_s), deutsch.toString(devisen.value(3).toDouble()),
                                      devisen.value(4).toString()),
                    QVariantList { devisen.value(0), devisen.value(3) });
            }
            const QString dwkn = daten.value(u"DWKN"_s).toString();
            // The search starts behind the empty item. Without a match the box stays on that item
            // and the position's DWKN is left as it is.
            for (int i = 1; i < m_devise->count(); ++i) {
                if (m_devise->itemData(i).toList().value(0).toString() == dwkn)
                    m_devise->setCurrentIndex(i);
            }
        }
        const QSignalBlocker sperre(m_kursfaktor);
        // Any factor other than 100 shows as the first entry. This sets the display alone: a
        // stored factor of 10 stays 10 until the user picks an entry.
        m_kursfaktor->setCurrentIndex(daten.value(u"Kursfaktor"_s).toDouble() == 100.0 ? 1 : 0);
        ertraegeLaden();
    });
}

void TDepotEinzelwert::ertraegeLaden()
{
    const QVariant nummer = position().value(u"Nummer"_s);
    // Income rows refer to the position by number, so they can be entered once the position itself
    // is stored.
    const bool gespeichert = !nummer.isNull() && position().state() != DatasetState::Insert;
    // Closed before the check, so that a new position does not show the rows of the one displayed
    // before.
    m_ertraege->close();
    m_ertragsgitter->setEnabled(gespeichert);
    m_ertragsleiste->setEnabled(gespeichert);
    m_ertragsgitter->setToolTip(gespeichert ? QString()
                                            : u"Sonstige Erträge können nach dem ersten Speichern der Position erfasst werden."_s);
    if (!gespeichert) {
        m_summe->setText(QString());
        return;
    }
    m_ertraege->setParam(u"NummerDepot"_s, nummer);
    m_ertraege->open();
    // Loading is not a change: with no rows, an amount already stored in the position must
    // survive. With rows, a differing amount is corrected even here, which puts the position into
    // edit.
    ertraegeSummieren(false);
}

void TDepotEinzelwert::ertraegeSummieren(bool geaendert)
{
    Dataset &daten = position();
    // The sum is read from the database, so a row still being typed is not in it. Rows of 120.50
    // and -20.50 give 100.00; costs are entered as negative amounts.
    const double summe = DM2->ADOConnection1
                             ->scalar(u"SELECT COALESCE(SUM(Betrag), 0.0) FROM ErtraegeDepot WHERE NummerDepot = :n"_s,
                                 { { u"n"_s, daten.value(u"Nummer"_s) } })
                             .toDouble();
    m_summe->setText(u"Summe: "_s + QLocale(QLocale::German).toString(summe, 'f', 2));
    // After a change of the rows a sum of 0 is written as well: a stale amount would come back as
    // a row at the next connect. A position without rows keeps an amount that the next connect's
    // takeover turns into a row.
    if (!geaendert && m_ertraege->isEmpty())
        return;
    // The null check is needed besides the comparison: an empty amount reads as 0 and would pass
    // for equal to a sum of 0. The new amount is stored when the position is next posted.
    if (daten.value(u"SonstigerErtrag"_s).toDouble() != summe || daten.value(u"SonstigerErtrag"_s).isNull()) {
        bearbeiten(daten);
        daten.setValue(u"SonstigerErtrag"_s, summe);
        m_bindung->anzeigen();
    }
}

void TDepotEinzelwert::kursfaktorGewaehlt(int index)
{
    TDatensatzleiste::ausfuehren([&] {
        bearbeiten(position());
        // Sets the factor alone; this handler does not recalculate the amounts that depend on it.
        position().setValue(u"Kursfaktor"_s, m_kursfaktor->itemData(index));
        m_bindung->anzeigen();
    });
}

void TDepotEinzelwert::deviseGewaehlt(int index)
{
    const QVariantList auswahl = m_devise->itemData(index).toList();
    if (auswahl.isEmpty())
        return;
    TDatensatzleiste::ausfuehren([&] {
        bearbeiten(position());
        // Key and rate are written together, so the rate shown belongs to the chosen currency.
        position().setValue(u"DWKN"_s, auswahl.value(0));
        position().setValue(u"Devisenkurs_Bewertung"_s, auswahl.value(1));
        m_bindung->anzeigen();
    });
}

void TDepotEinzelwert::schwelleVerlassen(const QString &name)
{
    Dataset &daten = position();
    // The typed text has to reach the dataset first, because the conversion below reads the value
    // from there.
    m_bindung->uebernehmen();
    // Only a position being edited follows; one that is browsed keeps its values.
    if (!wirdBearbeitet(daten) || daten.value(name).isNull())
        return;
    // Maps the field just left to its counterpart and tells whether the field left holds a
    // percentage. Leaving KursZielP with 120 at a purchase price of 80 sets KursZiel to 96. An
    // emptied field returned above, so its counterpart keeps its value.
    static const QHash<QString, std::pair<QString, bool>> partner { { u"KursZiel"_s, { u"KursZielP"_s, false } },
        { u"KursZielP"_s, { u"KursZiel"_s, true } }, { u"KursStopLoss"_s, { u"KursStopLossP"_s, false } },
        { u"KursStopLossP"_s, { u"KursStopLoss"_s, true } } };
    const auto &[ziel, prozent] = partner.value(name);
    const std::optional<double> wert
        = schwelleUmrechnen(daten.value(name).toDouble(), daten.value(u"Kaufkurs"_s).toDouble(), prozent);
    // The typed threshold stays in the dataset; its counterpart is left unchanged.
    if (!wert) {
        meldungen().warning(u"Ohne Kaufkurs kann die Schwelle nicht umgerechnet werden. Bitte tragen Sie zuerst "
                            "den Kaufkurs ein."_s);
        return;
    }
    TDatensatzleiste::ausfuehren([&] {
        daten.setValue(ziel, *wert);
        m_bindung->anzeigen();
    });
}

void TDepotEinzelwert::wertpapierAuswaehlenClick()
{
    kalvero::db::QueryDataset &wertpapiere = *DM2->tablewkn;
    // Input still in the fields is taken over now, as the refresh after the picker would otherwise
    // show the dataset's older values.
    m_bindung->uebernehmen();
    // Only a search in the picker gives a security, not a list left from an earlier search.
    wertpapiere.close();
    try {
        fensterregister().oeffnen(u"TWertpapiere"_s, Lebensdauer::Modal, this);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    // The picker works on the same dataset tablewkn. The row that is current when its window
    // closes is the choice; a closed or empty dataset means there is none, and the position stays
    // untouched.
    if (!wertpapiere.active() || wertpapiere.isEmpty())
        return;
    TDatensatzleiste::ausfuehren([&] {
        Dataset &daten = position();
        bearbeiten(daten);
        daten.setValue(u"WKN"_s, wertpapiere.value(u"WKN"_s));
        daten.setValue(u"ISIN"_s, wertpapiere.value(u"ISIN"_s));
        daten.setValue(u"Bezeichnung"_s, wertpapiere.value(u"W-Bezeichnung"_s));
        daten.setValue(u"Kaufkurs"_s, wertpapiere.value(u"Kurs"_s));
        daten.setValue(u"Kursfaktor"_s, wertpapiere.value(u"Kursfaktor"_s));
        daten.setValue(u"DWKN"_s, wertpapiere.value(u"DWKN"_s));
        // A rate of 1 leaves prices unconverted, so rates entered for the previous security do not
        // carry over to the new one. The valuation rate is not set here; the valuation looks it up
        // in Devisen by the DWKN set above.
        daten.setValue(u"Devisenkurs_Kauf"_s, 1.0);
        daten.setValue(u"Devisenkurs_Verkauf"_s, 1.0);
        m_bindung->anzeigen();
    });
    // The factor and currency boxes are not bound fields, so the refresh above does not reach
    // them; they are set again here.
    anzeigen();
}

void TDepotEinzelwert::wertpapierInfosClick()
{
    wertpapierInfoZeigen(position().value(u"WKN"_s).toString(), this);
}

// The order matters. Posting an open income row writes the new sum into the position and puts it
// into edit, so the position is posted last and takes the sum along. The other way round it would
// be left in edit with an unsaved sum. With nothing open the result is true; a failed income row
// stops before the position.
bool TDepotEinzelwert::speichern()
{
    m_bindung->uebernehmen();
    if (!offeneZeileSpeichern(*m_ertraege))
        return false;
    return TDatensatzleiste::ausfuehren([] {
        if (wirdBearbeitet(position()))
            position().post();
    });
}

void TDepotEinzelwert::verkaufClick()
{
    Dataset &daten = position();
    // The split needs the position's number: a new position is saved first.
    if (!speichern() || daten.isEmpty())
        return;
    const qlonglong nummer = daten.value(u"Nummer"_s).toLongLong();
    // A copy taken after the save, so the sale dialog works on the stored values and not on the
    // live dataset.
    const Verkaufsposition bestand { daten.value(u"Bezeichnung"_s).toString(), daten.value(u"WKN"_s).toString(),
        daten.value(u"ISIN"_s).toString(), daten.value(u"DepotName"_s).toString(),
        daten.value(u"Anzahl"_s).toDouble(), daten.value(u"Kaufkurs"_s).toDouble(),
        tagDes(daten.value(u"Kaufdatum"_s)), daten.value(u"Bewertungkurs"_s).toDouble(),
        daten.value(u"Devisenkurs_Bewertung"_s).toDouble(), tagDes(daten.value(u"Kursdatum"_s)) };
    const QDate heute = kalvero::Clock::today();
    TDepotTeilverkauf dialog(bestand, heute, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Verkaufswerte werte = verkaufswerte(dialog.eingabe());
    // The income rows are closed first, since the sale works through the connection and past this
    // dataset. If the sale throws, the revaluation is skipped.
    const bool verkauft = TDatensatzleiste::ausfuehren([&] {
        m_ertraege->close();
        positionVerkaufen(*DM2->ADOConnection1, nummer, werte, heute);
        DM2->depotNeuBewerten(nummer);
    });
    // After a failure the dialog stays, and anzeigen() opens the income rows again that were
    // closed for the sale.
    if (verkauft)
        close();
    else
        anzeigen();
}

void TDepotEinzelwert::abbrechenClick()
{
    // Set before close(), because closeEvent() reads it to decide between discarding and saving.
    // Income rows already posted stay stored; the open row and the position's unsaved changes are
    // dropped.
    m_verworfen = true;
    TDatensatzleiste::ausfuehren([this] {
        if (m_ertraege->active() && wirdBearbeitet(*m_ertraege))
            m_ertraege->cancel();
        if (wirdBearbeitet(position()))
            position().cancel();
    });
    close();
}

void TDepotEinzelwert::closeEvent(QCloseEvent *event)
{
    Dataset &daten = position();
    // A new position without any entry is treated as discarded, so opening the dialog and closing
    // it again leaves no empty row. The fields are taken over before the check, so that text just
    // typed counts as an entry.
    if (!m_verworfen && daten.state() == DatasetState::Insert) {
        m_bindung->uebernehmen();
        if (ohneEingabe(daten))
            m_verworfen = true;
    }
    if (m_verworfen) {
        TDatensatzleiste::ausfuehren([&] {
            if (wirdBearbeitet(daten))
                daten.cancel();
        });
    } else if (!speichern()) {
        m_verworfen = false;
        // Ignoring the event keeps the window open with the input still in it, so the user can
        // correct it and try again.
        event->ignore();
        return;
    }
    m_ertraege->close();
    // Must be set before the base call: QDialog::closeEvent calls reject() on a visible dialog,
    // and reject() would otherwise call close() again.
    m_schliesst = true;
    QDialog::closeEvent(event);
}

// Escape reaches a dialog as reject() and would hide it without a closeEvent. Turning it into
// close() makes Escape save like the close button; the call coming from closeEvent() itself goes
// through to the base class.
void TDepotEinzelwert::reject()
{
    if (m_schliesst)
        QDialog::reject();
    else
        close();
}

void depotEinzelwertVerdrahten()
{
    // The registration does not need the data module, so it comes before the check; the hook below
    // is a member of DM2 and needs it.
    fensterregister().registrieren(u"TDepotEinzelwert"_s, [](QWidget *besitzer) { return new TDepotEinzelwert(besitzer); });
    if (!DM2)
        return;
    // Each call builds a new window and blocks until it is closed. A fresh object matters because
    // m_schliesst is not reset once a close has gone through.
    DM2->depotEinzelwertZeigen = [] {
        TDepotEinzelwert fenster(QApplication::activeWindow());
        fenster.exec();
    };
}
