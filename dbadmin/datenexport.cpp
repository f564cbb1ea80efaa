#include "dbadmin/datenexport.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/security/rechte.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QStringList exporttabellen(kalvero::db::Connection &db)
{
    QStringList tabellen = db.tables();
    tabellen.removeIf(
        [](const QString &name) { return name.compare(u"sysdat"_s, Qt::CaseInsensitive) == 0; });
    return tabellen;
}

bool geheimeSpalte(const QString &spalte)
{
    static const QRegularExpression geheim(
        u"passw|kennwort|secret|token"_s, QRegularExpression::CaseInsensitiveOption);
    return geheim.match(spalte).hasMatch();
}

QStringList exportspalten(kalvero::db::Connection &db, const QString &tabelle)
{
    const QStringList tabellen = exporttabellen(db);
    if (!tabellen.contains(tabelle))
        throw kalvero::db::DbError(u"Die Tabelle \"%1\" kann nicht exportiert werden."_s.arg(tabelle));
    QStringList spalten;
    for (const kalvero::db::ColumnInfo &spalte : db.liveTable(tabelle).columns)
        if (!geheimeSpalte(spalte.name))
            spalten.append(spalte.name);
    return spalten;
}

QString exportabfrage(kalvero::db::Connection &db, const QString &tabelle)
{
    QStringList namen;
    for (const QString &spalte : exportspalten(db, tabelle))
        namen.append(db.quoteIdentifier(spalte));
    return u"SELECT %1 FROM %2"_s.arg(namen.join(u", "_s), db.quoteIdentifier(tabelle));
}

TDatenExport::TDatenExport(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_abfrage(new kalvero::db::QueryDataset(m_db, this))
    , m_modell(new kalvero::db::DatasetModel(m_abfrage, this))
    , m_auswahl(new QComboBox)
    , m_gitter(new QTableView)
    , m_leiste(new QWidget)
    , m_wege(programmExportwege(this))
{
    setObjectName(u"DatenExport"_s);
    setWindowTitle(u"Daten-Export"_s);
    m_abfrage->setObjectName(u"ADOQuery4"_s);
    m_abfrage->setReadOnly(true);
    darfBearbeiten = [this] { return istAdministrator(*m_db, pw().angemeldeterbenutzer); };

    auto *layout = new QVBoxLayout(this);
    m_leiste->setObjectName(u"AdvPanel2"_s);
    m_leiste->installEventFilter(this);
    auto *kopf = new QHBoxLayout(m_leiste);
    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
                                            Datensatzknopf::Naechster, Datensatzknopf::Letzter },
        this, TDatensatzleiste::Beschriftung::Text);
    leiste->setDataset(m_abfrage);
    leiste->hilfe(u"Datenexport.htm"_s);
    QAction *filter = leiste->aktion(u"Filter"_s, false);
    filter->setObjectName(u"AdvToolBarButton3"_s);
    QAction *exportieren = leiste->aktion(u"Exportieren"_s);
    exportieren->setObjectName(u"btnexportexcel"_s);
    exportieren->setToolTip(u"Bericht in Excel exportieren"_s);
    connect(exportieren, &QAction::triggered, this, &TDatenExport::btnexportexcelClick);
    connect(leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    leiste->installEventFilter(this);
    kopf->addWidget(leiste);
    kopf->addWidget(new QLabel(u"Tabellenauswahl:"_s));
    m_auswahl->setObjectName(u"Berichtsauswahl"_s);
    m_auswahl->setToolTip(u"zu exportierende Tabelle auswählen"_s);
    m_auswahl->setMinimumWidth(260);
    connect(m_auswahl, &QComboBox::activated, this, &TDatenExport::BerichtsauswahlCloseUp);
    kopf->addWidget(m_auswahl);
    kopf->addStretch();
    layout->addWidget(m_leiste);

    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *m_modell, false);
    layout->addWidget(m_gitter, 1);
    resize(1200, 750);
    if (GF)
        GF->translation(this);
}

TDatenExport::~TDatenExport() = default;

void TDatenExport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    TDatensatzleiste::ausfuehren([this] {
        m_auswahl->clear();
        m_auswahl->addItems(exporttabellen(*m_db));
        m_auswahl->setCurrentIndex(m_auswahl->count() > 0 ? 0 : -1);
    });
}

void TDatenExport::closeEvent(QCloseEvent *event)
{
    m_abfrage->close();
    QDialog::closeEvent(event);
}

bool TDatenExport::eventFilter(QObject *objekt, QEvent *ereignis)
{
    if (ereignis->type() == QEvent::MouseButtonDblClick)
        AdvPanel2DblClick();
    return QDialog::eventFilter(objekt, ereignis);
}

void TDatenExport::BerichtsauswahlCloseUp()
{
    const QString tabelle = m_auswahl->currentText();
    m_abfrage->close();
    TDatensatzleiste::ausfuehren([&] {
        m_abfrage->setSql(exportabfrage(*m_db, tabelle));
        m_abfrage->setUpdateTable(tabelle);
        m_abfrage->setReadOnly(!m_bearbeitbar);
        m_abfrage->open();
        wwgridautosize(*m_gitter);
    });
}

void TDatenExport::AdvPanel2DblClick()
{
    if (m_bearbeitbar || !darfBearbeiten || !darfBearbeiten())
        return;
    m_bearbeitbar = true;
    gitterBinden(*m_gitter, *m_modell, true);
    if (m_abfrage->active())
        BerichtsauswahlCloseUp();
}

bool TDatenExport::btnexportexcelClick()
{
    return wwgridexcelexport(*m_gitter, m_auswahl->currentText() + u".xls"_s, m_wege);
}
