#include "platform/scan/sanescanner.h"

#include <QMutex>
#include <QMutexLocker>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace kalvero::scan {

namespace {

// The most one page may take in memory (an A4 page in colour at 600 dpi is about 100 MB).
constexpr qsizetype seitenBytesHoechstens = qsizetype(1) << 30;

QMutex &saneLock()
{
    static QMutex lock;
    return lock;
}

// SANE is started once per process, on first use (and under the lock).
void ensureSane()
{
    static bool started = false;
    if (started)
        return;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Die Scannerschnittstelle (SANE) konnte nicht gestartet werden."));
    started = true;
}

QString statusText(SANE_Status status)
{
    return QString::fromUtf8(sane_strstatus(status));
}

// An open device, closed when it goes out of scope.
class OpenDevice
{
public:
    explicit OpenDevice(const QString &name)
    {
        const SANE_Status status = sane_open(name.toUtf8().constData(), &m_handle);
        if (status != SANE_STATUS_GOOD)
            throw ScanError(QStringLiteral("Der Scanner „%1“ konnte nicht geöffnet werden: %2").arg(name, statusText(status)));
    }
    ~OpenDevice()
    {
        sane_cancel(m_handle);
        sane_close(m_handle);
    }
    OpenDevice(const OpenDevice &) = delete;
    OpenDevice &operator=(const OpenDevice &) = delete;
    SANE_Handle handle() const
    {
        return m_handle;
    }

    SANE_Int optionCount() const
    {
        SANE_Int count = 0;
        if (sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return 0;
        return count;
    }

    // A single value of a boolean, integer, fixed or string option.
    static bool scalar(const SANE_Option_Descriptor &d)
    {
        if (d.type == SANE_TYPE_STRING)
            return true;
        return (d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED)
            && d.size == SANE_Int(sizeof(SANE_Word));
    }

    QVariant get(SANE_Int index, const SANE_Option_Descriptor &d) const
    {
        std::vector<char> buffer(std::max<size_t>(size_t(d.size), sizeof(SANE_Word)) + 1, '\0');
        if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
            return {};
        SANE_Word word = 0;
        std::memcpy(&word, buffer.data(), sizeof word);
        switch (d.type) {
        case SANE_TYPE_BOOL:
            return word != 0;
        case SANE_TYPE_INT:
            return int(word);
        case SANE_TYPE_FIXED:
            return SANE_UNFIX(word);
        default:
            return QString::fromUtf8(buffer.data());
        }
    }

    void set(SANE_Int index, const SANE_Option_Descriptor &d, const QVariant &value) const
    {
        SANE_Word word = 0;
        QByteArray text;
        void *data = &word;
        switch (d.type) {
        case SANE_TYPE_BOOL:
            word = value.toBool() ? SANE_TRUE : SANE_FALSE;
            break;
        case SANE_TYPE_INT:
            word = SANE_Word(qRound(value.toDouble()));
            break;
        case SANE_TYPE_FIXED:
            word = SANE_FIX(value.toDouble());
            break;
        default:
            text = value.toString().toUtf8();
            if (text.size() >= d.size)
                return;
            text.resize(d.size, '\0');
            data = text.data();
            break;
        }
        SANE_Int info = 0;
        sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, data, &info);
    }

    // The index of an active, settable single-valued option of that name; 0 when there is none.
    SANE_Int find(const QString &name) const
    {
        const QByteArray wanted = name.toUtf8();
        for (SANE_Int i = 1, anzahl = optionCount(); i < anzahl; ++i) {
            const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_handle, i);
            if (d && d->name && wanted == d->name && SANE_OPTION_IS_ACTIVE(d->cap) && scalar(*d))
                return i;
        }
        return 0;
    }

private:
    SANE_Handle m_handle = nullptr;
};

