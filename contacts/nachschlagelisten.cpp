#include "contacts/nachschlagelisten.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;

namespace {

const QList<Datensatzknopf> &nachschlageknoepfe()
{
    static const QList<Datensatzknopf> knoepfe { D::Erster, D::Vorheriger, D::Naechster, D::Letzter,
        D::Einfuegen, D::Loeschen, D::Bearbeiten, D::Uebernehmen, D::Abbrechen };
    return knoepfe;
}

// Colours as the colour fields store them: $BBGGRR.
QColor farbeAusWert(qint64 wert)
{
    return QColor(int(wert & 0xFF), int((wert >> 8) & 0xFF), int((wert >> 16) & 0xFF));
}

qint64 wertAusFarbe(const QColor &farbe)
{
    return qint64(farbe.red()) | (qint64(farbe.green()) << 8) | (qint64(farbe.blue()) << 16);
}

// The colour column: each cell painted in the colour it holds, chosen from a drop-down of
// named colours.
class FarbspaltenDelegate : public QStyledItemDelegate
{
public:
    FarbspaltenDelegate(QString spalte, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_spalte(std::move(spalte))
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!istFarbspalte(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QVariant wert = index.data(kalvero::db::DatasetModel::ValueRole);
        painter->fillRect(option.rect, farbeAusWert(wert.isNull() ? 0 : wert.toLongLong()));
    }

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!istFarbspalte(index))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *auswahl = new QComboBox(parent);
        auswahl->setObjectName(u"Farbauswahl"_s);
        for (const auto &[name, farbe] : farben()) {
            QPixmap muster(16, 16);
            muster.fill(farbe);
            auswahl->addItem(QIcon(muster), name, wertAusFarbe(farbe));
        }
        return auswahl;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *auswahl = qobject_cast<QComboBox *>(editor);
        if (!auswahl || !istFarbspalte(index)) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const qint64 wert = index.data(kalvero::db::DatasetModel::ValueRole).toLongLong();
        int stelle = auswahl->findData(wert);
        if (stelle < 0) {
            // A colour stored by other means stays choosable.
            QPixmap muster(16, 16);
            muster.fill(farbeAusWert(wert));
            auswahl->addItem(QIcon(muster), u"$%1"_s.arg(wert, 6, 16, QLatin1Char('0')).toUpper(), wert);
            stelle = auswahl->count() - 1;
        }
        auswahl->setCurrentIndex(stelle);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *auswahl = qobject_cast<QComboBox *>(editor);
        if (!auswahl || !istFarbspalte(index)) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        model->setData(index, auswahl->currentData());
    }

private:
    bool istFarbspalte(const QModelIndex &index) const
    {
        return index.data(kalvero::db::DatasetModel::FieldNameRole).toString() == m_spalte;
    }

    static const QList<QPair<QString, QColor>> &farben()
    {
        static const QList<QPair<QString, QColor>> liste { { u"Schwarz"_s, Qt::black },
            { u"Weiß"_s, Qt::white }, { u"Rot"_s, Qt::red }, { u"Grün"_s, QColor(0, 128, 0) },
            { u"Lime"_s, Qt::green }, { u"Blau"_s, Qt::blue }, { u"Navy"_s, QColor(0, 0, 128) },
            { u"Gelb"_s, Qt::yellow }, { u"Aqua"_s, Qt::cyan }, { u"Fuchsia"_s, Qt::magenta },
            { u"Kastanienbraun"_s, QColor(128, 0, 0) }, { u"Oliv"_s, QColor(128, 128, 0) },
            { u"Violett"_s, QColor(128, 0, 128) }, { u"Petrol"_s, QColor(0, 128, 128) },
            { u"Grau"_s, QColor(128, 128, 128) }, { u"Silber"_s, QColor(192, 192, 192) } };
        return liste;
    }

    QString m_spalte;
};

} // namespace

