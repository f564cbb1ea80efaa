#include "contacts/lists/wiedervorlagenliste.h"

#include "contacts/kontakte.h"
#include "contacts/lists/listenfenster.h"
#include "contacts/lists/terminlistenregeln.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/organisation/datensatzleiste.h"
#include "correspondence/einzeltermin.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace {

const QList<std::pair<QString, QString>> &wiedervorlagenspalten()
{
    static const QList<std::pair<QString, QString>> spalten { { u"BeginnDatum"_s, u"Datum"_s },
        { u"BeginnUhrzeit"_s, u"Uhrzeit"_s }, { u"Betreff"_s, {} }, { u"TerminNotiz"_s, {} },
        { u"TerminErledigt"_s, {} }, { u"Personalnummer"_s, {} }, { u"PNachname"_s, {} },
        { u"PVorname"_s, {} }, { u"Filialnummer"_s, u"Filial-Nr"_s }, { u"Kundennummer"_s, {} },
        { u"Namenzeile2"_s, {} }, { u"TelefonPrivat"_s, {} }, { u"TelefonGeschaeftlich"_s, {} },
        { u"Telefax"_s, {} }, { u"TelefonMobil"_s, {} }, { u"EMail"_s, {} }, { u"BetreuerDB"_s, {} },
        { u"Protokoll"_s, {} } };
    return spalten;
}

Listenzellfarbe wiedervorlagenfarbe(const Listenmodell &modell, const QModelIndex &index)
{
    if (modell.feldname(index).compare(u"BeginnDatum"_s, Qt::CaseInsensitive) == 0)
        return { terminlisten::datumsfarbe(
                     modell.zeilenwert(index.row(), u"BeginnDatum"_s).toDateTime().date(),
                     kalvero::Clock::today()),
            std::nullopt };
    return mitarbeiterfarbe(modell, index);
}

} // namespace

TWiedervorlagenliste::TWiedervorlagenliste(
    std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_verbindung(verbindung)
    , m_liste(std::make_unique<QueryDataset>(verbindung))
    , m_mitStamm(std::make_unique<QueryDataset>(verbindung))
{
    setObjectName(u"Wiedervorlagenliste"_s);
    setWindowTitle(u"Wiedervorlagenliste"_s);
    terminZeigen = [this](const QString &uid) { einzelterminOeffnen(uid, this); };
    m_liste->setObjectName(u"tablewiedervorlagenalle"_s);
    m_liste->setReadOnly(true);
    m_liste->afterOpen = [](Dataset &daten) {
        for (const auto &[feld, titel] : wiedervorlagenspalten())
            if (!titel.isEmpty() && daten.findField(feld))
                daten.field(feld).setDisplayLabel(titel);
    };
    m_mitStamm->setObjectName(u"querywvstamm"_s);
    m_mitStamm->setReadOnly(true);
    m_mitStamm->afterOpen = [](Dataset &daten) {
        if (kalvero::db::Field *uhrzeit = daten.findField(u"WVUhrzeit"_s))
            uhrzeit->setDisplayFormat(u"HH:mm:ss"_s);
    };

    m_seiten = new QTabWidget;
    // First tab: the list up to the limit date.
    auto *seite1 = new QWidget;
    auto *spalte1 = new QVBoxLayout(seite1);
    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter });
    leiste->setDataset(m_liste.get());
    leiste->addWidget(new QLabel(u"WV anzeigen bis"_s));
    m_bis = new QDateEdit;
    m_bis->setObjectName(u"DatumBisWV"_s);
    m_bis->setCalendarPopup(true);
    m_bis->setDisplayFormat(u"dd.MM.yyyy"_s);
    leiste->addWidget(m_bis);
    m_erledigte = new QCheckBox(u"erledigte WV einblenden"_s);
    m_erledigte->setObjectName(u"cbErledigte"_s);
    leiste->addWidget(m_erledigte);
    leiste->addWidget(new QLabel(u"Berichtsauswahl:"_s));
    m_bericht = new QComboBox;
    m_bericht->setObjectName(u"cbBerichtsauswahl"_s);
    m_bericht->addItems({ terminlisten::berichtWiedervorlagen, terminlisten::berichtNachBetreuer,
        terminlisten::berichtMitNotiz });
    leiste->addWidget(m_bericht);
    m_gitter = new QTableView;
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    m_modell = new Listenmodell(m_liste.get(), this);
    m_modell->setLinks({ u"Kundennummer"_s });
    m_modell->setZellfarbe(wiedervorlagenfarbe);
    gitterBinden(*m_gitter, *m_modell, false);
    QStringList felder;
    for (const auto &spalte : wiedervorlagenspalten())
        felder << spalte.first;
    gitterSpalten(*m_gitter, felder);
    berichtUndExport(*leiste, *m_gitter, u"Wiedervorlagenliste.xls"_s,
        [this] { return berichtskontextSetzen(m_bericht->currentText(), m_liste.get()); });
    QAction *filter = leiste->addAction(u"Filter"_s);
    filter->setToolTip(nichtVerfuegbarText());
    filter->setEnabled(false);
    hilfeUndSchliessen(*leiste, *this, u"wiedervorlagenliste.htm"_s);
    spalte1->addWidget(leiste);
    spalte1->addWidget(m_gitter, 1);
    m_seiten->addTab(seite1, u"Wiedervorlagen"_s);

    // Second tab: every open follow-up with the contact's columns.
    auto *seite2 = new QWidget;
    auto *spalte2 = new QVBoxLayout(seite2);
    auto *leiste2 = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter });
    leiste2->setDataset(m_mitStamm.get());
    m_gitterStamm = new QTableView;
    m_gitterStamm->setObjectName(u"wwDBGrid2"_s);
    gitterBinden(*m_gitterStamm, *new Listenmodell(m_mitStamm.get(), this), false);
    QAction *excel2 = leiste2->addAction(u"Excel"_s);
    excel2->setToolTip(u"Bericht in Excel exportieren"_s);
    connect(excel2, &QAction::triggered, this, [this] {
        wwgridexcelexport(*m_gitterStamm, u"WiedervorlagenMitStammdaten.xls"_s, programmExportwege(this));
    });
    QAction *filter2 = leiste2->addAction(u"Filter"_s);
    filter2->setToolTip(nichtVerfuegbarText());
    filter2->setEnabled(false);
    hilfeUndSchliessen(*leiste2, *this, u"wiedervorlagenliste.htm"_s);
    spalte2->addWidget(leiste2);
    spalte2->addWidget(m_gitterStamm, 1);
    m_seiten->addTab(seite2, u"Wiedervorlagen mit Stammdaten"_s);

    connect(m_erledigte, &QCheckBox::clicked, this, &TWiedervorlagenliste::listeLaden);
    connect(m_bis, &QDateEdit::editingFinished, this, &TWiedervorlagenliste::listeLaden);
    connect(m_bericht, &QComboBox::activated, this, &TWiedervorlagenliste::listeLaden);
    connect(m_gitter, &QTableView::doubleClicked, this, &TWiedervorlagenliste::zeileDoppelklick);
    connect(m_gitter, &QTableView::clicked, this, &TWiedervorlagenliste::linkGeklickt);
    connect(m_seiten, &QTabWidget::currentChanged, this, [this](int seite) {
        if (seite != 1)
            return;
        TDatensatzleiste::ausfuehren([this] {
            m_mitStamm->close();
            terminlisten::abfrageSetzen(*m_mitStamm, terminlisten::wiedervorlagenMitStammdaten());
            m_mitStamm->open();
        });
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_seiten);
    resize(1200, 700);
    if (GF)
        GF->translation(this);
}

