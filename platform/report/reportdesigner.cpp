/*
 * Lets the user edit a report template as text beside a live preview. Each edit restarts a short
 * timer; when it runs out, the text is parsed, filled with data and laid out into m_prepared, and
 * the preview then asks for its pages to be painted from there. Errors and warnings go to the
 * status line instead of interrupting the typing. Saving writes the editor's text back to the same
 * path, and closing by window or button first passes confirmClose().
 */
#include "platform/report/reportdesigner.h"

#include "platform/report/reporterror.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kalvero::report {

// The starting text for a template that cannot be read from its path: one A4 page layout with a
// numbered footer and no data yet.
QString emptyTemplateText(const QString &title)
{
    return uR"(# Berichtsvorlage; Aufbau und Elemente: siehe Handbuch "Berichte"
report title="%1" font="Arial 10"
page size=A4 orientation=portrait margins="20 15 15 15"

band pagefooter height=10
  text x=0 y=3 width=175 height=5 align=right value="Seite [Page] von [TotalPages]"
end
)"_s.arg(title);
}

ReportDesigner::ReportDesigner(QString filePath, DataFactory data, QWidget *parent)
    : QDialog(parent)
    , m_filePath(std::move(filePath))
    , m_data(std::move(data))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
    , m_editor(new QPlainTextEdit(this))
    , m_preview(new QPrintPreviewWidget(m_printer.get(), this))
    , m_status(new QLabel(this))
    , m_position(new QLabel(this))
    , m_refreshTimer(new QTimer(this))
{
    setWindowTitle(u"Berichtsentwurf – %1"_s.arg(QFileInfo(m_filePath).fileName()));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The title of a new template is the file name without its last suffix: umsatz.jahr.txt gives
    // umsatz.jahr.
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly))
        m_editor->setPlainText(QString::fromUtf8(file.readAll()));
    else
        m_editor->setPlainText(emptyTemplateText(QFileInfo(m_filePath).completeBaseName()));
    // The text just loaded counts as saved, so confirmClose() asks only about later edits.
    m_editor->document()->setModified(false);

    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_editor);
    splitter->addWidget(m_preview);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
    // Wired to the button itself, so saving leaves the dialog open.
    connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &ReportDesigner::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportDesigner::reject);

    // Error messages name a line; the cursor's line helps to find it.
    const auto showPosition = [this] {
        // Block and position count from 0, the display from 1: the start of the text is Zeile 1,
        // Spalte 1.
        const QTextCursor cursor = m_editor->textCursor();
        m_position->setText(
            u"Zeile %1, Spalte %2"_s.arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
    };
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, showPosition);
    // Fills the label once, as the signal comes only when the cursor moves.
    showPosition();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_position);
    bottom->addStretch();
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);
    layout->addLayout(bottom);
    resize(1200, 800);

    // Re-render shortly after the user pauses typing, not on every key.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(400);
    connect(m_refreshTimer, &QTimer::timeout, this, &ReportDesigner::refreshPreview);
    // start() on a running timer begins the 400 ms again: keys at 0 and 300 ms lead to one refresh
    // at 700 ms. Connected after the file was loaded, so loading does not trigger it.
    connect(m_editor, &QPlainTextEdit::textChanged, m_refreshTimer, qOverload<>(&QTimer::start));
    // The widget can ask for pages before any template was laid out successfully; m_prepared is
    // still empty then and nothing is painted.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (!m_prepared)
            return;
        try {
            printReport(*printer, *m_prepared);
        } catch (const ReportError &error) {
            showStatus(error.message(), true);
        }
    });
    // The first preview is made at once, without the timer, and needs the connection to
    // paintRequested above.
    refreshPreview();
}

ReportDesigner::~ReportDesigner() = default;

QString ReportDesigner::statusText() const
{
    return m_status->text();
}

void ReportDesigner::showStatus(const QString &text, bool error)
{
    m_status->setText(text);
    // An empty style sheet takes the red of an earlier error away again.
    m_status->setStyleSheet(error ? u"color: #b00000;"_s : QString());
}

void ReportDesigner::refreshPreview()
{
    // Drops a pending run, since this one already uses the current text.
    m_refreshTimer->stop();
    try {
        const ReportTemplate reportTemplate = TemplateParser::parse(m_editor->toPlainText(), m_filePath);
        // The factory is asked again on every refresh; without one the report is laid out with
        // empty data.
        ReportData data = m_data ? m_data() : ReportData {};
        // Assigned only once parsing and layout have succeeded. If either throws, m_prepared keeps
        // the last good pages, so the preview does not go blank while a line is half typed.
        m_prepared = ReportEngine::prepare(reportTemplate, data);
        // Without warnings the joined text is empty, which also clears an older error message.
        showStatus(m_prepared->warnings.join(u'\n'), false);
        // The printer is prepared for the new report before updatePreview() has the pages painted
        // on it.
        preparePrinter(*m_printer, *m_prepared);
        m_preview->updatePreview();
    } catch (const TemplateError &error) {
        showStatus(error.message(), true);
    } catch (const ReportError &error) {
        showStatus(error.message(), true);
    }
}

bool ReportDesigner::save()
{
    // The folder may not exist yet for a new template. If it cannot be created, opening the file
    // fails and is reported below.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes to a temporary file and replaces the template only in commit(), so a failed
    // save leaves the old one intact.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_editor->toPlainText().toUtf8()) < 0
        || !file.commit()) {
        QMessageBox::warning(this, windowTitle(),
            u"Die Berichtsvorlage ließ sich nicht speichern: %1"_s.arg(file.errorString()));
        return false;
    }
    m_editor->document()->setModified(false);
    return true;
}

bool ReportDesigner::confirmClose()
{
    if (!m_editor->document()->isModified())
        return true;
    const auto answer
        = QMessageBox::question(this, windowTitle(), u"Die Änderungen an der Berichtsvorlage speichern?"_s,
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // A failed save returns false and keeps the dialog open, so the text is not lost.
    if (answer == QMessageBox::Save)
        return save();
    return answer == QMessageBox::Discard;
}

// Replaces QDialog's own handling, which would call reject(), so the question comes only once.
void ReportDesigner::closeEvent(QCloseEvent *event)
{
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

// Reached by the Close button and the Escape key, which do not pass through closeEvent() first.
void ReportDesigner::reject()
{
    if (confirmClose())
        QDialog::reject();
}

} // namespace kalvero::report