ScanOption describe(const OpenDevice &device, SANE_Int index, const SANE_Option_Descriptor &d, const QString &group)
{
    ScanOption option;
    option.name = QString::fromUtf8(d.name);
    option.title = QString::fromUtf8(d.title ? d.title : d.name);
    option.description = QString::fromUtf8(d.desc ? d.desc : "");
    option.group = group;
    option.settable = SANE_OPTION_IS_SETTABLE(d.cap);
    option.value = device.get(index, d);
    switch (d.type) {
    case SANE_TYPE_BOOL:
        option.kind = ScanOption::Kind::Flag;
        break;
    case SANE_TYPE_INT:
        option.kind = ScanOption::Kind::Integer;
        break;
    case SANE_TYPE_FIXED:
        option.kind = ScanOption::Kind::Decimal;
        break;
    default:
        option.kind = ScanOption::Kind::Text;
    }
    static const char *const units[] = { "", "px", "bit", "mm", "dpi", "%", "µs" };
    if (d.unit >= 0 && size_t(d.unit) < std::size(units))
        option.unit = QString::fromUtf8(units[d.unit]);
    const auto number = [&](SANE_Word w) { return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        option.minimum = number(d.constraint.range->min);
        option.maximum = number(d.constraint.range->max);
        option.step = number(d.constraint.range->quant);
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        for (SANE_Int i = 1; i <= d.constraint.word_list[0]; ++i) {
            const double value = number(d.constraint.word_list[i]);
            option.choices << (d.type == SANE_TYPE_FIXED ? QVariant(value) : QVariant(int(value)));
        }
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
        for (const SANE_String_Const *s = d.constraint.string_list; *s; ++s)
            option.choices << QString::fromUtf8(*s);
    }
    return option;
}

// An image of the page, or a German message when there is no memory for one that large.
QImage neuesBild(int width, int lines, QImage::Format format)
{
    QImage image(width, lines, format);
    if (image.isNull())
        throw ScanError(QStringLiteral("Das gescannte Bild ist zu groß für den verfügbaren Speicher."));
    return image;
}

// One frame's samples as 8-bit values: grey or one colour channel (three-pass scanners) or
// interleaved RGB.
std::vector<uchar> samples8(const QByteArray &bytes, const SANE_Parameters &p, int lines, int channels)
{
    const int width = p.pixels_per_line * channels;
    std::vector<uchar> out(size_t(width) * size_t(lines));
    for (int y = 0; y < lines; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(bytes.constData()) + qsizetype(y) * p.bytes_per_line;
        for (int x = 0; x < width; ++x) {
            uchar value = 0;
            if (p.depth == 1) // SANE's line art: a set bit is black
                value = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
            else if (p.depth == 16)
                value = uchar(reinterpret_cast<const quint16 *>(row)[x] >> 8);
            else
                value = row[x];
            out[size_t(y) * size_t(width) + size_t(x)] = value;
        }
    }
    return out;
}

} // namespace

QString ScanDevice::displayName() const
{
    return QStringLiteral("%1 %2 (%3)").arg(vendor, model, name).simplified();
}

QList<ScanDevice> devices()
{
    QMutexLocker lock(&saneLock());
    ensureSane();
    const SANE_Device **list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_TRUE);
    if (status != SANE_STATUS_GOOD)
        throw ScanError(QStringLiteral("Die Scanner konnten nicht ermittelt werden: %1").arg(statusText(status)));
    QList<ScanDevice> found;
    for (const SANE_Device **d = list; d && *d; ++d)
        found.append({ QString::fromUtf8((*d)->name), QString::fromUtf8((*d)->vendor), QString::fromUtf8((*d)->model) });
    return found;
}

QList<ScanOption> options(const QString &name)
{
    QMutexLocker lock(&saneLock());
    ensureSane();
    const OpenDevice device(name);
    QList<ScanOption> result;
    QString group;
    for (SANE_Int i = 1, anzahl = device.optionCount(); i < anzahl; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(device.handle(), i);
        if (!d)
            continue;
        if (d->type == SANE_TYPE_GROUP) {
            group = QString::fromUtf8(d->title ? d->title : "");
            continue;
        }
        if (d->name && *d->name && SANE_OPTION_IS_ACTIVE(d->cap) && OpenDevice::scalar(*d))
            result.append(describe(device, i, *d, group));
    }
    return result;
}