const QList<Nachschlageliste> &nachschlagelisten()
{
    static const QList<Nachschlageliste> listen {
        { u"TKundengruppen"_s, u"Kundengruppen"_s, u"KDGROUP"_s, u"tableKDGroup"_s,
            { { u"Kundengruppe"_s, 30 } }, nachschlageknoepfe(), u"kundengruppen.htm"_s },
        { u"TFilialen"_s, u"Filialen"_s, u"Filialen"_s, u"tablefilialen"_s,
            { { u"Filiale"_s, 40 }, { u"StellenNummer"_s, 12 } }, nachschlageknoepfe(), u"index.htm"_s },
        { u"TBetreuer"_s, u"Betreuer"_s, u"betreuer"_s, u"tablebetreuer"_s,
            { { u"Name"_s, 30 }, { u"Telefon"_s, 20 }, { u"BetreuerEmail"_s, 35 }, { u"Notiz"_s, 35 } },
            nachschlageknoepfe(), u"betreuer.htm"_s, false },
        { u"TKontaktvon"_s, u"Kontaktgeber (Kontakt erhalten von)"_s, u"kontaktvon"_s, u"tablekontaktvon"_s,
            { { u"KontaktVon"_s, 40 }, { u"Notiz"_s, 40 } }, nachschlageknoepfe(), u"kontaktgeber.htm"_s },
        { u"TKontaktarten"_s, u"Kontaktarten"_s, u"Kontaktarten"_s, u"queryKontaktarten"_s,
            { { u"Kontaktart"_s, 40 }, { u"GBeginn"_s, 10 }, { u"GEnde"_s, 10 } }, nachschlageknoepfe(),
            u"kontaktarten.htm"_s },
        { u"TSuchmerkmale"_s, u"Suchmerkmale"_s, u"suchmerk"_s, QString(), { { u"Suchmerkmale"_s, 50 } },
            { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Einfuegen, D::Loeschen, D::Uebernehmen,
                D::Abbrechen },
            u"Suchmerkmale.htm"_s },
        { u"TWohnstatus"_s, u"Wohnstatus"_s, u"wohnst"_s, u"tablewohnstatus"_s, { { u"Wohnstatus"_s, 40 } },
            nachschlageknoepfe(), u"wohnstatus.htm"_s },
        { u"TKundenklassen"_s, u"Kundenklassen"_s, u"Kundenklassen"_s, u"tablekundenklasse"_s,
            { { u"KundenklasseText"_s, 40 }, { u"KundenklasseFarbe"_s, 16 } }, nachschlageknoepfe(),
            u"kundenklassen.htm"_s, true, u"KundenklasseFarbe"_s },
        { u"TLeistungsarten"_s, u"Leistungsarten"_s, u"leistungsart"_s, u"tableLeistungsart"_s,
            { { u"Key"_s, 10 }, { u"Leistungsart"_s, 40 }, { u"benutzen"_s, 10 } }, nachschlageknoepfe(),
            u"leistungspalette.htm"_s },
    };
    return listen;
}

const Nachschlageliste *nachschlageliste(const QString &klasse)
{
    for (const Nachschlageliste &liste : nachschlagelisten())
        if (liste.klasse == klasse)
            return &liste;
    return nullptr;
}

TNachschlageliste::TNachschlageliste(
    const Nachschlageliste &liste, std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QDialog(parent)
    , m_liste(liste)
    , m_daten(nullptr)
    , m_gitter(new QTableView)
    , m_leiste(new TDatensatzleiste(liste.knoepfe))
{
    setObjectName(liste.klasse.mid(1));
    setWindowTitle(liste.caption);
    kalvero::db::DatasetModel *quelle = nullptr;
    if (liste.dataset.isEmpty()) {
        m_eigeneTabelle = std::make_unique<kalvero::db::TableDataset>(verbindung);
        m_eigeneTabelle->setTableName(liste.tabelle);
        m_daten = m_eigeneTabelle.get();
    } else {
        // The data module's shared list, so what is added here is offered everywhere at once.
        m_daten = DM2->dataset(liste.dataset);
        for (auto *kandidat : DM2->findChildren<kalvero::db::DatasetModel *>())
            if (kandidat->dataset() == m_daten)
                quelle = kandidat;
    }
    if (!quelle)
        quelle = new kalvero::db::DatasetModel(m_daten, this);
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *quelle, true);
    if (!liste.farbspalte.isEmpty())
        m_gitter->setItemDelegate(new FarbspaltenDelegate(liste.farbspalte, m_gitter));
    m_leiste->setDataset(m_daten);

    listenfensterAnordnen(*this, m_leiste, m_gitter, m_liste.hilfe)->setObjectName(u"btnSchliessen"_s);
    if (liste.mindestgroesse)
        setMinimumSize(800, 600);
    else
        resize(862, 606);
    if (GF)
        GF->translation(this);
}

TNachschlageliste::~TNachschlageliste() = default;

kalvero::db::Dataset &TNachschlageliste::daten() const
{
    return *m_daten;
}

TDatensatzleiste &TNachschlageliste::leiste() const
{
    return *m_leiste;
}

QTableView &TNachschlageliste::wwDBGrid1() const
{
    return *m_gitter;
}

void TNachschlageliste::showEvent(QShowEvent *ereignis)
{
    TDatensatzleiste::ausfuehren([this] { oeffnenFallsNoetig(*m_daten); });
    listenfensterVorbereiten(*this, *m_gitter, m_liste.spalten);
    QDialog::showEvent(ereignis);
}

void TNachschlageliste::done(int ergebnis)
{
    if (!offeneZeileSpeichern(*m_daten))
        return;
    QDialog::done(ergebnis);
    if (m_eigeneTabelle)
        m_eigeneTabelle->close();
}

void nachschlagelistenRegistrieren()
{
    for (const Nachschlageliste &liste : nachschlagelisten())
        fensterregister().registrieren(liste.klasse, [&liste](QWidget *besitzer) {
            return new TNachschlageliste(liste, DM2->ADOConnection1, besitzer);
        });
}
