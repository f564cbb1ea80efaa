/*
 * Turns the column layout of a table view into one line of text and back. Reading goes from the
 * text through ausText into a Gitterlayout, which anwenden puts on the header; saving goes from
 * the header through vonGitter into text(). Columns are matched by field name and not by position,
 * so a stored layout survives a changed column order in the model. What cannot be read or matched
 * is passed over without a message.
 */
#include "core/common/gitterlayout.h"

#include "platform/db/datasetmodel.h"

#include <QHeaderView>
#include <QSet>
#include <QTableView>

namespace {

const QString spaltentrenner = QStringLiteral(";;");
constexpr QChar werttrenner = u'\t';
// A width outside this range comes from a broken file, not from a user.
constexpr int kleinsteBreite = 5;
constexpr int groessteBreite = 5000;

// Column of the model that shows the field, or -1.
int spalteVon(const QAbstractItemModel &model, const QString &feld)
{
    // The match ignores case and the first hit wins; a column without a field name is compared by
    // its title.
    for (int spalte = 0; spalte < model.columnCount(); ++spalte)
        if (spaltenfeld(model, spalte).compare(feld, Qt::CaseInsensitive) == 0)
            return spalte;
    return -1;
}

} // namespace

QString spaltenfeld(const QAbstractItemModel &model, int spalte)
{
    const QString feld
        = model.headerData(spalte, Qt::Horizontal, kalvero::db::DatasetModel::FieldNameRole).toString();
    return feld.isEmpty() ? model.headerData(spalte, Qt::Horizontal, Qt::DisplayRole).toString() : feld;
}

QString gitterabschnitt(const QString &fenstername, const QString &gittername)
{
    return fenstername + gittername;
}

QString gitterlayoutSchluessel()
{
    return QStringLiteral("Spalten");
}

Gitterlayout Gitterlayout::ausText(const QString &text)
{
    Gitterlayout layout;
    for (const QString &eintrag : text.split(spaltentrenner, Qt::SkipEmptyParts)) {
        // The text "Name<TAB>80<TAB>1;;Ort<TAB>0<TAB>0" gives Name shown with width 80 and Ort
        // hidden. An entry with two or four parts is dropped whole, and the others still count.
        const QStringList teile = eintrag.split(werttrenner);
        if (teile.size() != 3 || teile.at(0).trimmed().isEmpty())
            continue;
        bool breiteOk = false;
        const int breite = teile.at(1).toInt(&breiteOk);
        // Width 0 passes because it means "keep the grid's width"; otherwise 5 to 5000 is
        // accepted, so a width of 3 loses the entire entry.
        if (!breiteOk || (breite != 0 && (breite < kleinsteBreite || breite > groessteBreite)))
            continue;
        // Anything but "0" in the third part counts as shown.
        layout.m_spalten.append(
            { teile.at(0).trimmed(), breite, teile.at(2).trimmed() != QStringLiteral("0") });
    }
    return layout;
}

Gitterlayout Gitterlayout::vonGitter(const QTableView &gitter)
{
    Gitterlayout layout;
    const QAbstractItemModel *model = gitter.model();
    const QHeaderView *kopf = gitter.horizontalHeader();
    if (!model)
        return layout;
    for (int sichtbar = 0; sichtbar < kopf->count(); ++sichtbar) {
        // The loop runs over shown positions, while the model and the header's size and hidden
        // queries want the logical index.
        const int spalte = kopf->logicalIndex(sichtbar);
        const QString feld = spaltenfeld(*model, spalte);
        // A column without a name belongs to a model whose dataset is gone: nothing to keep.
        if (feld.isEmpty())
            return {};
        const bool versteckt = kopf->isSectionHidden(spalte);
        layout.m_spalten.append({ feld, versteckt ? 0 : kopf->sectionSize(spalte), !versteckt });
    }
    return layout;
}

QString Gitterlayout::text() const
{
    // The pieces must stay as ausText expects them; a field name containing a tab or ";;" would
    // not be read back.
    QStringList eintraege;
    for (const Spalte &spalte : m_spalten)
        eintraege.append(spalte.feld + werttrenner + QString::number(spalte.breite) + werttrenner
            + (spalte.sichtbar ? u'1' : u'0'));
    return eintraege.join(spaltentrenner);
}

void Gitterlayout::anwenden(QTableView &gitter) const
{
    const QAbstractItemModel *model = gitter.model();
    if (!model)
        return;
    QHeaderView *kopf = gitter.horizontalHeader();
    QSet<int> gesetzt;
    int ziel = 0;
    // With columns A, B, C and the stored order C, X, A, C moves to position 0, X is skipped
    // without using up a position, and A goes to 1, which leaves B last. If a field is stored
    // twice, its first entry wins.
    for (const Spalte &gespeichert : m_spalten) {
        const int spalte = spalteVon(*model, gespeichert.feld);
        if (spalte < 0 || gesetzt.contains(spalte))
            continue;
        gesetzt.insert(spalte);
        // moveSection counts in shown positions, and earlier moves shift these, so the current one
        // is looked up afresh for every column.
        kopf->moveSection(kopf->visualIndex(spalte), ziel++);
        kopf->setSectionHidden(spalte, !gespeichert.sichtbar);
        // A stored 0 must not become a real size; the column then keeps the size the header
        // already has.
        if (gespeichert.sichtbar && gespeichert.breite > 0)
            kopf->resizeSection(spalte, gespeichert.breite);
    }
}
