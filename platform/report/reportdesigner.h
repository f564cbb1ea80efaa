#pragma once

#include "platform/report/reportengine.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QTimer;

namespace kalvero::report {

// The report designer: the template's text on the left, a live preview with the
// report's current data on the right. A syntax error shows its line below the
// text; the preview keeps the last good state until the error is mended.
class ReportDesigner : public QDialog
{
    Q_OBJECT

public:
    using DataFactory = std::function<ReportData()>;

    // A missing file starts from an empty report; saving creates it.
    ReportDesigner(QString filePath, DataFactory data, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    QPlainTextEdit *editor() const
    {
        return m_editor;
    }
    QString statusText() const;
    const PreparedReport *preparedReport() const
    {
        return m_prepared ? &*m_prepared : nullptr;
    }

    bool save();
    void refreshPreview();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool confirmClose();
    void showStatus(const QString &text, bool error);

    QString m_filePath;
    DataFactory m_data;
    std::unique_ptr<QPrinter> m_printer;
    std::optional<PreparedReport> m_prepared;
    QPlainTextEdit *m_editor;
    QPrintPreviewWidget *m_preview;
    QLabel *m_status;
    QLabel *m_position;
    QTimer *m_refreshTimer;
};

// The text a new template starts with.
QString emptyTemplateText(const QString &title);

} // namespace kalvero::report
