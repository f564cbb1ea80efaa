/*
 * Edits the rights policies of one form in memory and writes them back as a whole on "OK". The
 * constructor builds the widgets, connects them and loads m_politiken; row n of listeRechte stands
 * for m_politiken[n], so additions and removals must touch both in step. A change of row goes
 * through politikZeigen(), which copies the policy into the tree and the combo box, while ticks
 * and choices by the user travel back into the policy. m_fuellt separates the two directions.
 */
#include "core/security/politikdialog.h"

#include "core/common/eingabedialog.h"
#include "core/common/messagesink.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPolitikdialog::TPolitikdialog(std::shared_ptr<kalvero::db::Connection> db, QString formular,
    const QList<QAction *> &komponenten, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_formular(std::move(formular))
{
    setObjectName(u"uilFormPolicyDlg1"_s);
    setWindowTitle(u"Voreinstellungen"_s);
    resize(720, 520);
    auto *zeilen = new QVBoxLayout(this);
    auto *spalten = new QHBoxLayout;
    auto *links = new QVBoxLayout;
    links->addWidget(new QLabel(u"Rechte:"_s));
    listeRechte = new QListWidget;
    listeRechte->setObjectName(u"listeRechte"_s);
    links->addWidget(listeRechte);
    auto *knoepfe = new QHBoxLayout;
    auto *neu = new QPushButton(u"Neues Recht"_s);
    neu->setObjectName(u"btnRechtNeu"_s);
    auto *loeschen = new QPushButton(u"Recht löschen"_s);
    loeschen->setObjectName(u"btnRechtLoeschen"_s);
    knoepfe->addWidget(neu);
    knoepfe->addWidget(loeschen);
    links->addLayout(knoepfe);
    links->addWidget(new QLabel(u"Ohne dieses Recht werden die Funktionen:"_s));
    auswahlWirkung = new QComboBox;
    auswahlWirkung->setObjectName(u"auswahlWirkung"_s);
    // Each entry carries its enum value as item data, so reading and finding an effect does not
    // depend on the order of the entries.
    auswahlWirkung->addItem(u"deaktiviert"_s, static_cast<int>(Politikwirkung::Deaktivieren));
    auswahlWirkung->addItem(u"ausgeblendet"_s, static_cast<int>(Politikwirkung::Ausblenden));
    links->addWidget(auswahlWirkung);
    spalten->addLayout(links, 1);

    baumKomponenten = new QTreeWidget;
    baumKomponenten->setObjectName(u"baumKomponenten"_s);
    baumKomponenten->setHeaderLabels({ u"Funktion"_s, u"Name"_s });
    baumKomponenten->setContextMenuPolicy(Qt::CustomContextMenu);
    QHash<QString, QTreeWidgetItem *> kategorien;
    for (QAction *aktion : komponenten) {
        if (!politikKomponenteAngeboten(*aktion))
            continue;
        const QString kategorie = aktion->property("kategorie").toString();
        // The reference points into the hash, which inserts a null pointer for a category met for
        // the first time. Assigning to it below stores the new node, and further commands of that
        // category find it there.
        QTreeWidgetItem *&knoten = kategorien[kategorie];
        if (!knoten) {
            knoten
                = new QTreeWidgetItem(baumKomponenten, { kategorie.isEmpty() ? u"Sonstige"_s : kategorie });
            // A category can be neither selected nor ticked; it only groups its commands.
            knoten->setFlags(Qt::ItemIsEnabled);
        }
        // Column 0 shows the text without its shortcut mark, for example "&Drucken" as "Drucken".
        // Column 1 holds the object name, the key under which policies store a command.
        auto *eintrag = new QTreeWidgetItem(knoten, { aktion->text().remove(u'&'), aktion->objectName() });
        eintrag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        eintrag->setCheckState(0, Qt::Unchecked);
    }
    baumKomponenten->expandAll();
    baumKomponenten->resizeColumnToContents(0);
    spalten->addWidget(baumKomponenten, 2);
    zeilen->addLayout(spalten);

    auto *abschluss = new QDialogButtonBox;
    abschluss->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    abschluss->addButton(u"Abbrechen"_s, QDialogButtonBox::RejectRole);
    zeilen->addWidget(abschluss);

    // The dialog closes only after a successful save; after a failed one the edits remain on
    // screen and "OK" can be tried again.
    connect(abschluss, &QDialogButtonBox::accepted, this, [this] {
        if (speichern())
            accept();
    });
    connect(abschluss, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(neu, &QPushButton::clicked, this, &TPolitikdialog::rechtNeuClick);
    connect(loeschen, &QPushButton::clicked, this, &TPolitikdialog::rechtLoeschenClick);
    connect(listeRechte, &QListWidget::currentRowChanged, this, [this] { politikZeigen(); });
    // Connected after the tree is filled, so the initial unticked states above do not reach
    // komponenteGeaendert().
    connect(baumKomponenten, &QTreeWidget::itemChanged, this,
        [this](QTreeWidgetItem *eintrag) { komponenteGeaendert(eintrag); });
    connect(baumKomponenten, &QWidget::customContextMenuRequested, this, [this] { wirkungUmschalten(); });
    // The signal activated comes from a choice by the user, not from setCurrentIndex(), so
    // politikZeigen() can set the combo box without writing to the policy.
    connect(auswahlWirkung, &QComboBox::activated, this, [this] {
        if (Rechtepolitik *politik = gewaehltePolitik())
            politik->wirkung = static_cast<Politikwirkung>(auswahlWirkung->currentData().toInt());
    });

    rechtnameFragen
        = [this] { return TEingabedialog::textErfragen(this, u"Neues Recht"_s, u"Name des Rechts:"_s); };

    try {
        m_politiken = politikenLaden(*m_db, m_formular);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
    for (const Rechtepolitik &politik : std::as_const(m_politiken))
        listeRechte->addItem(politik.recht);
    if (listeRechte->count() > 0)
        listeRechte->setCurrentRow(0);
    // With an empty list no row change is signalled; this call then disables the tree and the
    // combo box.
    politikZeigen();
}

QStringList TPolitikdialog::angeboteneKomponenten() const
{
    QStringList namen;
    for (int k = 0; k < baumKomponenten->topLevelItemCount(); ++k) {
        const QTreeWidgetItem *kategorie = baumKomponenten->topLevelItem(k);
        for (int i = 0; i < kategorie->childCount(); ++i)
            namen.append(kategorie->child(i)->text(1));
    }
    return namen;
}

// Returns null when no row is current. The pointer leads into m_politiken and is good only until a
// policy is added or removed, so callers fetch it afresh and do not keep it.
Rechtepolitik *TPolitikdialog::gewaehltePolitik()
{
    const int zeile = listeRechte->currentRow();
    return zeile >= 0 && zeile < m_politiken.size() ? &m_politiken[zeile] : nullptr;
}

void TPolitikdialog::politikZeigen()
{
    const Rechtepolitik *politik = gewaehltePolitik();
    // setCheckState() emits itemChanged for each tick that changes. Without the flag, showing one
    // policy would be taken for edits by the user.
    m_fuellt = true;
    for (int k = 0; k < baumKomponenten->topLevelItemCount(); ++k) {
        QTreeWidgetItem *kategorie = baumKomponenten->topLevelItem(k);
        for (int i = 0; i < kategorie->childCount(); ++i) {
            QTreeWidgetItem *eintrag = kategorie->child(i);
            // Names in the policy that the tree does not offer get no tick here, but they stay in
            // the policy and are passed on when saving.
            const bool enthalten = politik && politik->komponenten.contains(eintrag->text(1));
            eintrag->setCheckState(0, enthalten ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_fuellt = false;
    baumKomponenten->setEnabled(politik != nullptr);
    auswahlWirkung->setEnabled(politik != nullptr);
    if (politik)
        auswahlWirkung->setCurrentIndex(auswahlWirkung->findData(static_cast<int>(politik->wirkung)));
}

void TPolitikdialog::komponenteGeaendert(QTreeWidgetItem *eintrag)
{
    Rechtepolitik *politik = gewaehltePolitik();
    // Changes made while filling, without a chosen right or on a category node are not edits of a
    // policy.
    if (m_fuellt || !politik || eintrag->childCount() > 0)
        return;
    const QString name = eintrag->text(1);
    // Removing the name before a possible append keeps it at most once in the list, however often
    // the box is ticked.
    politik->komponenten.removeAll(name);
    if (eintrag->checkState(0) == Qt::Checked)
        politik->komponenten.append(name);
}

// Flips the effect of the whole chosen right, whichever command was clicked, and refreshes the
// combo box through politikZeigen().
void TPolitikdialog::wirkungUmschalten()
{
    Rechtepolitik *politik = gewaehltePolitik();
    if (!politik)
        return;
    politik->wirkung = politik->wirkung == Politikwirkung::Deaktivieren ? Politikwirkung::Ausblenden
                                                                        : Politikwirkung::Deaktivieren;
    politikZeigen();
}

void TPolitikdialog::rechtNeuClick()
{
    const std::optional<QString> name = rechtnameFragen();
    if (!name)
        return;
    const QString recht = name->trimmed();
    if (recht.isEmpty())
        return;
    for (const Rechtepolitik &politik : std::as_const(m_politiken)) {
        // Case is ignored, so "Lager" is refused when "lager" exists. The check covers the rights
        // of this form only.
        if (politik.recht.compare(recht, Qt::CaseInsensitive) == 0) {
            meldungen().error(u"Das Recht %1 gibt es bereits."_s.arg(recht));
            return;
        }
    }
    // The policy must be in m_politiken before its row becomes current, because setCurrentRow()
    // leads to politikZeigen(), which looks it up by row number.
    m_politiken.append({ recht, {}, Politikwirkung::Deaktivieren });
    listeRechte->addItem(recht);
    listeRechte->setCurrentRow(listeRechte->count() - 1);
}

void TPolitikdialog::rechtLoeschenClick()
{
    const int zeile = listeRechte->currentRow();
    if (zeile < 0 || zeile >= m_politiken.size())
        return;
    // The policy goes first and its row second, with the same index. Taking the row may signal a
    // new current row before the removal is complete, so the last call shows the policy of the row
    // finally chosen.
    m_politiken.removeAt(zeile);
    delete listeRechte->takeItem(zeile);
    politikZeigen();
}

bool TPolitikdialog::speichern()
{
    try {
        politikenSpeichern(*m_db, m_formular, m_politiken);
        return true;
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return false;
    }
}
