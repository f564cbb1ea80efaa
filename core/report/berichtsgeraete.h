#pragma once

#include "platform/report/reportdesigner.h"
#include "platform/report/reportpainter.h"

#include <QString>
#include <functional>
#include <optional>

// Where the report verbs meet the desktop: printer, preview, designer, the save
// dialog of the PDF export and the PDF viewer. Tests put a recording stand-in here.
class Berichtsgeraete
{
public:
    virtual ~Berichtsgeraete() = default;

    virtual bool druckerVorhanden() const = 0;
    // Prints with the proposed copies; with the dialog the user may change them.
    // Returns the copies printed, or nothing when the user cancelled.
    virtual std::optional<int> drucken(
        const kalvero::report::PreparedReport &bericht, int kopien, bool druckdialog)
        = 0;
    // Modal preview; gedruckt receives the copies when the user prints from it.
    virtual void vorschau(const kalvero::report::PreparedReport &bericht, const QString &titelzusatz,
        const std::function<void(int kopien)> &gedruckt)
        = 0;
    // Modal designer on the template file.
    virtual void entwerfen(const QString &vorlage, const kalvero::report::ReportDesigner::DataFactory &daten)
        = 0;
    // Save dialog of the PDF export; optionen leave it as the user set them.
    virtual std::optional<QString> pdfZielWaehlen(
        const QString &vorschlag, kalvero::report::PdfOptions &optionen)
        = 0;
    virtual void dateiOeffnen(const QString &datei) = 0;
};

// The real desktop: Qt's print and preview dialogs, the report designer, the
// desktop's PDF viewer.
class FensterBerichtsgeraete : public Berichtsgeraete
{
public:
    bool druckerVorhanden() const override;
    std::optional<int> drucken(
        const kalvero::report::PreparedReport &bericht, int kopien, bool druckdialog) override;
    void vorschau(const kalvero::report::PreparedReport &bericht, const QString &titelzusatz,
        const std::function<void(int kopien)> &gedruckt) override;
    void entwerfen(
        const QString &vorlage, const kalvero::report::ReportDesigner::DataFactory &daten) override;
    std::optional<QString> pdfZielWaehlen(
        const QString &vorschlag, kalvero::report::PdfOptions &optionen) override;
    void dateiOeffnen(const QString &datei) override;
};