TWiedervorlagenliste::~TWiedervorlagenliste() = default;

kalvero::db::QueryDataset &TWiedervorlagenliste::tablewiedervorlagenalle() const
{
    return *m_liste;
}

kalvero::db::QueryDataset &TWiedervorlagenliste::querywvstamm() const
{
    return *m_mitStamm;
}

QTableView &TWiedervorlagenliste::wwDBGrid1() const
{
    return *m_gitter;
}

QTableView &TWiedervorlagenliste::wwDBGrid2() const
{
    return *m_gitterStamm;
}

QDateEdit &TWiedervorlagenliste::datumBis() const
{
    return *m_bis;
}

QCheckBox &TWiedervorlagenliste::erledigteEinblenden() const
{
    return *m_erledigte;
}

QComboBox &TWiedervorlagenliste::berichtsauswahl() const
{
    return *m_bericht;
}

QTabWidget &TWiedervorlagenliste::seiten() const
{
    return *m_seiten;
}

void TWiedervorlagenliste::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!verbindungNachziehen(m_verbindung, { m_liste.get(), m_mitStamm.get() }))
        return;
    TDatensatzleiste::ausfuehren(
        [this] { m_bis->setDate(terminlisten::grenzeVorruecken(*m_verbindung, kalvero::Clock::today())); });
    listeLaden();
}

void TWiedervorlagenliste::listeLaden()
{
    if (!m_verbindung)
        return;
    TDatensatzleiste::ausfuehren([this] {
        // The limit is stored with the settings row, the same on every workstation.
        m_verbindung->exec(u"UPDATE sysdat SET DatumBisWV = :bis"_s,
            { { u"bis"_s, QDateTime(m_bis->date(), QTime(0, 0)) } });
        m_liste->close();
        terminlisten::abfrageSetzen(*m_liste,
            terminlisten::wiedervorlagen(m_bis->date(), m_erledigte->isChecked(), m_bericht->currentText()));
        m_liste->open();
    });
}

void TWiedervorlagenliste::zeileDoppelklick(const QModelIndex &index)
{
    const QString uid = m_modell->zeilenwert(index.row(), u"UID"_s).toString();
    if (uid.isEmpty() || !terminZeigen)
        return;
    terminZeigen(uid);
    TDatensatzleiste::ausfuehren([this] {
        m_liste->close();
        m_liste->open();
    });
}

void TWiedervorlagenliste::linkGeklickt(const QModelIndex &index)
{
    if (!m_modell->istLink(index))
        return;
    const QVariant uid = m_modell->zeilenwert(index.row(), u"UID"_s);
    kontaktOeffnen(m_modell->zeilenwert(index.row(), u"Referenz"_s), true);
    if (DM2 && DM2->tablewiedervorlagen->active())
        DM2->tablewiedervorlagen->locate(u"UID"_s, uid);
}

void TWiedervorlagenliste::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    m_liste->close();
    m_mitStamm->close();
    if (Form1)
        Form1->actAktualisierenExecute();
}
