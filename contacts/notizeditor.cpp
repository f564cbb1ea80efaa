#include "contacts/notizeditor.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QAction *notizwerkzeug(QToolBar &leiste, const QString &text, const QString &symbol, bool schalter = false)
{
    QAction *aktion = leiste.addAction(QIcon::fromTheme(symbol), text);
    aktion->setToolTip(text);
    aktion->setCheckable(schalter);
    return aktion;
}

// Puts the paragraph of the cursor into a list of the style, or takes it out of such a list.
void notizlisteUmschalten(QTextEdit &editor, QTextListFormat::Style stil)
{
    QTextCursor cursor = editor.textCursor();
    cursor.beginEditBlock();
    if (QTextList *liste = cursor.currentList(); liste && liste->format().style() == stil) {
        QTextBlockFormat absatz = cursor.blockFormat();
        for (int i = liste->count() - 1; i >= 0; --i)
            liste->removeItem(i);
        absatz.setIndent(0);
        cursor.setBlockFormat(absatz);
    } else {
        QTextListFormat format;
        format.setStyle(stil);
        cursor.createList(format);
    }
    cursor.endEditBlock();
}

} // namespace

TNotizeditor::TNotizeditor(const QString &titel, QWidget *parent)
    : QDialog(parent)
    , m_editor(new QTextEdit)
    , m_schrift(new QFontComboBox)
    , m_groesse(new QComboBox)
{
    setObjectName(u"Notizeditor"_s);
    setWindowTitle(titel);
    resize(900, 560);
    m_editor->setObjectName(u"notiztext"_s);
    m_editor->setAcceptRichText(true);

    auto *leiste = new QToolBar;
    leiste->setObjectName(u"notizwerkzeuge"_s);
    QAction *rueckgaengig = notizwerkzeug(*leiste, u"Rückgängig"_s, u"edit-undo"_s);
    QAction *wiederholen = notizwerkzeug(*leiste, u"Wiederholen"_s, u"edit-redo"_s);
    connect(rueckgaengig, &QAction::triggered, m_editor, &QTextEdit::undo);
    connect(wiederholen, &QAction::triggered, m_editor, &QTextEdit::redo);
    connect(m_editor, &QTextEdit::undoAvailable, rueckgaengig, &QAction::setEnabled);
    connect(m_editor, &QTextEdit::redoAvailable, wiederholen, &QAction::setEnabled);
    rueckgaengig->setEnabled(false);
    wiederholen->setEnabled(false);
    leiste->addSeparator();
    QAction *ausschneiden = notizwerkzeug(*leiste, u"Ausschneiden"_s, u"edit-cut"_s);
    QAction *kopieren = notizwerkzeug(*leiste, u"Kopieren"_s, u"edit-copy"_s);
    connect(ausschneiden, &QAction::triggered, m_editor, &QTextEdit::cut);
    connect(kopieren, &QAction::triggered, m_editor, &QTextEdit::copy);
    connect(notizwerkzeug(*leiste, u"Einfügen"_s, u"edit-paste"_s), &QAction::triggered, m_editor,
        &QTextEdit::paste);
    leiste->addSeparator();

    m_schrift->setObjectName(u"notizschrift"_s);
    leiste->addWidget(m_schrift);
    connect(m_schrift, &QFontComboBox::textActivated, this, [this](const QString &familie) {
        QTextCharFormat format;
        format.setFontFamilies({ familie });
        formatAnwenden(format);
    });
    m_groesse->setObjectName(u"notizgroesse"_s);
    m_groesse->setEditable(true);
    for (const int punkt : QFontDatabase::standardSizes())
        m_groesse->addItem(QString::number(punkt));
    leiste->addWidget(m_groesse);
    connect(m_groesse, &QComboBox::textActivated, this, [this](const QString &text) {
        bool ok = false;
        const double punkt = text.toDouble(&ok);
        if (!ok || punkt <= 0)
            return;
        QTextCharFormat format;
        format.setFontPointSize(punkt);
        formatAnwenden(format);
    });

    // The text formats in a row of their own, so that every tool stays in sight.
    auto *formate = new QToolBar;
    formate->setObjectName(u"notizformate"_s);
    m_fett = notizwerkzeug(*formate, u"Fett"_s, u"format-text-bold"_s, true);
    m_fett->setShortcut(QKeySequence::Bold);
    connect(m_fett, &QAction::triggered, this, [this](bool an) {
        QTextCharFormat format;
        format.setFontWeight(an ? QFont::Bold : QFont::Normal);
        formatAnwenden(format);
    });
    m_kursiv = notizwerkzeug(*formate, u"Kursiv"_s, u"format-text-italic"_s, true);
    m_kursiv->setShortcut(QKeySequence::Italic);
    connect(m_kursiv, &QAction::triggered, this, [this](bool an) {
        QTextCharFormat format;
        format.setFontItalic(an);
        formatAnwenden(format);
    });
    m_unterstrichen = notizwerkzeug(*formate, u"Unterstrichen"_s, u"format-text-underline"_s, true);
    m_unterstrichen->setShortcut(QKeySequence::Underline);
    connect(m_unterstrichen, &QAction::triggered, this, [this](bool an) {
        QTextCharFormat format;
        format.setFontUnderline(an);
        formatAnwenden(format);
    });
    connect(notizwerkzeug(*formate, u"Textfarbe"_s, u"format-text-color"_s), &QAction::triggered, this,
        &TNotizeditor::farbeWaehlen);
    formate->addSeparator();

    auto *ausrichtungen = new QActionGroup(this);
    const QList<std::tuple<QString, QString, Qt::Alignment>> arten {
        { u"Linksbündig"_s, u"format-justify-left"_s, Qt::AlignLeft | Qt::AlignAbsolute },
        { u"Zentriert"_s, u"format-justify-center"_s, Qt::AlignHCenter },
        { u"Rechtsbündig"_s, u"format-justify-right"_s, Qt::AlignRight | Qt::AlignAbsolute },
        { u"Blocksatz"_s, u"format-justify-fill"_s, Qt::AlignJustify },
    };
    for (const auto &[text, symbol, ausrichtung] : arten) {
        QAction *aktion = notizwerkzeug(*formate, text, symbol, true);
        aktion->setData(int(ausrichtung));
        ausrichtungen->addAction(aktion);
        m_ausrichtung << aktion;
        connect(
            aktion, &QAction::triggered, this, [this, ausrichtung] { m_editor->setAlignment(ausrichtung); });
    }
    formate->addSeparator();
    connect(notizwerkzeug(*formate, u"Aufzählung"_s, u"format-list-unordered"_s), &QAction::triggered, this,
        [this] { notizlisteUmschalten(*m_editor, QTextListFormat::ListDisc); });
    connect(notizwerkzeug(*formate, u"Nummerierung"_s, u"format-list-ordered"_s), &QAction::triggered, this,
        [this] { notizlisteUmschalten(*m_editor, QTextListFormat::ListDecimal); });

    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    knoepfe->button(QDialogButtonBox::Ok)->setText(u"OK"_s);
    knoepfe->button(QDialogButtonBox::Cancel)->setText(u"Abbrechen"_s);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(leiste);
    layout->addWidget(formate);
    layout->addWidget(m_editor, 1);
    layout->addWidget(knoepfe);

    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, &TNotizeditor::zustandZeigen);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &TNotizeditor::zustandZeigen);
    zustandZeigen();
}

