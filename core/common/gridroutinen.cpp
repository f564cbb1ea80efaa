#include "core/common/gridroutinen.h"

#include "core/common/gitterlayout.h"
#include "core/common/messagesink.h"
#include "core/common/zeilenuebergabe.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/xlsx/xlsxwriter.h"

#include <QColor>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <utility>

using kalvero::db::ColumnType;
using kalvero::db::Dataset;
using kalvero::db::Field;

namespace {

// Keeps the dataset's current row and its bound views quiet during bulk work.
class GridArbeitsruhe
{
public:
    explicit GridArbeitsruhe(Dataset &daten)
        : m_daten(daten)
        , m_bookmark(daten.bookmark())
    {
        m_daten.disableControls();
    }
    ~GridArbeitsruhe()
    {
        try {
            if (!m_bookmark.isNull())
                m_daten.gotoBookmark(m_bookmark);
        } catch (...) {
            // The row may be gone; the dataset stays where the work left it.
        }
        m_daten.enableControls();
    }
    GridArbeitsruhe(const GridArbeitsruhe &) = delete;
    GridArbeitsruhe &operator=(const GridArbeitsruhe &) = delete;

private:
    Dataset &m_daten;
    QVariant m_bookmark;
};

// The batch of a bulk change: ended by beenden(), or cancelled when the change stops early.
class SammelSchreibung
{
public:
    SammelSchreibung(Dataset &daten, bool sammelweise)
        : m_daten(sammelweise ? &daten : nullptr)
    {
        if (m_daten)
            m_daten->beginPostBatch();
    }
    ~SammelSchreibung()
    {
        try {
            if (m_daten)
                m_daten->cancelPostBatch();
        } catch (...) {
            // The transaction rolls back anyway; the dataset is read again at the next move.
        }
    }
    SammelSchreibung(const SammelSchreibung &) = delete;
    SammelSchreibung &operator=(const SammelSchreibung &) = delete;

