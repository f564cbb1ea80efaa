#include "platform/log/dailylog.h"

#include "platform/app/clock.h"

#include <QDir>
#include <QFile>

namespace kalvero {

DailyLog::DailyLog(QString folder)
    : m_folder(std::move(folder))
{
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

QString DailyLog::fileNameFor(const QDate &date) const
{
    return m_folder + date.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".txt");
}

void DailyLog::write(const QString &text) noexcept
{
    try {
        const QDateTime now = Clock::now();
        // One entry is one line: a line break in the text (an error text from a
        // web server, say) must not start a line that reads like an entry of its own.
        QString flat = text;
        flat.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        const QByteArray line
            = (now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + u' ' + flat + u'\n').toUtf8();
        QDir().mkpath(m_folder);
        QFile file(fileNameFor(now.date()));
        // Unbuffered append: the line goes out in one write, so entries of
        // programs writing at the same moment do not interleave.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            file.write(line);
    } catch (...) {
        // The log is the last resort for reporting; a failure there has nowhere to go.
    }
}

void writeLogEntry(const QString &folder, const QString &text) noexcept
{
    DailyLog(folder).write(text);
}

} // namespace kalvero
