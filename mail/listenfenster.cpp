/*
 * Builds four table editors from one dialog class, with each window's differences held in a
 * Listenfensterart record. The constructor turns the record into widgets around one TableDataset,
 * which grid, tool bar and optional text editor share. The table is opened in showEvent, which
 * then calls geoeffnet() for work that needs the columns, and closed in done() after a pending row
 * was saved. The thin subclasses pick a record, and TEigeneBerichte adds a hook before posting and
 * a combo box for one column.
 */
#include "mail/listenfenster.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/datamodule/feldbindung.h"
#include "core/records/terminregeln.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString vorlagenHinweis = u"Diese Standardtexte können bei Emailversand als Text gezogen werden."_s;

// The full button set. emailtexteArt() lists its own without Einfuegen, because there the separate
// append button adds rows.
const QList<Datensatzknopf> vorlagenKnoepfe { Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
    Datensatzknopf::Naechster, Datensatzknopf::Letzter, Datensatzknopf::Einfuegen, Datensatzknopf::Loeschen,
    Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen };

// Offers the report forms in a list whose text can also be typed.
class FormularAuswahl : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *eltern, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *auswahl = new QComboBox(eltern);
        auswahl->setEditable(true);
        auswahl->addItems(berichtsformulare());
        return auswahl;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The cast holds because createEditor makes nothing but combo boxes. As the combo is
        // editable, setCurrentText also shows a stored value that berichtsformulare() does not
        // list.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }
};

} // namespace

QStringList berichtsformulare()
{
    return { u"KontakteEinzel"_s, u"KontaktListe"_s, u"Serienbrieftexte"_s };
}

const Listenfensterart &emailtexteArt()
{
    // Filled by position, so the values must keep the order of the struct's members. It is static
    // because TListenfenster keeps only a reference to it, which has to outlive the window.
    static const Listenfensterart art { u"Emailtexte"_s, u"Emailtexte"_s, u"Emailtexte"_s, u"Thema"_s,
        { { u"Thema"_s, u"Thema"_s, 30 }, { u"Text"_s, u"Text"_s, 50 } }, u"Text"_s, vorlagenHinweis,
        { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
            Datensatzknopf::Letzter, Datensatzknopf::Loeschen, Datensatzknopf::Uebernehmen,
            Datensatzknopf::Abbrechen },
        u"neuen Datensatz hinzufügen"_s, u"emailtexte.htm"_s, u"Fenster schließen"_s };
    return art;
}

const Listenfensterart &absenderinfoArt()
{
    static const Listenfensterart art { u"Absenderinfo"_s, u"Absenderinfo"_s, u"Absenderinfo"_s, u"Name"_s,
        { { u"Name"_s, u"Absender"_s, 25 }, { u"Text"_s, u"Text"_s, 50 } }, u"Text"_s, vorlagenHinweis,
        vorlagenKnoepfe, {}, u"absenderinfo.htm"_s, u"Schließen"_s };
    return art;
}

const Listenfensterart &dokumentvorlagenArt()
{
    // Window name and table name differ here: the rows come from vorlagen. With an empty textfeld
    // no editor is built, and the window opens 400 high instead of 520.
    static const Listenfensterart art { u"Dokumentvorlagen"_s, u"Dokumentvorlagen"_s, u"vorlagen"_s,
        u"Vorlage"_s,
        { { u"Vorlage"_s, u"Vorlage"_s, 40 }, { u"Vorlagendokument"_s, u"Vorlagendokument"_s, 40 } }, {},
        u"Zu diversen fertigen Dokumentvorlagen können Sie hier eigene  Dokumente anlegen (+) - Die "
        u"Speicherung "
        "von Dokumentvorlagen findet direkt im Hauptverzeichnis statt."_s,
        vorlagenKnoepfe, {}, u"Dokumentvorlagen.htm"_s, u"Fenster schließen"_s };
    return art;
}

const Listenfensterart &eigeneBerichteArt()
{
    static const Listenfensterart art { u"EigeneBerichte"_s, u"Eigene Berichte"_s, u"EigeneBerichte"_s,
        u"Berichtsname"_s,
        { { u"Berichtsname"_s, u"Berichtsname"_s, 40 }, { u"Formular"_s, u"Formular"_s, 30 } }, {}, {},
        vorlagenKnoepfe, {}, u"eigeneberichte.htm"_s, u"Fenster schließen"_s };
    return art;
}