QImage scanPage(const QString &name, const QVariantMap &settings, const std::atomic_bool *cancel)
{
    QMutexLocker lock(&saneLock());
    ensureSane();
    const OpenDevice device(name);
    // Later options may depend on earlier ones (the mode enables the depth): set in two rounds.
    for (int round = 0; round < 2; ++round) {
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            if (const SANE_Int index = device.find(it.key()))
                device.set(index, *sane_get_option_descriptor(device.handle(), index), it.value());
        }
    }
    double dpi = 0;
    if (const SANE_Int index = device.find(QString::fromLatin1(SANE_NAME_SCAN_RESOLUTION)))
        dpi = device.get(index, *sane_get_option_descriptor(device.handle(), index)).toDouble();

    QImage image;
    std::vector<uchar> red, green, blue;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        SANE_Status status = sane_start(device.handle());
        if (status != SANE_STATUS_GOOD)
            throw ScanError(QStringLiteral("Der Scan konnte nicht gestartet werden: %1").arg(statusText(status)));
        SANE_Parameters p {};
        if (sane_get_parameters(device.handle(), &p) != SANE_STATUS_GOOD || p.bytes_per_line <= 0
            || p.pixels_per_line <= 0)
            throw ScanError(QStringLiteral("Der Scanner meldet kein gültiges Bildformat."));
        QByteArray bytes;
        for (;;) {
            if (cancel && cancel->load())
                throw ScanError(QStringLiteral("Der Scan wurde abgebrochen."));
            SANE_Int length = 0;
            status = sane_read(device.handle(), reinterpret_cast<SANE_Byte *>(buffer.data()), SANE_Int(buffer.size()),
                &length);
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD)
                throw ScanError(QStringLiteral("Der Scan ist fehlgeschlagen: %1").arg(statusText(status)));
            // A backend that sends without end must not take all memory.
            if (bytes.size() + length > seitenBytesHoechstens)
                throw ScanError(QStringLiteral("Die gescannte Seite ist größer als %1 MB; bitte eine kleinere "
                                               "Auflösung wählen.")
                                    .arg(seitenBytesHoechstens >> 20));
            bytes.append(buffer.data(), length);
        }
        // A line must hold every sample the parameters name, or the conversion reads past it.
        const qint64 kanaele = p.format == SANE_FRAME_RGB ? 3 : 1;
        if (qint64(p.bytes_per_line) * 8 < qint64(p.pixels_per_line) * kanaele * p.depth)
            throw ScanError(QStringLiteral("Der Scanner meldet ungültige Bildmaße."));
        const int lines = int(bytes.size() / p.bytes_per_line);
        if (lines <= 0)
            throw ScanError(QStringLiteral("Der Scanner hat kein Bild geliefert."));
        const int width = p.pixels_per_line;
        if (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) {
            const bool rgb = p.format == SANE_FRAME_RGB;
            const std::vector<uchar> data = samples8(bytes, p, lines, rgb ? 3 : 1);
            image = neuesBild(width, lines, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
            const int rowBytes = width * (rgb ? 3 : 1);
            for (int y = 0; y < lines; ++y)
                std::memcpy(image.scanLine(y), data.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes));
        } else {
            std::vector<uchar> &channel
                = p.format == SANE_FRAME_RED ? red : (p.format == SANE_FRAME_GREEN ? green : blue);
            channel = samples8(bytes, p, lines, 1);
            if (p.last_frame && red.size() == green.size() && green.size() == blue.size() && !red.empty()) {
                image = neuesBild(width, lines, QImage::Format_RGB888);
                for (int y = 0; y < lines; ++y) {
                    uchar *row = image.scanLine(y);
                    for (int x = 0; x < width; ++x) {
                        const size_t at = size_t(y) * size_t(width) + size_t(x);
                        row[3 * x] = red[at];
                        row[3 * x + 1] = green[at];
                        row[3 * x + 2] = blue[at];
                    }
                }
            }
        }
        if (p.last_frame)
            break;
    }
    if (image.isNull())
        throw ScanError(QStringLiteral("Der Scanner hat kein vollständiges Farbbild geliefert."));
    if (dpi > 0) {
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
    return image;
}

} // namespace kalvero::scan
