#pragma once

#include "platform/report/reportpainter.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace kalvero::report {

// Asks where a PDF goes and with which of the four PDF switches.
class PdfExportDialog : public QDialog
{
    Q_OBJECT

public:
    PdfExportDialog(const QString &proposedFile, const PdfOptions &options, QWidget *parent = nullptr);

    QString fileName() const;
    PdfOptions options() const;

    // The chosen file, or nothing when cancelled; options take the switches as the
    // dialog left them (unchanged when cancelled).
    static std::optional<QString> ask(const QString &proposedFile, PdfOptions &options, QWidget *parent);

private:
    void browse();

    PdfOptions m_options;
    QLineEdit *m_file;
    QCheckBox *m_embeddedFonts;
    QCheckBox *m_printOptimized;
    QCheckBox *m_background;
    QCheckBox *m_compressed;
};

} // namespace kalvero::report
