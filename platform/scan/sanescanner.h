#pragma once

#include "platform/app/error.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <atomic>

namespace kalvero::scan {

// Scanners through SANE. Every function may be called from any thread: the calls into SANE
// are serialised, because backends are not required to be thread-safe. Failures throw
// ScanError with a German message.
class ScanError : public Error
{
public:
    using Error::Error;
};

struct ScanDevice
{
    QString name; // SANE's device name, e.g. "test:0"
    QString vendor;
    QString model;
    // The product name shown in the source list: "Vendor Model (name)".
    QString displayName() const;
};

struct ScanOption
{
    enum class Kind { Flag, Integer, Decimal, Text };
    QString name; // SANE's option name ("resolution", "mode")
    QString title;
    QString description;
    QString group; // title of the option group it belongs to
    Kind kind = Kind::Text;
    QVariant value; // bool, int, double or QString
    QVariantList choices; // a fixed list of values, empty when free or a range
    double minimum = 0;
    double maximum = 0;
    double step = 0; // 0: any value between minimum and maximum (or no range when both are 0)
    QString unit; // "dpi", "mm", "%", ...
    bool settable = true;
};

// The devices SANE finds (local ones only, network backends included as configured).
QList<ScanDevice> devices();
// The options of a device with their current values; inactive options and buttons are left out.
QList<ScanOption> options(const QString &device);
// Scans one page with the given option values (name -> value; a value the device does not take
// is skipped) and returns it as an 8-bit grey or RGB picture. `cancel` stops the read loop early
// (ScanError "Der Scan wurde abgebrochen."). The resolution becomes the picture's dots per metre.
QImage scanPage(const QString &device, const QVariantMap &settings, const std::atomic_bool *cancel = nullptr);

} // namespace kalvero::scan
