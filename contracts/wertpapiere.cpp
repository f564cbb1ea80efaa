/*
 * Searches securities in one of two databases, shows the hits in a grid, and adds a window for
 * exchange rates. All securities windows work on the data module's single query, tablewkn, so a
 * search in one replaces the rows of another. The chosen list and the full list's connection live
 * in one static object that outlasts the windows. A search first lets verbindungSetzen attach the
 * right connection, which happens only while the query is closed, and then runs wertpapiereSuchen.
 */
#include "contracts/wertpapiere.h"

#include "contracts/einzelabschlussregeln.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/common/translation.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/online/herstellerdienste.h"
#include "core/start/seams.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace wertpapierlisten {

namespace {

struct Stand
{
    Liste liste = Liste::Klein;
    std::shared_ptr<Connection> voll;
};

Stand &stand()
{
    static Stand s;
    return s;
}

} // namespace

Liste gewaehlt()
{
    return stand().liste;
}

std::shared_ptr<Connection> vollstaendig()
{
    // The connection is stored only after openSqlite has returned, so a failure leaves it empty
    // and the next call tries the file again. After a success the same connection is handed out
    // for the rest of the run.
    Stand &s = stand();
    if (!s.voll) {
        const QString datei = pw().programmpfad + u"common/wkn.db"_s;
        // Opening would create an empty file; a missing list is reported instead.
        if (!QFileInfo::exists(datei))
            throw kalvero::db::DbError(u"Die Wertpapierdatenbank %1 ist nicht vorhanden."_s.arg(datei));
        s.voll = Connection::openSqlite(datei, u"ADOConnWKN"_s);
    }
    return s.voll;
}

void waehlen(Liste liste)
{
    kalvero::db::QueryDataset &wertpapiere = *DM2->tablewkn;
    wertpapiere.close();
    // The choice is stored before the connection is fetched. If vollstaendig throws, gewaehlt
    // already answers Voll while the query stays closed on its former connection; the next
    // verbindungSetzen then tries the file again.
    stand().liste = liste;
    wertpapiere.setConnection(liste == Liste::Klein ? DM2->ADOConnection1 : vollstaendig());
}

} // namespace wertpapierlisten

namespace {

using wertpapierlisten::Liste;

const QStringList gitterfelder { u"WKN"_s, u"ISIN"_s, u"W-Bezeichnung"_s, u"Datum"_s, u"Kurs"_s, u"Risikoklasse"_s,
    u"Ausgabeaufschlag"_s, u"Auflegung"_s, u"Waehrung"_s, u"Branche"_s, u"Kursfaktor"_s, u"Boerse"_s, u"DWKN"_s };

QLineEdit *suchfeld(const QString &name)
{
    auto *feld = new QLineEdit;
    feld->setObjectName(name);
    feld->setToolTip(u"RETURN startet die Suche"_s);
    return feld;
}

// The query on the list chosen; the full list's connection when it can be opened.
void verbindungSetzen()
{
    kalvero::db::QueryDataset &wertpapiere = *DM2->tablewkn;
    // An open query keeps its connection and its rows. A caller that needs the chosen list's
    // connection attached must close the query first, as waehlen and wertpapierInfoZeigen do.
    if (wertpapiere.active())
        return;
    if (wertpapierlisten::gewaehlt() == Liste::Voll)
        wertpapiere.setConnection(wertpapierlisten::vollstaendig());
    else
        wertpapiere.setConnection(DM2->ADOConnection1);
}

} // namespace

