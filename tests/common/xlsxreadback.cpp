/*
 * Checks a workbook from outside the process: a Python script passed with -c loads it with
 * openpyxl and prints its first sheet as JSON, which is parsed into a QJsonObject. A trial import
 * runs first, so that a lacking package is told apart from an unreadable workbook.
 */
#include "xlsxreadback.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace kalvero::test {

namespace {

// bool is tested before the numbers because Python's bool is a subclass of int: True would
// otherwise come out as a number. sys.argv[1] is the workbook path, since with -c argv[0] is "-c"
// itself. Times of day without a date fall through to text.
const char *const openpyxlDump = R"PY(
import json, sys, datetime
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
def cell(value):
    if value is None:
        return {"t": "empty", "v": None}
    if isinstance(value, bool):
        return {"t": "bool", "v": value}
    if isinstance(value, (int, float)):
        return {"t": "number", "v": value}
    if isinstance(value, (datetime.datetime, datetime.date)):
        return {"t": "datetime", "v": value.isoformat()}
    return {"t": "text", "v": str(value)}
rows = [[cell(c) for c in row] for row in sheet.iter_rows(values_only=True)]
widths = {k: d.width for k, d in sheet.column_dimensions.items() if d.width}
json.dump({"sheets": book.sheetnames, "widths": widths, "rows": rows}, sys.stdout)
)PY";

// The system's interpreter, into which python3-openpyxl installs; a python3 found
// earlier on PATH (pyenv, venv) would not see the package.
QString systemPython()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}

bool openpyxlInstalled()
{
    QProcess probe;
    probe.start(systemPython(), { QStringLiteral("-c"), QStringLiteral("import openpyxl") });
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0;
}

} // namespace

QJsonObject readXlsxWithOpenpyxl(const QString &path)
{
    // qFail() and qSkip() record the outcome but, unlike the macros, do not return from the test
    // function, so the caller gets an empty object and runs on.
    if (!openpyxlInstalled()) {
        if (qEnvironmentVariableIsSet("CI"))
            QTest::qFail(
                "python3-openpyxl is missing (scripts/install-deps installs it)", __FILE__, __LINE__);
        else
            QTest::qSkip(
                "python3-openpyxl is not installed: run scripts/install-deps to read the workbook back",
                __FILE__, __LINE__);
        return {};
    }
    QProcess python;
    python.start(systemPython(), { QStringLiteral("-c"), QString::fromUtf8(openpyxlDump), path });
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("openpyxl cannot read the workbook: ")
                         + QString::fromUtf8(python.readAllStandardError())),
            __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace kalvero::test
