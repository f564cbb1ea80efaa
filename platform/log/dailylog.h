#pragma once

#include <QDate>
#include <QString>

namespace kalvero {

// The daily log: one text file a day in a folder, named year_month_day.txt
// (2024_03_05.txt), one line per entry: date and time in the German form
// "dd.MM.yyyy hh:mm:ss", a blank, the text. Several programs may append to the
// same file at once; each entry is written in a single append.
class DailyLog
{
public:
    explicit DailyLog(QString folder);

    // Appends one entry, stamped with Clock::now(). The folder is created when
    // missing. Never throws: a log that cannot be written loses the entry.
    void write(const QString &text) noexcept;

    // Full path of the day's file.
    QString fileNameFor(const QDate &date) const;

private:
    QString m_folder; // with trailing '/'
};

// DailyLog(folder).write(text).
void writeLogEntry(const QString &folder, const QString &text) noexcept;

} // namespace kalvero