    QList<Dataset::PostFailure> beenden()
    {
        Dataset *daten = std::exchange(m_daten, nullptr);
        return daten ? daten->endPostBatch() : QList<Dataset::PostFailure> {};
    }

private:
    Dataset *m_daten;
};

// Width in characters for a column: its title, or what its type usually needs.
double exportbreite(const Field &feld, const QString &titel)
{
    int zeichen = 10;
    switch (feld.type()) {
    case ColumnType::Text:
    case ColumnType::Guid:
        zeichen = feld.size() > 0 ? feld.size() : 20;
        break;
    case ColumnType::Memo:
        zeichen = 40;
        break;
    case ColumnType::DateTime:
        zeichen = 12;
        break;
    default:
        break;
    }
    return std::clamp(std::max<int>(zeichen, titel.size() + 2), 6, 50);
}

// A cell from the value as the engine stored it.
void zelleSchreiben(
    kalvero::XlsxWriter &mappe, int zeile, int spalte, ColumnType typ, const QVariant &gespeichert)
{
    if (gespeichert.isNull())
        return;
    if (typ == ColumnType::DateTime) {
        const auto [datum, zeit] = kalvero::db::dateAndTimeOf(gespeichert);
        if (zeit == QTime(0, 0))
            mappe.writeDate(zeile, spalte, datum);
        else
            mappe.writeDateTime(zeile, spalte, datum, zeit);
        return;
    }
    const QVariant wert = kalvero::db::fromDb(gespeichert, typ);
    switch (typ) {
    case ColumnType::Double:
    case ColumnType::Currency:
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber:
        mappe.writeNumber(zeile, spalte, wert.toDouble());
        return;
    case ColumnType::Bool:
        mappe.writeText(zeile, spalte, wert.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein"));
        return;
    case ColumnType::Blob:
        return; // pictures and files have no cell form
    default:
        mappe.writeText(zeile, spalte, wert.toString());
        return;
    }
}

} // namespace

Titelbild wwgridtitel(const QString &sortierung, const QString &feld, bool titelmenue)
{
    Titelbild bild = titelmenue ? Titelbild::Titelmenue : Titelbild::Vorschlag;
    if (feld.isEmpty())
        return bild;
    if (sortierung.contains(feld, Qt::CaseInsensitive))
        bild = Titelbild::Aufsteigend;
    if (sortierung.contains(feld + QStringLiteral(" DESC"), Qt::CaseInsensitive))
        bild = Titelbild::Absteigend;
    return bild;
}

void wwgridautosize(QTableView &gitter)
{
    const QHeaderView *kopf = gitter.horizontalHeader();
    for (int spalte = 0; spalte < kopf->count(); ++spalte)
        if (!kopf->isSectionHidden(spalte))
            gitter.resizeColumnToContents(spalte);
}

namespace {

// Puts the grid's current row on the dataset's current row (the column stays).
void zurDatensatzzeile(QTableView &gitter, const kalvero::db::DatasetModel &quelle)
{
    const Dataset *daten = quelle.dataset();
    QItemSelectionModel *auswahl = gitter.selectionModel();
    if (!daten || !daten->active() || !auswahl)
        return;
    const int zeile = daten->viewCurrentRow();
    if (zeile < 0 || zeile >= quelle.rowCount()) {
        if (quelle.rowCount() == 0)
            auswahl->clearCurrentIndex();
        return;
    }
    // In a grid that marks several rows the marks are the user's: a Ctrl click makes its row
    // current before it toggles the mark, so the row is only made current, never re-marked.
    const bool mehrfach = gitter.selectionMode() != QAbstractItemView::SingleSelection;
    if (gitter.currentIndex().row() == zeile && (mehrfach || auswahl->isRowSelected(zeile)))
        return;
    int spalte = gitter.currentIndex().column();
    if (spalte < 0 || gitter.isColumnHidden(spalte))
        spalte = gitter.horizontalHeader()->logicalIndexAt(0);
    auswahl->setCurrentIndex(quelle.index(zeile, std::max(spalte, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace

void gitterBinden(QTableView &gitter, kalvero::db::DatasetModel &quelle, bool bearbeitbar)
{
    gitter.setModel(&quelle);
    gitter.setSelectionBehavior(QAbstractItemView::SelectRows);
    gitter.setSelectionMode(QAbstractItemView::SingleSelection);
    gitter.verticalHeader()->setDefaultSectionSize(20);
    if (!bearbeitbar)
        gitter.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view posts its model whenever its current row changes, also when it follows a row that
    // was just appended; the move below posts a pending row only when the user leaves it.
    QObject::disconnect(gitter.selectionModel(), SIGNAL(currentRowChanged(QModelIndex, QModelIndex)), &quelle,
        SLOT(submit()));
    // The user's row becomes the dataset's row. When the dataset cannot move (the row being
    // edited is refused, the message is shown) or ends elsewhere, the grid goes back to the
    // dataset's row once the click is through, so what is selected is what a command changes.
    QObject::connect(gitter.selectionModel(), &QItemSelectionModel::currentRowChanged, &gitter,
        [&gitter, &quelle](const QModelIndex &aktuell) {
            Dataset *daten = quelle.dataset();
            if (!aktuell.isValid() || !daten || !daten->active() || daten->viewCurrentRow() == aktuell.row())
                return;
            TDatensatzleiste::ausfuehren([&] { daten->moveToViewRow(aktuell.row()); });
            if (daten->viewCurrentRow() != aktuell.row())
                QMetaObject::invokeMethod(
                    &gitter, [&gitter, &quelle] { zurDatensatzzeile(gitter, quelle); }, Qt::QueuedConnection);
        });
    // The dataset's row becomes the grid's row: after a move by the record tool bar, a
    // search, an append, and after the dataset was opened or read again.
    QObject::connect(&quelle, &kalvero::db::DatasetModel::currentRowChanged, &gitter,
        [&gitter, &quelle] { zurDatensatzzeile(gitter, quelle); });
    QObject::connect(&quelle, &QAbstractItemModel::modelReset, &gitter,
        [&gitter, &quelle] { zurDatensatzzeile(gitter, quelle); });
    QObject::connect(&quelle, &kalvero::db::DatasetModel::failed, &gitter,
        [](const QString &meldung) { meldungen().error(meldung); });
    zurDatensatzzeile(gitter, quelle);
}

namespace {

void spaltenfolgeAnwenden(QTableView &gitter, const QStringList &felder)
{
    const QAbstractItemModel *model = gitter.model();
    if (!model)
        return;
    QHeaderView *kopf = gitter.horizontalHeader();
    QList<bool> gezeigt(model->columnCount(), false);
    int platz = 0;
    for (const QString &feld : felder) {
        for (int spalte = 0; spalte < model->columnCount(); ++spalte) {
            if (gezeigt.at(spalte) || spaltenfeld(*model, spalte).compare(feld, Qt::CaseInsensitive) != 0)
                continue;
            kopf->moveSection(kopf->visualIndex(spalte), platz++);
            gezeigt[spalte] = true;
            break;
        }
    }
    for (int spalte = 0; spalte < model->columnCount(); ++spalte)
        kopf->setSectionHidden(spalte, !gezeigt.at(spalte));
}

} // namespace

void gitterSpalten(QTableView &gitter, const QStringList &felder)
{
    spaltenfolgeAnwenden(gitter, felder);
    if (QAbstractItemModel *model = gitter.model())
        QObject::connect(model, &QAbstractItemModel::modelReset, &gitter,
            [&gitter, felder] { spaltenfolgeAnwenden(gitter, felder); });
}

void oeffnenFallsNoetig(Dataset &daten)
{
    if (!daten.active())
        daten.open();
}

QVariant personalzellfarbe(const QVariant &farbe)
{
    bool zahl = false;
    const qint64 wert = farbe.toLongLong(&zahl);
    if (farbe.isNull() || !zahl || wert == 0)
        return {};
    return QColor(int(wert & 0xFF), int((wert >> 8) & 0xFF), int((wert >> 16) & 0xFF));
}

QString excelDateiname(const QString &Dateiname)
{
    const QFileInfo info(Dateiname);
    const QString pfad = info.path() == QStringLiteral(".") && !Dateiname.startsWith(QStringLiteral("./"))
        ? QString()
        : info.path() + u'/';
    return pfad + info.completeBaseName() + QStringLiteral(".xlsx");
}

QString excelBlattname(const QString &Dateiname)
{
    return kalvero::XlsxWriter::validSheetName(QFileInfo(Dateiname).completeBaseName());
}

QList<Exportspalte> exportspalten(const QTableView &gitter)
{
    QList<Exportspalte> spalten;
    const QAbstractItemModel *model = gitter.model();
    if (!model)
        return spalten;
    const QHeaderView *kopf = gitter.horizontalHeader();
    for (int sichtbar = 0; sichtbar < kopf->count(); ++sichtbar) {
        const int spalte = kopf->logicalIndex(sichtbar);
        if (kopf->isSectionHidden(spalte))
            continue;
        spalten.append({ spaltenfeld(*model, spalte), model->headerData(spalte, Qt::Horizontal).toString() });
    }
    return spalten;
}

void datenExportieren(
    Dataset &daten, const QList<Exportspalte> &spalten, const QString &datei, const QString &blatt)
{
    QList<Field *> felder;
    QList<ColumnType> typen;
    for (const Exportspalte &spalte : spalten) {
        felder.append(&daten.field(spalte.feld));
        typen.append(felder.last()->type());
    }

    kalvero::XlsxWriter mappe(datei, blatt);
    for (int i = 0; i < spalten.size(); ++i) {
        mappe.setColumnWidth(i, exportbreite(*felder.at(i), spalten.at(i).titel));
        mappe.writeText(0, i, spalten.at(i).titel.isEmpty() ? spalten.at(i).feld : spalten.at(i).titel);
    }
    // The workbook is packed, and the stored values converted, on a thread of its own
    // while the rows are read.
    int zeile = 1;
    Zeilenuebergabe uebergabe([&](const QVariantList &werte) {
        for (int i = 0; i < werte.size(); ++i)
            zelleSchreiben(mappe, zeile, i, typen.at(i), werte.at(i));
        ++zeile;
    });
    daten.forEachRow(felder, [&](const QVariantList &werte) { uebergabe.abgeben(werte); });
    uebergabe.beenden();
    mappe.save();
}

bool wwgridexcelexport(QTableView &gitter, const QString &Dateiname, const Excelexportwege &wege)
{
    if (!wege.erlaubt || !wege.erlaubt())
        return false;
    auto *model = qobject_cast<kalvero::db::DatasetModel *>(gitter.model());
    if (!model || !model->dataset() || !model->dataset()->active())
        return false;
    const QString datei = wege.dateiWaehlen ? wege.dateiWaehlen(excelDateiname(Dateiname)) : QString();
    if (datei.isEmpty())
        return false;
    try {
        datenExportieren(*model->dataset(), exportspalten(gitter), datei, excelBlattname(Dateiname));
    } catch (const kalvero::db::Abort &) {
        return false;
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return false;
    }
    if (wege.oeffnen)
        wege.oeffnen(datei);
    return true;
}

QStringList aenderbareFelder(const Dataset &daten)
{
    QStringList namen;
    for (const Field *feld : daten.fields())
        if (!feld->readOnly() && feld->type() != ColumnType::AutoNumber && feld->type() != ColumnType::Blob)
            namen.append(feld->name());
    return namen;
}

Sammelergebnis sammelaenderung(
    Dataset &daten, const QVariantList &zeilen, const QList<Feldaenderung> &aenderungen)
{
    const QStringList erlaubt = aenderbareFelder(daten);
    QList<Feldaenderung> gueltig;
    for (const Feldaenderung &aenderung : aenderungen) {
        if (aenderung.feld.trimmed().isEmpty())
            continue;
        if (!erlaubt.contains(aenderung.feld, Qt::CaseInsensitive))
            throw kalvero::db::ValidationError(
                QStringLiteral("Das Feld „%1“ kann hier nicht geändert werden.").arg(aenderung.feld));
        gueltig.append(aenderung);
    }
    Sammelergebnis ergebnis;
    if (gueltig.isEmpty() || zeilen.isEmpty())
        return ergebnis;

    // Finding a row by its key counts the rows before it; for thousands of rows one
    // walk through the dataset is far cheaper than a jump to each.
    QHash<QByteArray, int> offen;
    for (int i = 0; i < zeilen.size(); ++i)
        offen.insert(Dataset::bookmarkKey(zeilen.at(i)), i + 1);
    const auto zeileAendern = [&] {
        daten.edit();
        for (const Feldaenderung &aenderung : std::as_const(gueltig)) {
            Field &feld = daten.field(aenderung.feld);
            if (aenderung.wert.isEmpty())
                feld.clear();
            else
                feld.setAsString(aenderung.wert);
        }
        daten.post();
    };
    // A refused row must not spoil the others (PostgreSQL ends a transaction at its first
    // error). post() writes in a savepoint of its own, and until then a row changes only
    // in memory; a row needs one more savepoint only when the dataset's handlers may write
    // outside post's own (after it, or while a value is set).
    const bool zeileMitSicherung = daten.beforeEdit || daten.afterEdit || daten.afterPost
        || std::any_of(gueltig.cbegin(), gueltig.cend(), [&](const Feldaenderung &aenderung) {
               const Field &feld = daten.field(aenderung.feld);
               return feld.onChange || feld.onValidate;
           });
    // Without save rules a row's post decides nothing but its own values, so the rows are
    // written in batches (one statement for many rows); with rules each row saves alone.
    const bool sammelweise = !zeileMitSicherung && !daten.beforePost;
    const QHash<QByteArray, int> nummern = offen;
    GridArbeitsruhe ruhe(daten);
    daten.connection()->transaction([&] {
        SammelSchreibung schreibung(daten, sammelweise);
        for (daten.first(); !daten.eof() && !offen.isEmpty(); daten.next()) {
            const int nummer = offen.take(Dataset::bookmarkKey(daten.bookmark()));
            if (nummer == 0)
                continue;
            try {
                if (zeileMitSicherung)
                    daten.connection()->transaction(zeileAendern);
                else
                    zeileAendern();
                ++ergebnis.gespeichert;
            } catch (const std::exception &fehler) {
                if (daten.state() == kalvero::db::DatasetState::Edit)
                    daten.cancel();
                const QString grund = dynamic_cast<const kalvero::db::Abort *>(&fehler)
                    ? QStringLiteral("von einer Regel abgelehnt")
                    : fehlertext(fehler);
                ergebnis.abgelehnt.append(QStringLiteral("Zeile %1: %2").arg(nummer).arg(grund));
            }
        }
        for (const Dataset::PostFailure &fehler : schreibung.beenden()) {
            --ergebnis.gespeichert;
            ergebnis.abgelehnt.append(QStringLiteral("Zeile %1: %2")
                                          .arg(nummern.value(Dataset::bookmarkKey(fehler.bookmark)))
                                          .arg(fehler.error.message()));
        }
    });
    for (const int nummer : std::as_const(offen))
        ergebnis.abgelehnt.append(QStringLiteral("Zeile %1: Den Datensatz gibt es nicht mehr.").arg(nummer));
    return ergebnis;
}

QVariantList markierteZeilen(QTableView &gitter)
{
    QVariantList zeilen;
    auto *model = qobject_cast<kalvero::db::DatasetModel *>(gitter.model());
    if (!model || !model->dataset() || !gitter.selectionModel())
        return zeilen;
    Dataset &daten = *model->dataset();
    const QVariant zurueck = daten.bookmark();
    for (const QModelIndex &index : gitter.selectionModel()->selectedRows()) {
        daten.moveToViewRow(index.row());
        zeilen.append(daten.bookmark());
    }
    if (!zurueck.isNull())
        daten.gotoBookmark(zurueck);
    return zeilen;
}
