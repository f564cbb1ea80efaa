/*
 * Carries out the desktop side of the report verbs by passing each call to Qt or to the report
 * dialogs. Dialogs get the currently active window as parent, so they open above the window that
 * asked for the report; it is null when no window of the program is active.
 */
#include "core/report/berichtsgeraete.h"

#include "platform/report/pdfexportdialog.h"
#include "platform/report/reportprinting.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPrinterInfo>
#include <QUrl>

bool FensterBerichtsgeraete::druckerVorhanden() const
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

std::optional<int> FensterBerichtsgeraete::drucken(
    const kalvero::report::PreparedReport &bericht, int kopien, bool druckdialog)
{
    return kalvero::report::printReportWithDialog(bericht, kopien, druckdialog, QApplication::activeWindow());
}

void FensterBerichtsgeraete::vorschau(const kalvero::report::PreparedReport &bericht,
    const QString &titelzusatz, const std::function<void(int kopien)> &gedruckt)
{
    kalvero::report::showReportPreview(bericht, titelzusatz, QApplication::activeWindow(), gedruckt);
}

// exec() blocks until the designer is closed, so the local object and the references passed to it
// stay valid throughout.
void FensterBerichtsgeraete::entwerfen(
    const QString &vorlage, const kalvero::report::ReportDesigner::DataFactory &daten)
{
    kalvero::report::ReportDesigner designer(vorlage, daten, QApplication::activeWindow());
    designer.exec();
}

std::optional<QString> FensterBerichtsgeraete::pdfZielWaehlen(
    const QString &vorschlag, kalvero::report::PdfOptions &optionen)
{
    return kalvero::report::PdfExportDialog::ask(vorschlag, optionen, QApplication::activeWindow());
}

void FensterBerichtsgeraete::dateiOeffnen(const QString &datei)
{
    // fromLocalFile() encodes the path, so a '#' or '%' in a report name is not read as part of
    // URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(datei));
}
