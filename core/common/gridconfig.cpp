/*
 * Lets the user choose which columns a grid shows, and in which order, by means of two lists.
 * wwgridconfig collects the shown columns and the dataset's fields, spaltenlistenAnlegen separates
 * them, and TGridConfig lets the user move entries between the lists. The result does not touch
 * the header directly: spaltenwahlLayout writes it as layout text, which Gitterlayout reads and
 * applies. Widths are counted in characters inside the dialog and in pixels in the layout text.
 */
#include "core/common/gridconfig.h"

#include "core/common/gitterlayout.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

namespace {

QTreeWidgetItem *spaltenwahlEintrag(const Spaltenwahl &wahl)
{
    // The three texts are the entry's whole state: gewaehlt() reads name, width and the read-only
    // mark (-1 or 0) back from them, so both places must change together.
    auto *eintrag = new QTreeWidgetItem(
        { wahl.feld, QString::number(wahl.breite), QString::number(wahl.nurLesen ? -1 : 0) });
    // Drop is left out of the flags so that an entry cannot land on another one and become its
    // child; gewaehlt() looks at top-level entries and would miss it.
    eintrag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return eintrag;
}

QTreeWidget *spaltenwahlListe()
{
    auto *liste = new QTreeWidget;
    liste->setHeaderLabels({ QStringLiteral("Feld"), QStringLiteral("Size"), QStringLiteral("ATT") });
    liste->setRootIsDecorated(false);
    liste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    liste->setDragEnabled(true);
    liste->setAcceptDrops(true);
    liste->setDragDropMode(QAbstractItemView::DragDrop);
    // Dragging has to move an entry; a copy would leave the same field in both lists.
    liste->setDefaultDropAction(Qt::MoveAction);
    return liste;
}

// Moves the entries (all, or the selected ones) from one list to the end of the other.
void spaltenwahlBewegen(QTreeWidget &von, QTreeWidget &nach, bool alle)
{
    // Taking an entry out shifts the next one to the same index, so i advances only past entries
    // that stay. With A and B selected out of A, B, C, both are taken at index 0 and C is then
    // passed over. The taken entry belongs to nobody until the other list adds it.
    for (int i = 0; i < von.topLevelItemCount();) {
        if (alle || von.topLevelItem(i)->isSelected())
            nach.addTopLevelItem(von.takeTopLevelItem(i));
        else
            ++i;
    }
}

} // namespace

Spaltenlisten spaltenlistenAnlegen(const QList<Spaltenwahl> &gitter, const QList<Spaltenwahl> &datensatz)
{
    // Both lists start as copies, and the fields already in the grid are then taken out of the
    // possible ones. The names must agree in case here. From a grid with Name and a dataset with
    // Name and Ort, Ort remains possible.
    Spaltenlisten listen { gitter, datensatz };
    for (const Spaltenwahl &links : gitter) {
        for (int i = 0; i < listen.moeglich.size(); ++i) {
            if (listen.moeglich.at(i).feld == links.feld) {
                listen.moeglich.removeAt(i);
                break;
            }
        }
    }
    return listen;
}

QString spaltenwahlLayout(
    const QList<Spaltenwahl> &gewaehlt, const QStringList &alleFelder, int zeichenbreite)
{
    QStringList eintraege;
    QStringList gezeigt;
    for (const Spaltenwahl &wahl : gewaehlt) {
        // A width of 12 characters at 7 pixels becomes "Name<TAB>84<TAB>1". A zeichenbreite of 0
        // makes every width 0, which leaves the sizes in the grid as they are.
        eintraege << QStringLiteral("%1\t%2\t1").arg(wahl.feld).arg(wahl.breite * zeichenbreite);
        gezeigt << wahl.feld;
    }
    // Fields that were not chosen must be listed as hidden, because applying a layout leaves
    // unlisted columns as they are and a deselected column would stay visible.
    for (const QString &feld : alleFelder)
        if (!gezeigt.contains(feld))
            eintraege << QStringLiteral("%1\t0\t0").arg(feld);
    return eintraege.join(QStringLiteral(";;"));
}

