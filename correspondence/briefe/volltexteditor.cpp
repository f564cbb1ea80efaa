/*
 * Edits a copy of a text block's document in a modal dialog and writes it back only on OK. An
 * event filter on each block opens the dialog; inside it, the buttons and choosers change the
 * format at the cursor, and formatZeigen() sets them to match whenever the cursor's format
 * changes.
 */
#include "correspondence/briefe/volltexteditor.h"

#include "ui_volltexteditor.h"

#include <QEvent>
#include <QTextCursor>
#include <functional>
#include <QTextDocumentFragment>

TVolltexteditor::TVolltexteditor(QTextEdit &block, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TVolltexteditor>())
    , m_block(block)
{
    ui->setupUi(this);
    // The clone belongs to the editor widget, so cancelling simply drops it and the block stays as
    // it was.
    ui->edtText->setDocument(block.document()->clone(ui->edtText));
    // Only the property set by the caller is merged, so making a selection bold keeps its font,
    // size and italics. Without a selection it applies to what is typed next.
    const auto format = [this](const std::function<void(QTextCharFormat &)> &setzen) {
        QTextCharFormat f;
        setzen(f);
        ui->edtText->mergeCurrentCharFormat(f);
        ui->edtText->setFocus();
    };
    connect(ui->btnFett, &QToolButton::clicked, this, [format](bool an) {
        format([an](QTextCharFormat &f) { f.setFontWeight(an ? QFont::Bold : QFont::Normal); });
    });
    connect(ui->btnKursiv, &QToolButton::clicked, this,
        [format](bool an) { format([an](QTextCharFormat &f) { f.setFontItalic(an); }); });
    connect(ui->btnUnterstrichen, &QToolButton::clicked, this,
        [format](bool an) { format([an](QTextCharFormat &f) { f.setFontUnderline(an); }); });
    connect(ui->fntSchrift, &QFontComboBox::activated, this, [this, format] {
        const QString familie = ui->fntSchrift->currentFont().family();
        format([familie](QTextCharFormat &f) { f.setFontFamilies({ familie }); });
    });
    connect(ui->spnGroesse, &QSpinBox::valueChanged, this,
        [format](int groesse) { format([groesse](QTextCharFormat &f) { f.setFontPointSize(groesse); }); });
    connect(ui->edtText, &QTextEdit::currentCharFormatChanged, this, &TVolltexteditor::formatZeigen);
    formatZeigen();
}

TVolltexteditor::~TVolltexteditor() = default;

QTextEdit &TVolltexteditor::text() const
{
    return *ui->edtText;
}

void TVolltexteditor::formatZeigen()
{
    const QTextCharFormat f = ui->edtText->currentCharFormat();
    const QFont schrift = f.font();
    // setValue() also emits valueChanged. Unblocked, showing 12 pt for a selection of mixed sizes
    // would set all of it to 12 pt.
    const QSignalBlocker a(ui->fntSchrift), b(ui->spnGroesse);
    ui->fntSchrift->setCurrentFont(schrift);
    // A font sized in pixels reports -1 here; the box then keeps its last value.
    if (schrift.pointSize() > 0)
        ui->spnGroesse->setValue(schrift.pointSize());
    ui->btnFett->setChecked(schrift.bold());
    ui->btnKursiv->setChecked(schrift.italic());
    ui->btnUnterstrichen->setChecked(schrift.underline());
}

void TVolltexteditor::done(int ergebnis)
{
    if (ergebnis == QDialog::Accepted && ui->edtText->document()->isModified()) {
        // Replaced through a cursor, so the block counts as changed by the user.
        QTextCursor alles(m_block.document());
        alles.select(QTextCursor::Document);
        alles.insertFragment(QTextDocumentFragment(ui->edtText->document()));
    }
    QDialog::done(ergebnis);
}

namespace {

class Doppelklick : public QObject
{
public:
    // The block is the parent, so the filter is deleted with it and never outlives its reference.
    Doppelklick(QTextEdit &block)
        : QObject(&block)
        , m_block(block)
    { }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick || m_block.isReadOnly() || !m_block.isEnabled())
            return false;
        TVolltexteditor editor(m_block, m_block.window());
        editor.exec();
        // Consumed, so the block does not also select the word under the mouse.
        return true;
    }

private:
    QTextEdit &m_block;
};

} // namespace

void volltexteditorAnbinden(const QList<QTextEdit *> &bloecke)
{
    // A text edit gets its mouse events through its viewport, so a filter on the edit itself would
    // miss them.
    for (QTextEdit *block : bloecke)
        block->viewport()->installEventFilter(new Doppelklick(*block));
}