// The controls start without a parent; the layouts installed on the dialog make them its children,
// so the dialog deletes them.
TWertpapiere::TWertpapiere(QWidget *parent)
    : QDialog(parent)
    , m_liste(new QComboBox)
    , m_bezeichnung(suchfeld(u"edtSucheBezeichnung"_s))
    , m_isin(suchfeld(u"edtSucheISIN"_s))
    , m_wkn(suchfeld(u"edtSucheWKN"_s))
    , m_gitter(new QTableView)
{
    setObjectName(u"Wertpapiere"_s);
    setWindowTitle(u"Wertpapiere (Offline)"_s);
    auto *spalte = new QVBoxLayout(this);

    using D = Datensatzknopf;
    auto *leiste = new TDatensatzleiste({ D::Erster, D::Vorheriger, D::Naechster, D::Letzter });
    leiste->hilfe(u"wertpapiere.htm"_s);
    leiste->setDataset(DM2->tablewkn);
    connect(leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    spalte->addWidget(leiste);

    spalte->addWidget(new QLabel(u"Zur Anzeige von Wertpapieren bitte Suchbegriff eintragen und ENTER drücken."_s));
    auto *suche = new QGridLayout;
    m_liste->setObjectName(u"cbDatenbank"_s);
    m_liste->addItems({ u"WKNMINI"_s, u"WKN"_s });
    connect(m_liste, &QComboBox::activated, this, &TWertpapiere::listeGewaehlt);
    const QList<std::tuple<QString, QWidget *, QString>> felder { { u"suchen in Datenbank"_s, m_liste, QString() },
        { u"Suche Bezeichnung:"_s, m_bezeichnung, u"W-Bezeichnung"_s }, { u"ISIN:"_s, m_isin, u"ISIN"_s },
        { u"WKN:"_s, m_wkn, u"WKN"_s } };
    int spaltennummer = 0;
    for (const auto &[titel, widget, feld] : felder) {
        suche->addWidget(new QLabel(titel), 0, spaltennummer);
        suche->addWidget(widget, 1, spaltennummer++);
        // The cast gives null for the list choice, so only the three text fields start a search.
        // The column name is captured by copy because felder ends with the constructor.
        if (auto *zeile = qobject_cast<QLineEdit *>(widget))
            connect(zeile, &QLineEdit::returnPressed, this, [this, zeile, feld] { suchen(feld, zeile->text()); });
    }
    suche->setColumnStretch(1, 2);
    spalte->addLayout(suche);

    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *DM2->sourcewkn, true);
    gitterSpalten(*m_gitter, gitterfelder);
    // The header reports a column number, while sorting needs a field name, so the model
    // translates it. A column without a field is ignored.
    connect(m_gitter->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int spalte) {
        if (auto *modell = qobject_cast<kalvero::db::DatasetModel *>(m_gitter->model()))
            if (kalvero::db::Field *feld = modell->fieldAt(spalte))
                wwgridsortier(*m_gitter, feld->name());
    });
    spalte->addWidget(m_gitter, 1);

    auto *kuerzel = new QLabel(u"KTO = Konten, SPA = Spareinlagen, VER = Versicherungen, BET=Beteiligungen/geschl.Fonds, "
                               "MET=Edelmetalle. Diese Kürzel werden einer erdachten WKN vorangestellt, um eine Zuordnung "
                               "vornehmen zu können. Dies ermöglicht die Erfassung von Werten, die über keine eindeutige "
                               "WKN verfügen auch im Depot."_s);
    kuerzel->setWordWrap(true);
    spalte->addWidget(kuerzel);
    auto *online = new QHBoxLayout;
    online->addWidget(new QLabel(u"Wertpapierdaten unvollständig, nicht korrekt oder nicht vorhanden? Dann bitte über "
                                 "Wertpapier online melden: "_s),
        1);
    auto *melden = new QPushButton(u"WertpapiereOnline"_s);
    melden->setObjectName(u"btnWertpapiereOnline"_s);
    melden->setToolTip(u"Daten von Wertpapieren auf dem Kalvero-Server ergänzen/ändern"_s);
    connect(melden, &QPushButton::clicked, this, [this] {
        // The customer-area page with the ISIN searched; the user signs in there.
        const QString adresse = herstellerAdresse(pw().programmpfad, Herstellerhost::Kundenbereich,
            u"/KalveroKundenbereich/Default.aspx?awpo=1&EinzelISIN="_s
                + QString::fromLatin1(QUrl::toPercentEncoding(m_isin->text().trimmed())));
        // Without an address there is nothing to open, so the user gets a message. Otherwise a
        // browserOeffnen function, when set, takes the place of the desktop's own handler.
        if (adresse.isEmpty())
            meldungen().warning(u"Für diese Seite ist in den Installationseinstellungen keine Adresse eingetragen."_s);
        else if (seams().browserOeffnen)
            seams().browserOeffnen(adresse);
        else
            QDesktopServices::openUrl(QUrl(adresse));
    });
    online->addWidget(melden);
    spalte->addLayout(online);
    resize(1200, 700);
    if (GF)
        GF->translation(this);
}

