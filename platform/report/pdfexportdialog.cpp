/*
 * Shows a modal form for the target file and the PDF switches. ask() is the short way through it:
 * it fills the widgets from the caller's options, waits for the user, and reads the widgets back
 * only after OK. The file field is shared by typing, browse() and the check behind the OK button.
 */
#include "platform/report/pdfexportdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kalvero::report {

PdfExportDialog::PdfExportDialog(const QString &proposedFile, const PdfOptions &options, QWidget *parent)
    : QDialog(parent)
    , m_options(options)
    , m_file(new QLineEdit(proposedFile, this))
    , m_embeddedFonts(new QCheckBox(u"Schriften einbetten"_s, this))
    , m_printOptimized(new QCheckBox(u"Für den Druck optimiert"_s, this))
    , m_background(new QCheckBox(u"Hintergrund mit exportieren"_s, this))
    , m_compressed(new QCheckBox(u"Komprimiert"_s, this))
{
    setWindowTitle(u"Export als PDF"_s);
    m_embeddedFonts->setChecked(options.embeddedFonts);
    m_printOptimized->setChecked(options.printOptimized);
    m_background->setChecked(options.background);
    m_compressed->setChecked(options.compressed);

    auto *browseButton = new QPushButton(u"Durchsuchen …"_s, this);
    // browse() only fills the file field; the export is still confirmed with OK.
    connect(browseButton, &QPushButton::clicked, this, &PdfExportDialog::browse);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browseButton);

    auto *form = new QFormLayout;
    form->addRow(u"Datei:"_s, fileRow);
    form->addRow(m_embeddedFonts);
    form->addRow(m_printOptimized);
    form->addRow(m_background);
    form->addRow(m_compressed);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The dialog stays open while the field holds nothing but spaces, so an accepted dialog has a
    // file name that is not empty.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_file->text().trimmed().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The height comes from the size hint, so this has to follow the filling of the layout.
    resize(520, sizeHint().height());
}

QString PdfExportDialog::fileName() const
{
    return m_file->text().trimmed();
}

PdfOptions PdfExportDialog::options() const
{
    // Starting from the options passed in keeps whatever PdfOptions holds besides these switches.
    PdfOptions result = m_options;
    result.embeddedFonts = m_embeddedFonts->isChecked();
    result.printOptimized = m_printOptimized->isChecked();
    result.background = m_background->isChecked();
    result.compressed = m_compressed->isChecked();
    return result;
}

std::optional<QString> PdfExportDialog::ask(const QString &proposedFile, PdfOptions &options, QWidget *parent)
{
    PdfExportDialog dialog(proposedFile, options, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Reached only after OK, so cancelling leaves the caller's options untouched.
    options = dialog.options();
    return dialog.fileName();
}

void PdfExportDialog::browse()
{
    const QString file
        = QFileDialog::getSaveFileName(this, windowTitle(), fileName(), u"PDF-Dateien (*.pdf)"_s);
    // A cancelled file dialog returns an empty string; the name already entered then stays.
    if (!file.isEmpty())
        m_file->setText(file);
}

} // namespace kalvero::report
