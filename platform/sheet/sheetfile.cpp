#include "platform/sheet/sheetfile.h"

#include "platform/zip/ziparchive.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <cmath>

namespace kalvero {

QString sheetNumberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString sheetDateText(double excelSerial, bool date1904)
{
    // Day 0 is 31.12.1899 in Excel's count, which takes 1900 for a leap year: from day 61 on the
    // count is one ahead, so the base becomes 30.12.1899.
    const QDate basis = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, excelSerial < 61 ? 31 : 30);
    const double tage = std::floor(excelSerial);
    const QDate datum = basis.addDays(qint64(tage));
    const qint64 sekunden = std::llround((excelSerial - tage) * 86400.0);
    if (sekunden == 0 || sekunden >= 86400)
        return datum.toString(QStringLiteral("dd.MM.yyyy"));
    return datum.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
        + QTime(0, 0).addSecs(int(sekunden)).toString(QStringLiteral("hh:mm:ss"));
}

SheetRows collectSheetRows(const std::function<void(const SheetRowSink &)> &read)
{
    SheetRows rows;
    read([&](QStringList &&row) { rows.append(std::move(row)); });
    return rows;
}

SheetRows readSheetFile(const QString &path, const SheetLimits &limits)
{
    return collectSheetRows([&](const SheetRowSink &sink) { readSheetFileRows(path, sink, limits); });
}

void readSheetFileRows(const QString &path, const SheetRowSink &sink, const SheetLimits &limits)
{
    QFile datei(path);
    if (!datei.open(QIODevice::ReadOnly))
        throw SheetError(
            QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(path, datei.errorString()));
    const QByteArray anfang = datei.read(8);
    datei.close();
    if (anfang.startsWith("PK\x03\x04"))
        return readXlsxRows(path, sink, limits);
    if (anfang.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || anfang.startsWith("\x09\x00")
        || anfang.startsWith("\x09\x02") || anfang.startsWith("\x09\x04"))
        return readXlsRows(path, sink, limits);
    readCsvRows(path, sink, nullptr, limits);
}

} // namespace kalvero
