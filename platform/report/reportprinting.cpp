/*
 * Connects a prepared report to Qt's print and preview dialogs. Both entry points give a
 * high-resolution printer the report's paper through preparePrinter and leave the drawing to
 * printReport: the preview for each paint request, the direct print once, after the optional
 * dialog. They differ on failure: the preview shows a ReportError in a message box, the direct
 * print lets it reach the caller.
 */
#include "platform/report/reportprinting.h"

#include "platform/report/reporterror.h"
#include "platform/report/reportpainter.h"

#include <QMessageBox>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace kalvero::report {

void showReportPreview(const PreparedReport &report, const QString &captionSuffix, QWidget *parent,
    const std::function<void(int copies)> &printed)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, report);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(dialog.windowTitle() + captionSuffix);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        // The preview draws its pages into pictures; anything else is a real print
        // started with the preview's print button.
        const bool realPrint = target->paintEngine()->type() != QPaintEngine::Picture;
        // Qt does not support exceptions leaving a slot, so the error ends here; the return also
        // keeps a failed print from being reported through printed.
        try {
            printReport(*target, report);
        } catch (const ReportError &error) {
            QMessageBox::warning(&dialog, dialog.windowTitle(), error.message());
            return;
        }
        if (realPrint && printed)
            printed(target->copyCount());
    });
    // The lambda holds report and printed by reference, which works because exec() blocks until
    // the preview is closed.
    dialog.exec();
}

std::optional<int> printReportWithDialog(
    const PreparedReport &report, int copies, bool showDialog, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, report);
    // Set before the dialog opens so that it proposes this number; the count is read back from the
    // printer at the end because the user may have changed it.
    printer.setCopyCount(copies);
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
    }
    printReport(printer, report);
    return printer.copyCount();
}

} // namespace kalvero::report
