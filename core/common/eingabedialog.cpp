/*
 * Implements one dialog form with two input widgets, of which the constructor shows the one that
 * fits the Art. The setters fill the form, execute() runs it modally, and inputText() then reads
 * the visible widget.
 */
#include "core/common/eingabedialog.h"

#include "ui_eingabedialog.h"

TEingabedialog::TEingabedialog(Art art, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TEingabedialog>())
    , m_art(art)
{
    m_ui->setupUi(this);
    m_ui->eingabe->setVisible(art == Art::Text);
    m_ui->auswahl->setVisible(art == Art::Auswahl);
    setInstruction(QStringLiteral("bitte eingeben"));
    setContent(QString());
}

TEingabedialog::~TEingabedialog() = default;

void TEingabedialog::setTitle(const QString &title)
{
    setWindowTitle(title);
}

void TEingabedialog::setInstruction(const QString &instruction)
{
    m_ui->Instruction->setText(instruction);
}

void TEingabedialog::setContent(const QString &content)
{
    m_ui->Content->setText(content);
    m_ui->Content->setVisible(!content.isEmpty());
}

void TEingabedialog::setInputText(const QString &text)
{
    m_ui->eingabe->setText(text);
    // findText() gives -1 for a text that is not in the list, which deselects every entry. The
    // choices must therefore be set with setItems() before this call.
    m_ui->auswahl->setCurrentIndex(m_ui->auswahl->findText(text));
}

QString TEingabedialog::inputText() const
{
    return m_art == Art::Text ? m_ui->eingabe->text() : m_ui->auswahl->currentText();
}

void TEingabedialog::setItems(const QStringList &items)
{
    m_ui->auswahl->clear();
    m_ui->auswahl->addItems(items);
}

int TEingabedialog::execute()
{
    if (m_art == Art::Text) {
        m_ui->eingabe->setFocus();
        // With the preset text selected, the first key typed replaces it.
        m_ui->eingabe->selectAll();
    } else {
        m_ui->auswahl->setFocus();
    }
    // Closing the window or pressing Escape rejects the dialog too and so counts as abbrechen.
    return exec() == QDialog::Accepted ? ok : abbrechen;
}

std::optional<QString> TEingabedialog::textErfragen(
    QWidget *parent, const QString &title, const QString &instruction)
{
    TEingabedialog eingabe(Art::Text, parent);
    eingabe.setTitle(title);
    eingabe.setInstruction(instruction);
    if (eingabe.execute() != ok)
        return std::nullopt;
    return eingabe.inputText();
}