void TNotizeditor::setInhalt(const QString &gespeichert)
{
    if (Qt::mightBeRichText(gespeichert))
        m_editor->setHtml(gespeichert);
    else
        m_editor->setPlainText(gespeichert);
    m_editor->document()->setModified(false);
    m_editor->document()->clearUndoRedoStacks();
    m_editor->moveCursor(QTextCursor::End);
    zustandZeigen();
}

QString TNotizeditor::inhalt() const
{
    return m_editor->toHtml();
}

bool TNotizeditor::geaendert() const
{
    return m_editor->document()->isModified();
}

QAction *TNotizeditor::werkzeug(const QString &text) const
{
    for (const QToolBar *leiste : findChildren<QToolBar *>())
        for (QAction *aktion : leiste->actions())
            if (aktion->text() == text)
                return aktion;
    return nullptr;
}

void TNotizeditor::formatAnwenden(const QTextCharFormat &format)
{
    // Without a selection the word under the cursor takes the format, as word processors do.
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    m_editor->mergeCurrentCharFormat(format);
    m_editor->setFocus();
}

void TNotizeditor::zustandZeigen()
{
    const QTextCharFormat format = m_editor->currentCharFormat();
    const QFont schrift = format.font();
    m_fett->setChecked(schrift.bold());
    m_kursiv->setChecked(schrift.italic());
    m_unterstrichen->setChecked(schrift.underline());
    {
        const QSignalBlocker sperre(m_schrift);
        m_schrift->setCurrentFont(schrift);
    }
    {
        const QSignalBlocker sperre(m_groesse);
        m_groesse->setEditText(QString::number(schrift.pointSizeF()));
    }
    const auto ohneRichtung
        = [](Qt::Alignment a) { return a & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute; };
    const Qt::Alignment ausrichtung = ohneRichtung(m_editor->alignment());
    for (QAction *aktion : std::as_const(m_ausrichtung))
        aktion->setChecked(ohneRichtung(Qt::Alignment(aktion->data().toInt())) == ausrichtung);
}

void TNotizeditor::farbeWaehlen()
{
    const QColor farbe = QColorDialog::getColor(m_editor->textColor(), this, u"Textfarbe"_s);
    if (!farbe.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(farbe);
    formatAnwenden(format);
}