void TWertpapiere::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // verbindungSetzen can throw DbError when the full list's file is missing, so it runs inside
    // ausfuehren and not bare in the event handler.
    TDatensatzleiste::ausfuehren([] { verbindungSetzen(); });
    // The box follows the choice kept for the run, which another window may have changed. Setting
    // the index from code does not emit activated, so listeGewaehlt is not called and the query
    // stays as it is.
    m_liste->setCurrentIndex(wertpapierlisten::gewaehlt() == Liste::Voll ? 1 : 0);
    m_bezeichnung->setFocus();
}

void TWertpapiere::closeEvent(QCloseEvent *event)
{
    // The query belongs to the data module and remains after the window is gone, so its open row
    // is dealt with before the base class handles the close.
    offeneZeileSpeichern(*DM2->tablewkn);
    QDialog::closeEvent(event);
}

void TWertpapiere::listeGewaehlt(int index)
{
    // The method can also be called directly, so it sets the box itself; the blocker keeps that
    // change from sending signals.
    const QSignalBlocker sperre(m_liste);
    m_liste->setCurrentIndex(index);
    // A list that cannot be opened shows nothing; the next search reports why.
    try {
        // The index follows the order of the box's entries: 1 is the full list, and every other
        // value selects the small one. Reordering the entries means changing this line and
        // showEvent.
        wertpapierlisten::waehlen(index == 1 ? Liste::Voll : Liste::Klein);
    } catch (const kalvero::db::DbError &) {
    }
}

void TWertpapiere::suchen(const QString &spalte, const QString &text)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([&] {
        // The guard sits inside the lambda so that the normal cursor is back before an exception
        // reaches any handler outside it, such as one that shows a message.
        const auto zurueck = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        verbindungSetzen();
        // The wildcards on both sides find the text anywhere in the column: "gold" is passed on as
        // "%gold%", and an empty field as "%%".
        wertpapiereSuchen(*DM2->tablewkn, spalte, u'%' + text + u'%');
    });
    wwgridautosize(*m_gitter);
}

TWertpapiere *wertpapierInfoZeigen(const QString &wkn, QWidget *besitzer)
{
    auto *fenster = new TWertpapiere(besitzer);
    // The window deletes itself when closed, so the returned pointer must not be used after that.
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([&] {
        const auto zurueck = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // Without this close, verbindungSetzen would return early on an open query and leave its
        // connection unchanged. The search runs before show, and showEvent then leaves the opened
        // result alone. The WKN is passed without wildcards, unlike in suchen.
        DM2->tablewkn->close();
        verbindungSetzen();
        wertpapiereSuchen(*DM2->tablewkn, u"WKN"_s, wkn);
    });
    fenster->show();
    return fenster;
}

TDevisen::TDevisen(QWidget *parent)
    : TRechnungsnachschlageliste({ u"Devisen"_s, u"Devisen"_s, u"devisen.htm"_s,
                                     { { u"DWKN"_s, 10 }, { u"Devise"_s, 30 }, { u"ISIN"_s, 14 }, { u"Datum"_s, 12 },
                                         { u"Kurs"_s, 12 } },
                                     false, {} },
          *DM2->tabledevisen, parent)
{
    auto *hinweis = new QLabel(u"Die Informationen zu Devisen erhalten Sie automatisch im Online-Update, hier sind keine "
                               "Einstellungen vorzunehmen"_s);
    hinweis->setWordWrap(true);
    // The base class has already built the layout, so the hint is inserted at position 0, above
    // its contents.
    if (auto *spalte = qobject_cast<QBoxLayout *>(layout()))
        spalte->insertWidget(0, hinweis);
}

void wertpapiereVerdrahten()
{
    // Each request builds a new window whose Qt parent is the given owner; nothing is created at
    // registration.
    fensterregister().registrieren(u"TWertpapiere"_s, [](QWidget *besitzer) { return new TWertpapiere(besitzer); });
    fensterregister().registrieren(u"TDevisen"_s, [](QWidget *besitzer) { return new TDevisen(besitzer); });
}
