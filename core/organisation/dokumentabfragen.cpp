/*
 * Provides two modal prompts for filling in a document: one takes free text for a bookmark, the
 * other lets the user choose a contact. The first only carries text between its public widgets and
 * the caller. The second shows the caller's dataset in a combo box, and a pick moves that
 * dataset's current row, from which the caller then reads. Each showing of the second prompt
 * starts without a pick.
 */
#include "core/organisation/dokumentabfragen.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

TForm9::TForm9(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , label2(new QLabel(QStringLiteral("Textmarke")))
    , Edit1(new QLineEdit)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Dialog"));
    auto *hinweis = new QTextEdit;
    hinweis->setReadOnly(true);
    hinweis->setFrameShape(QFrame::NoFrame);
    hinweis->setPlainText(
        QStringLiteral("Bitte geben Sie den Wert ein, der für die nachfolgend bezeichnete Textmarke \n"
                       "in Ihrem Dokument eingefügt werden soll."));
    hinweis->setAlignment(Qt::AlignCenter);
    // Room for three lines and 8 pixels more; a line spacing of 16 gives 56 pixels.
    hinweis->setMaximumHeight(hinweis->fontMetrics().lineSpacing() * 3 + 8);
    label2->setObjectName(QStringLiteral("label2"));
    label2->setAlignment(Qt::AlignCenter);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    // Without this, Enter in Edit1 would press the button and close the dialog.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hinweis);
    layout->addWidget(label2);
    layout->addWidget(Edit1);
    layout->addWidget(ok);
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
    if (GF)
        GF->translation(this);
}

// Sets the focus at each showing, so a dialog that is used again starts in the input field.
void TForm9::showEvent(QShowEvent *ereignis)
{
    QDialog::showEvent(ereignis);
    Edit1->setFocus();
}

namespace {

// The columns visible in the drop-down list. Other fields of the query are merely hidden and can
// still be read from the current row.
const QStringList &form17Spalten()
{
    static const QStringList spalten { QStringLiteral("Nachname"), QStringLiteral("Vorname"),
        QStringLiteral("Namenzeile2"), QStringLiteral("Namenzeile3"), QStringLiteral("PLZ"),
        QStringLiteral("Ort"), QStringLiteral("Referenz"), QStringLiteral("Adressebild") };
    return spalten;
}

} // namespace

TForm17::TForm17(kalvero::db::QueryDataset &querykunden, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , wwDBLookupCombo1(new QComboBox)
    , m_kunden(querykunden)
{
    setObjectName(QStringLiteral("Form17"));
    wwDBLookupCombo1->setObjectName(QStringLiteral("wwDBLookupCombo1"));
    wwDBLookupCombo1->setEditable(true);
    // Typed text only searches; it must not be added to the contacts as a new entry.
    wwDBLookupCombo1->setInsertPolicy(QComboBox::NoInsert);
    wwDBLookupCombo1->setMaxVisibleItems(15);
    // The dialog owns the model but only refers to the dataset, which must outlive it. showEvent
    // casts the model and the view back to the types set here.
    wwDBLookupCombo1->setModel(new kalvero::db::DatasetModel(&m_kunden, this));
    auto *liste = new QTableView;
    liste->verticalHeader()->hide();
    liste->setSelectionBehavior(QAbstractItemView::SelectRows);
    liste->setShowGrid(true);
    wwDBLookupCombo1->setView(liste);
    // The completer comes into being with setEditable(true), so it can be configured only after
    // that call.
    if (wwDBLookupCombo1->completer()) {
        wwDBLookupCombo1->completer()->setCompletionMode(QCompleter::PopupCompletion);
        wwDBLookupCombo1->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    }
    // activated is sent for a choice by the user, not for setCurrentIndex, so the reset in
    // showEvent does not count as a pick.
    connect(wwDBLookupCombo1, qOverload<int>(&QComboBox::activated), this, [this](int i) { waehlen(i); });

    auto *fertig = new QPushButton(QStringLiteral("Fertig"));
    fertig->setAutoDefault(false);
    connect(fertig, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Bitte wählen Sie hier die Anschrift des Empfängers für den Fremdbrief")));
    layout->addWidget(wwDBLookupCombo1);
    layout->addWidget(fertig);
    if (GF)
        GF->translation(this);
}

void TForm17::waehlen(int index)
{
    // An index outside the list changes neither the current row nor an earlier pick.
    if (index < 0 || index >= wwDBLookupCombo1->count())
        return;
    m_kunden.moveToViewRow(index);
    m_gewaehlt = true;
}

void TForm17::showEvent(QShowEvent *ereignis)
{
    setWindowTitle(QApplication::applicationDisplayName());
    // An error is shown and the window still opens, so the user can leave it with "Fertig".
    try {
        if (!m_kunden.active())
            m_kunden.open();
        m_kunden.setSort(QStringLiteral("Nachname"));
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(fehler.message());
    }
    auto *model = static_cast<kalvero::db::DatasetModel *>(wwDBLookupCombo1->model());
    // An unknown field gives a negative column, which becomes column 0.
    wwDBLookupCombo1->setModelColumn(std::max(0, model->columnOf(QStringLiteral("Nachname"))));
    auto *liste = static_cast<QTableView *>(wwDBLookupCombo1->view());
    for (int spalte = 0; spalte < model->columnCount(); ++spalte)
        liste->setColumnHidden(
            spalte, !form17Spalten().contains(model->fieldAt(spalte)->name(), Qt::CaseInsensitive));
    // Index -1 leaves the field blank instead of offering the first contact, and the flag drops
    // the pick of an earlier showing.
    wwDBLookupCombo1->setCurrentIndex(-1);
    m_gewaehlt = false;
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(ereignis);
}
