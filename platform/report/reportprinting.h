#pragma once

#include "platform/report/preparedreport.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kalvero::report {

// Shows the report in Qt's print preview (modal). The caption is the preview's
// own followed by captionSuffix. When the user prints from the preview,
// printed receives the number of copies chosen.
void showReportPreview(const PreparedReport &report, const QString &captionSuffix, QWidget *parent,
    const std::function<void(int copies)> &printed);

// Prints on the default printer, proposing the number of copies; with showDialog
// the print dialog lets the user choose printer and copies first. Returns the
// copies printed, or nothing when the dialog was cancelled.
std::optional<int> printReportWithDialog(
    const PreparedReport &report, int copies, bool showDialog, QWidget *parent);

} // namespace kalvero::report