TGridConfig::TGridConfig(QWidget *parent)
    : QDialog(parent)
    , m_links(spaltenwahlListe())
    , m_rechts(spaltenwahlListe())
{
    setObjectName(QStringLiteral("GridConfig"));
    setWindowTitle(QStringLiteral("Tabellenspalten auswählen"));
    m_links->setObjectName(QStringLiteral("ListeAusgewaehlt"));
    m_rechts->setObjectName(QStringLiteral("ListeMoeglich"));
    m_links->setDragDropMode(QAbstractItemView::DragDrop); // reordered by dragging too

    // Takes the method as a member pointer, so one helper both makes and connects the four buttons
    // in the middle.
    const auto knopf = [this](const QString &text, const QString &hinweis, void (TGridConfig::*arbeit)()) {
        auto *k = new QPushButton(text);
        k->setToolTip(hinweis);
        connect(k, &QPushButton::clicked, this, arbeit);
        return k;
    };
    auto *mitte = new QVBoxLayout;
    mitte->addStretch();
    mitte->addWidget(knopf(
        QStringLiteral(">"), QStringLiteral("selektierte übernehmen"), &TGridConfig::selektierteUebernehmen));
    mitte->addWidget(
        knopf(QStringLiteral(">>"), QStringLiteral("alle übernehmen"), &TGridConfig::alleUebernehmen));
    mitte->addWidget(knopf(
        QStringLiteral("<"), QStringLiteral("selektierte entfernen"), &TGridConfig::selektierteEntfernen));
    mitte->addWidget(
        knopf(QStringLiteral("<<"), QStringLiteral("alle entfernen"), &TGridConfig::alleEntfernen));
    mitte->addStretch();

    auto *knoepfe = new QDialogButtonBox;
    knoepfe->addButton(QStringLiteral("ok"), QDialogButtonBox::AcceptRole);
    QPushButton *defaults
        = knoepfe->addButton(QStringLiteral("zurück auf Defaults"), QDialogButtonBox::ResetRole);
    knoepfe->addButton(QStringLiteral("abbrechen"), QDialogButtonBox::RejectRole);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Closes the dialog with a result of its own, which wwgridconfig tells apart from ok and
    // cancel; Defaults must therefore differ from Accepted and Rejected.
    connect(defaults, &QPushButton::clicked, this, [this] { done(Defaults); });

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("bereits ausgewählte Felder")), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("noch mögliche Felder")), 0, 2);
    layout->addWidget(m_links, 1, 0);
    layout->addLayout(mitte, 1, 1);
    layout->addWidget(m_rechts, 1, 2);
    layout->addWidget(knoepfe, 2, 0, 1, 3);
}

void TGridConfig::listenSetzen(const Spaltenlisten &listen)
{
    // clear() deletes the old entries, so pointers to them must not be kept across this call.
    m_links->clear();
    m_rechts->clear();
    for (const Spaltenwahl &wahl : listen.gewaehlt)
        m_links->addTopLevelItem(spaltenwahlEintrag(wahl));
    for (const Spaltenwahl &wahl : listen.moeglich)
        m_rechts->addTopLevelItem(spaltenwahlEintrag(wahl));
}

QList<Spaltenwahl> TGridConfig::gewaehlt() const
{
    QList<Spaltenwahl> liste;
    // The order of the entries in the left list becomes the column order, including what the user
    // rearranged by dragging.
    for (int i = 0; i < m_links->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *e = m_links->topLevelItem(i);
        liste.append({ e->text(0), e->text(1).toInt(), e->text(2) == QLatin1String("-1") });
    }
    return liste;
}

void TGridConfig::selektierteUebernehmen()
{
    spaltenwahlBewegen(*m_links, *m_rechts, false);
}

void TGridConfig::alleUebernehmen()
{
    spaltenwahlBewegen(*m_links, *m_rechts, true);
}

void TGridConfig::selektierteEntfernen()
{
    spaltenwahlBewegen(*m_rechts, *m_links, false);
}

void TGridConfig::alleEntfernen()
{
    spaltenwahlBewegen(*m_rechts, *m_links, true);
}

void wwgridconfig(QTableView &gitter, const QString &designlayout)
{
    auto *model = qobject_cast<kalvero::db::DatasetModel *>(gitter.model());
    if (!model || !model->dataset())
        return;
    // At least 1, since the section sizes are divided by it below.
    const int zeichen = std::max(1, gitter.fontMetrics().averageCharWidth());
    const QHeaderView *kopf = gitter.horizontalHeader();
    QList<Spaltenwahl> imGitter;
    // Runs in shown order, so the left list opens the way the grid looks. Hidden columns are
    // passed over and thus turn up among the possible fields.
    for (int sichtbar = 0; sichtbar < kopf->count(); ++sichtbar) {
        const int spalte = kopf->logicalIndex(sichtbar);
        if (kopf->isSectionHidden(spalte))
            continue;
        const kalvero::db::Field *feld = model->fieldAt(spalte);
        // The division drops the remainder: 90 pixels at 7 per character show as 12, and "ok" then
        // sets 84. A column narrower than one character gives 0 and keeps its size.
        imGitter.append({ feld->name(), kopf->sectionSize(spalte) / zeichen, feld->readOnly() });
    }
    QList<Spaltenwahl> imDatensatz;
    QStringList alle;
    for (const kalvero::db::Field *feld : model->dataset()->fields()) {
        // A field without a size of its own is offered with 10 characters.
        imDatensatz.append({ feld->name(), feld->size() > 0 ? feld->size() : 10, feld->readOnly() });
        alle << feld->name();
    }

    TGridConfig dialog(gitter.window());
    dialog.listenSetzen(spaltenlistenAnlegen(imGitter, imDatensatz));
    const int ergebnis = dialog.exec();
    // Cancelling matches neither branch and leaves the grid untouched. For the defaults, the given
    // design layout is applied; if it is empty, all dataset fields are shown in the dataset's
    // order with their present widths.
    if (ergebnis == QDialog::Accepted)
        Gitterlayout::ausText(spaltenwahlLayout(dialog.gewaehlt(), alle, zeichen)).anwenden(gitter);
    else if (ergebnis == TGridConfig::Defaults)
        Gitterlayout::ausText(designlayout.isEmpty() ? spaltenwahlLayout(imDatensatz, alle, 0) : designlayout)
            .anwenden(gitter);
}