TListenfenster::TListenfenster(
    const Listenfensterart &art, std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QDialog(parent)
    , m_art(art)
    , m_tabelle(std::make_unique<kalvero::db::TableDataset>(std::move(verbindung)))
    , m_gitter(new QTableView)
    , m_leiste(new TDatensatzleiste(art.knoepfe))
{
    setObjectName(art.fenster);
    setWindowTitle(art.caption);
    m_tabelle->setTableName(art.tabelle);
    m_tabelle->setSort(art.sortierung);
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *new kalvero::db::DatasetModel(m_tabelle.get(), this), true);
    m_leiste->setDataset(m_tabelle.get());
    // listenfensterAnordnen has to run first: it gives the dialog the layout that is fetched below
    // and cast without a check, so it must stay a QVBoxLayout.
    QPushButton *schliessen = listenfensterAnordnen(*this, m_leiste, m_gitter, art.hilfe);
    schliessen->setText(art.schliessenText);
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (!art.anfuegenText.isEmpty()) {
        auto *anfuegen = new QPushButton(art.anfuegenText);
        anfuegen->setObjectName(u"btnAnfuegen"_s);
        connect(anfuegen, &QPushButton::clicked, this,
            [this] { TDatensatzleiste::ausfuehren([this] { m_tabelle->append(); }); });
        layout->insertWidget(1, anfuegen, 0, Qt::AlignLeft);
    }
    if (!art.textfeld.isEmpty()) {
        m_text = new QTextEdit;
        m_text->setObjectName(u"DBRichEdit1"_s);
        m_bindung = new Feldbindung(m_tabelle.get(), this);
        m_bindung->binde(m_text, art.textfeld);
        layout->addWidget(m_text, 1);
    }
    if (!art.hinweis.isEmpty()) {
        auto *hinweis = new QLabel(art.hinweis);
        hinweis->setObjectName(u"lblHinweis"_s);
        hinweis->setWordWrap(true);
        layout->addWidget(hinweis);
    }
    resize(640, m_text ? 520 : 400);
    if (GF)
        GF->translation(this);
}

// Defined here because unique_ptr needs the full TableDataset type to delete it, and the header
// only declares that class.
TListenfenster::~TListenfenster() = default;

kalvero::db::TableDataset &TListenfenster::tabelle() const
{
    return *m_tabelle;
}

TDatensatzleiste &TListenfenster::leiste() const
{
    return *m_leiste;
}

QTableView &TListenfenster::gitter() const
{
    return *m_gitter;
}

QTextEdit *TListenfenster::textfeld() const
{
    return m_text;
}

void TListenfenster::showEvent(QShowEvent *ereignis)
{
    // A window that is shown again while its table is open, say after being minimised, does not
    // reopen it. After done() the table is closed, so the next show reads it anew.
    if (!m_tabelle->active()) {
        try {
            m_tabelle->open();
            // Labels are set after open(), and geoeffnet() follows inside the same try, so a
            // DbError from either is reported and the window still appears.
            for (const auto &spalte : m_art.spalten)
                m_tabelle->field(spalte.feld).setDisplayLabel(spalte.titel);
            geoeffnet();
        } catch (const kalvero::db::DbError &fehler) {
            meldungen().error(fehler.message());
        }
    }
    QList<std::pair<QString, int>> spalten;
    for (const auto &spalte : m_art.spalten)
        spalten.append({ spalte.feld, spalte.breite });
    listenfensterVorbereiten(*this, *m_gitter, spalten);
    QDialog::showEvent(ereignis);
}

void TListenfenster::done(int ergebnis)
{
    // Accept, reject and the title bar's close button all pass through done(). Returning early
    // keeps the dialog open with the unsaved row; a table that did not open has nothing to save
    // and does not hold the window back.
    if (m_tabelle->active() && !offeneZeileSpeichern(*m_tabelle))
        return;
    QDialog::done(ergebnis);
    m_tabelle->close();
}

TEmailtexte::TEmailtexte(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : TListenfenster(emailtexteArt(), std::move(verbindung), parent)
{ }

TAbsenderinfo::TAbsenderinfo(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : TListenfenster(absenderinfoArt(), std::move(verbindung), parent)
{ }

TDokumentvorlagen::TDokumentvorlagen(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : TListenfenster(dokumentvorlagenArt(), std::move(verbindung), parent)
{ }

TEigeneBerichte::TEigeneBerichte(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : TListenfenster(eigeneBerichteArt(), std::move(verbindung), parent)
{
    // Set in the constructor, before the table is opened, so the hook is in place for the first
    // row that is posted.
    tabelle().beforePost = [](kalvero::db::Dataset &daten) {
        daten.setValue(u"Berichtsname"_s, berichtsnameOhneEndung(daten.value(u"Berichtsname"_s).toString()));
    };
}

void TEigeneBerichte::geoeffnet()
{
    // Waits for the open table because columnOf needs its columns. The view does not take
    // ownership of a delegate, so the window is made its parent.
    if (auto *model = qobject_cast<kalvero::db::DatasetModel *>(gitter().model()))
        gitter().setItemDelegateForColumn(model->columnOf(u"Formular"_s), new FormularAuswahl(this));
}
