/*
 * Builds the desktop callbacks of a grid export: whether it is permitted, which file it writes and
 * how the result is opened.
 */
#include "core/mainwindow/excelexportwege.h"

#include "core/common/programmwerte.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/hauptaktionen.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

Excelexportwege programmExportwege(QWidget *fenster)
{
    Excelexportwege wege;
    wege.erlaubt = [] {
        // The command is looked up at each call, so a right changed later counts; without a main
        // window or command the answer is no.
        const QAction *recht
            = Form1 ? Form1->ActionManager1().aktion(QStringLiteral("actexcelexport")) : nullptr;
        return recht && recht->isEnabled();
    };
    wege.dateiWaehlen = [fenster](const QString &vorschlag) {
        QString datei = QFileDialog::getSaveFileName(fenster, QString(),
            QDir(pw().programmpfad).filePath(vorschlag), QStringLiteral("Excel-Arbeitsmappe (*.xlsx)"));
        // A typed Liste becomes Liste.xlsx; a cancelled dialog stays empty.
        if (!datei.isEmpty() && QFileInfo(datei).suffix().isEmpty())
            datei += QStringLiteral(".xlsx");
        return datei;
    };
    wege.oeffnen = [](const QString &datei) { QDesktopServices::openUrl(QUrl::fromLocalFile(datei)); };
    return wege;
}
