/*
 * Lets a rich-text field be edited in a larger modal dialog. An event filter on the field's
 * viewport catches the double-click, copies the field's HTML into a TTextvolleditor, runs it and
 * copies the HTML back only when the dialog is accepted. Inside the dialog control runs both ways:
 * the tool bar widgets merge one format property each into the editor, and a format change at the
 * cursor goes through formatZeigen() back to the tool bar, with signals blocked so that the two
 * directions do not feed each other.
 */
#include "core/common/textvolleditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontComboBox>
#include <QPushButton>
#include <QTextCharFormat>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *volleditorKnopf(const QString &text, const QString &hinweis, QWidget *parent)
{
    auto *knopf = new QToolButton(parent);
    knopf->setText(text);
    knopf->setToolTip(hinweis);
    knopf->setCheckable(true);
    return knopf;
}

// Opens the editor on a double-click into the viewport of its field.
class VolleditorAufruf : public QObject
{
public:
    explicit VolleditorAufruf(QTextEdit &feld)
        : QObject(&feld)
        , m_feld(feld)
    {
        // A QTextEdit receives its mouse events through the viewport, so a filter on the field
        // itself would miss the double-click.
        feld.viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *objekt, QEvent *ereignis) override
    {
        // Read-only is checked at each event, so a field locked after binding does not open the
        // editor.
        if (ereignis->type() != QEvent::MouseButtonDblClick || m_feld.isReadOnly())
            return QObject::eventFilter(objekt, ereignis);
        TTextvolleditor editor(m_feld.window());
        editor.setWindowTitle(
            m_feld.toolTip().isEmpty() ? QStringLiteral("Text bearbeiten") : m_feld.toolTip());
        editor.setHtml(m_feld.toHtml());
        if (editor.exec() == QDialog::Accepted)
            m_feld.setHtml(editor.html());
        // Consumes the double-click, so the field does not also select the word under the mouse.
        return true;
    }

private:
    QTextEdit &m_feld;
};

} // namespace

TTextvolleditor::TTextvolleditor(QWidget *parent)
    : QDialog(parent)
    , m_editor(new QTextEdit(this))
    , m_schrift(new QFontComboBox(this))
    , m_groesse(new QComboBox(this))
    , m_fett(volleditorKnopf(QStringLiteral("F"), QStringLiteral("Fett"), this))
    , m_kursiv(volleditorKnopf(QStringLiteral("K"), QStringLiteral("Kursiv"), this))
    , m_unterstrichen(volleditorKnopf(QStringLiteral("U"), QStringLiteral("Unterstrichen"), this))
{
    setObjectName(QStringLiteral("Textvolleditor"));
    setWindowTitle(QStringLiteral("Text bearbeiten"));
    resize(700, 500);
    m_schrift->setToolTip(QStringLiteral("Schriftart"));
    m_groesse->setToolTip(QStringLiteral("Schriftgröße"));
    m_groesse->setEditable(true);
    for (const int punkte : { 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72 })
        m_groesse->addItem(QString::number(punkte));

    // Has no parent yet; addLayout() below hands it to the dialog's layout.
    auto *leiste = new QHBoxLayout;
    leiste->addWidget(m_schrift);
    leiste->addWidget(m_groesse);
    leiste->addWidget(m_fett);
    leiste->addWidget(m_kursiv);
    leiste->addWidget(m_unterstrichen);
    leiste->addStretch();
    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    knoepfe->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    knoepfe->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    auto *aufbau = new QVBoxLayout(this);
    aufbau->addLayout(leiste);
    aufbau->addWidget(m_editor);
    aufbau->addWidget(knoepfe);

    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_schrift, &QFontComboBox::currentFontChanged, this, [this](const QFont &schrift) {
        QTextCharFormat format;
        // Only the family is set, so the merge leaves size, weight and slant as they are.
        format.setFontFamilies({ schrift.family() });
        m_editor->mergeCurrentCharFormat(format);
    });
    connect(m_groesse, &QComboBox::textActivated, this, [this](const QString &text) {
        // Text that is no number converts to 0 and is ignored along with sizes of 0 or below;
        // "10.5" is accepted.
        const double punkte = text.toDouble();
        if (punkte <= 0)
            return;
        QTextCharFormat format;
        format.setFontPointSize(punkte);
        m_editor->mergeCurrentCharFormat(format);
    });
    connect(m_fett, &QToolButton::toggled, this, [this](bool an) {
        QTextCharFormat format;
        format.setFontWeight(an ? QFont::Bold : QFont::Normal);
        m_editor->mergeCurrentCharFormat(format);
    });
    connect(m_kursiv, &QToolButton::toggled, this, [this](bool an) {
        QTextCharFormat format;
        format.setFontItalic(an);
        m_editor->mergeCurrentCharFormat(format);
    });
    connect(m_unterstrichen, &QToolButton::toggled, this, [this](bool an) {
        QTextCharFormat format;
        format.setFontUnderline(an);
        m_editor->mergeCurrentCharFormat(format);
    });
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, [this] { formatZeigen(); });
}

void TTextvolleditor::setHtml(const QString &html)
{
    m_editor->setHtml(html);
    // Called directly so that the tool bar matches the loaded text even if loading signals no
    // format change.
    formatZeigen();
}

QString TTextvolleditor::html() const
{
    return m_editor->toHtml();
}

QTextEdit &TTextvolleditor::editor() const
{
    return *m_editor;
}

// The tool bar shows the format at the cursor without applying it again.
void TTextvolleditor::formatZeigen()
{
    const QTextCharFormat format = m_editor->currentCharFormat();
    // Held until the function returns. Without them setCurrentFont() and setChecked() would fire
    // the handlers above, and merely selecting mixed text would give all of it one format.
    const QSignalBlocker a(m_schrift), b(m_groesse), c(m_fett), d(m_kursiv), e(m_unterstrichen);
    m_schrift->setCurrentFont(format.font());
    m_groesse->setEditText(QString::number(format.font().pointSizeF()));
    // Weights above bold also count as bold, while semi-bold shows as not bold.
    m_fett->setChecked(format.fontWeight() >= QFont::Bold);
    m_kursiv->setChecked(format.fontItalic());
    m_unterstrichen->setChecked(format.fontUnderline());
}

void volleditorAnbinden(QTextEdit &feld)
{
    // No pointer is kept, because the filter is a child of the field and is deleted with it.
    new VolleditorAufruf(feld);
}
