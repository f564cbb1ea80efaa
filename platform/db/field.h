#pragma once

#include "tableinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

namespace kalvero::db {

class Dataset;

// One column of a dataset (or a calculated value), addressed by name. Its value is
// the one of the dataset's current row; setting it needs the dataset in edit or insert
// (calculated fields may be set at any time, usually in on-calc-fields).
class Field
{
public:
    Field(Dataset &dataset, int index, ColumnInfo info, bool calculated);
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    QString name() const;
    int index() const;
    ColumnType type() const;
    int size() const; // maximum text length from the catalogue; 0 = unlimited
    bool required() const; // NOT NULL in the catalogue
    bool formattedText() const; // holds rich text (HTML) rather than plain text
    bool calculated() const;
    bool readOnly() const; // calculated, or not a column of the table the dataset writes
    Dataset &dataset() const;

    QString displayLabel() const; // the name unless set
    void setDisplayLabel(const QString &label);
    // A number or date format in the notation of the original program ("#,##0.00 %",
    // "dd.mm.yyyy"); see displayText().
    QString displayFormat() const;
    void setDisplayFormat(const QString &format);
    bool visible() const;
    void setVisible(bool visible);

    QVariant value() const; // in the Qt type of fromDb() for the field's type
    QVariant oldValue() const; // the value when the edit began (the current value in browse)
    bool isNull() const;
    // German text as the original showed it: "1234" or "1234,5" for numbers, "dd.MM.yyyy"
    // or "dd.MM.yyyy HH:mm:ss" for dates, "True"/"False" for Yes/No; empty for null.
    QString asString() const;
    qint64 asInt() const;
    double asDouble() const;
    bool asBool() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    // The value formatted with the display format (German number and date notation).
    QString displayText() const;

    // Converted to the field's type; throws DbError when the dataset is not editable,
    // ValidationError when a text cannot be read as the field's type (setAsString).
    void setValue(const QVariant &value);
    void setAsString(const QString &text); // German or ISO notation for numbers and dates
    void clear(); // null

    // Run when the value is set in edit or insert: on-validate sees the new value and may
    // throw to refuse it (the old value comes back); on-change follows.
    std::function<void(Field &)> onChange;
    std::function<void(Field &)> onValidate;

private:
    Dataset &m_dataset;
    int m_index;
    ColumnInfo m_info;
    bool m_calculated;
    QString m_label;
    QString m_format;
    bool m_visible = true;
    bool m_inChange = false;

    friend class Dataset;
    bool m_writable = true;
};

} // namespace kalvero::db
