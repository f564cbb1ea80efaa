/*
 * Gives typed access to one column of the dataset's current row. A Field stores no value: reading
 * fetches it from the dataset by index and converts it, and the value setters end in
 * Dataset::setFieldValue(), with text for other column types first going through parseText(). The
 * label, the format and the visible flag are the field's own. It keeps a reference to its dataset,
 * which therefore has to outlive it.
 */
#include "field.h"

#include "dataset.h"
#include "displayformat.h"
#include "errors.h"

namespace kalvero::db {

Field::Field(Dataset &dataset, int index, ColumnInfo info, bool calculated)
    : m_dataset(dataset)
    , m_index(index)
    , m_info(std::move(info))
    , m_calculated(calculated)
{ }

QString Field::name() const
{
    return m_info.name;
}

int Field::index() const
{
    return m_index;
}

ColumnType Field::type() const
{
    return m_info.type;
}

int Field::size() const
{
    return m_info.size;
}

bool Field::required() const
{
    return m_info.notNull;
}

bool Field::formattedText() const
{
    return m_info.formattedText;
}

bool Field::calculated() const
{
    return m_calculated;
}

bool Field::readOnly() const
{
    return m_calculated || !m_writable || m_dataset.readOnly();
}

Dataset &Field::dataset() const
{
    return m_dataset;
}

QString Field::displayLabel() const
{
    return m_label.isEmpty() ? m_info.name : m_label;
}

void Field::setDisplayLabel(const QString &label)
{
    m_label = label;
}

QString Field::displayFormat() const
{
    return m_format;
}

void Field::setDisplayFormat(const QString &format)
{
    m_format = format;
}

bool Field::visible() const
{
    return m_visible;
}

void Field::setVisible(bool visible)
{
    m_visible = visible;
}

QVariant Field::value() const
{
    return m_dataset.fieldValue(m_index);
}

QVariant Field::oldValue() const
{
    return m_dataset.fieldOldValue(m_index);
}

bool Field::isNull() const
{
    return value().isNull();
}

QString Field::asString() const
{
    return plainText(value(), m_info.type);
}

qint64 Field::asInt() const
{
    // A stored double is rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3. Null gives
    // 0; isNull() tells the two apart.
    const QVariant v = value();
    return v.typeId() == QMetaType::Double ? qint64(std::llround(v.toDouble())) : v.toLongLong();
}

double Field::asDouble() const
{
    return value().toDouble();
}

bool Field::asBool() const
{
    return value().toBool();
}

QDateTime Field::asDateTime() const
{
    return value().toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

QString Field::displayText() const
{
    return formatDisplay(value(), m_info.type, m_format);
}

void Field::setValue(const QVariant &value)
{
    // Text for a number, date or Bool column has to be parsed; a text or Blob column takes the
    // string as it is.
    if (value.typeId() == QMetaType::QString && !isTextType(m_info.type) && m_info.type != ColumnType::Blob) {
        setAsString(value.toString());
        return;
    }
    m_dataset.setFieldValue(*this, value);
}

void Field::setAsString(const QString &text)
{
    const std::optional<QVariant> parsed = parseText(text, m_info.type);
    // The throw comes before the dataset is touched. Both arguments go into one arg() call, so a
    // "%2" typed by the user is not replaced.
    if (!parsed)
        throw ValidationError(
            QStringLiteral("\"%1\" ist kein gültiger Wert für das Feld \"%2\".").arg(text, displayLabel()));
    m_dataset.setFieldValue(*this, *parsed);
}

void Field::clear()
{
    m_dataset.setFieldValue(*this, QVariant());
}

} // namespace kalvero::db
