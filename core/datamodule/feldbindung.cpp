/*
 * Ties input widgets to the columns of one dataset, in both directions. Signals of the dataset
 * lead to anzeigen, which fills the widgets; user input leads to schreiben, which puts the dataset
 * into edit mode and sets the field. Two members keep these paths from feeding each other: m_zeigt
 * is true while a widget is being filled, and m_schreibt names the widget whose input is being
 * written. Before a record is saved, updateRecord calls uebernehmen to collect line edits that
 * have not been left yet.
 */
#include "core/datamodule/feldbindung.h"

#include "core/common/messagesink.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

namespace {

// Text is written as it is typed; other values when the field is left.
bool istText(kalvero::db::ColumnType typ)
{
    return typ == kalvero::db::ColumnType::Text || typ == kalvero::db::ColumnType::Memo;
}

} // namespace

Feldbindung::Feldbindung(kalvero::db::Dataset *daten, QObject *parent)
    : QObject(parent)
    , m_daten(daten)
{
    const auto alle = [this] { anzeigen(); };
    connect(m_daten, &kalvero::db::Dataset::currentChanged, this, alle);
    connect(m_daten, &kalvero::db::Dataset::dataReset, this, alle);
    connect(m_daten, &kalvero::db::Dataset::stateChanged, this, alle);
    // A single changed field refreshes only its own widgets. Several widgets may be bound to one
    // column, so the search does not stop at the first hit.
    connect(m_daten, &kalvero::db::Dataset::fieldChanged, this, [this](const QString &name) {
        for (const Bindung &bindung : std::as_const(m_bindungen))
            if (bindung.feld.compare(name, Qt::CaseInsensitive) == 0)
                anzeigen(bindung);
    });
    connect(m_daten, &kalvero::db::Dataset::updateRecord, this, &Feldbindung::uebernehmen);
}

void Feldbindung::hinzufuegen(QWidget *widget, const QString &name, Art art)
{
    m_bindungen.append({ widget, name, art });
    anzeigen(m_bindungen.last());
}

void Feldbindung::binde(QLineEdit *feld, const QString &name)
{
    hinzufuegen(feld, name, Art::Zeile);
    // The handlers keep the index, not a reference: a later append can move the list's entries in
    // memory. The index stays right because bindings are only ever added at the end.
    const int index = int(m_bindungen.size()) - 1;
    // Dates and numbers are taken when the field is left: half-typed they are no value yet.
    connect(feld, &QLineEdit::editingFinished, this, [this, index] {
        schreiben(m_bindungen.at(index));
        anzeigen(m_bindungen.at(index)); // in the field's own notation ("1.2.24" -> "01.02.2024")
    });
    connect(feld, &QLineEdit::textEdited, this, [this, index] {
        const Bindung &bindung = m_bindungen.at(index);
        if (zeileAktiv() && istText(m_daten->field(bindung.feld).type()))
            schreiben(bindung);
    });
}

void Feldbindung::binde(QCheckBox *feld, const QString &name)
{
    hinzufuegen(feld, name, Art::Haken);
    const int index = int(m_bindungen.size()) - 1;
    // clicked comes only from the user; setChecked in anzeigen does not trigger it.
    connect(feld, &QCheckBox::clicked, this, [this, index] { schreiben(m_bindungen.at(index)); });
}

void Feldbindung::binde(QComboBox *feld, const QString &name)
{
    // This has to come first: a combo box that is not editable has no lineEdit to connect to, and
    // setEditText would do nothing.
    feld->setEditable(true);
    hinzufuegen(feld, name, Art::Auswahl);
    const int index = int(m_bindungen.size()) - 1;
    connect(feld, &QComboBox::activated, this, [this, index] { schreiben(m_bindungen.at(index)); });
    connect(
        feld->lineEdit(), &QLineEdit::textEdited, this, [this, index] { schreiben(m_bindungen.at(index)); });
}

void Feldbindung::binde(QTextEdit *feld, const QString &name)
{
    hinzufuegen(feld, name, Art::Text);
    const int index = int(m_bindungen.size()) - 1;
    // Unlike textEdited, textChanged also fires when the program sets the text, hence the check of
    // m_zeigt.
    connect(feld, &QTextEdit::textChanged, this, [this, index] {
        if (!m_zeigt)
            schreiben(m_bindungen.at(index));
    });
}

bool Feldbindung::formatierterText(const QString &name) const
{
    const kalvero::db::Field *feld = m_daten->findField(name);
    return feld && feld->formattedText();
}

bool Feldbindung::zeileAktiv() const
{
    // A row being inserted into an empty dataset counts as a row, otherwise the first record could
    // not be filled in.
    return m_daten->active() && (!m_daten->isEmpty() || m_daten->state() == DatasetState::Insert);
}

QString Feldbindung::angezeigterText(const QString &name) const
{
    // schreiben compares the input with this same text, so display and comparison must keep using
    // one notation.
    auto &feld = m_daten->field(name);
    if (feld.isNull())
        return QString();
    // Numbers as every grid shows them: money with two decimals ("1.234,50"), others without
    // the binary noise of a computed sum; both read back as typed in German notation.
    if (!feld.displayFormat().isEmpty() || feld.type() == kalvero::db::ColumnType::Currency
        || feld.type() == kalvero::db::ColumnType::Double)
        return feld.displayText();
    // A date without a time of day is shown as a date.
    if (feld.type() == kalvero::db::ColumnType::DateTime && feld.asDateTime().time() == QTime(0, 0))
        return feld.asDateTime().date().toString(u"dd.MM.yyyy"_s);
    return feld.asString();
}

void Feldbindung::anzeigen()
{
    for (const Bindung &bindung : std::as_const(m_bindungen))
        anzeigen(bindung);
}

void Feldbindung::anzeigen(const Bindung &bindung)
{
    // The field the user is typing in keeps its text and cursor while its value is written.
    if (!bindung.widget || bindung.widget == m_schreibt)
        return;
    const bool aktiv = zeileAktiv() && m_daten->findField(bindung.feld);
    // Blocked signals and m_zeigt together keep the setters below from being taken for user input.
    // Both are undone on leaving the method.
    const QSignalBlocker sperre(bindung.widget);
    const QScopedValueRollback zeigt(m_zeigt, true);
    switch (bindung.art) {
    case Art::Zeile:
        static_cast<QLineEdit *>(bindung.widget.data())
            ->setText(aktiv ? angezeigterText(bindung.feld) : QString());
        break;
    case Art::Haken:
        static_cast<QCheckBox *>(bindung.widget.data())
            ->setChecked(aktiv && m_daten->field(bindung.feld).asBool());
        break;
    case Art::Auswahl:
        static_cast<QComboBox *>(bindung.widget.data())
            ->setEditText(aktiv ? m_daten->field(bindung.feld).asString() : QString());
        break;
    case Art::Text: {
        auto *text = static_cast<QTextEdit *>(bindung.widget.data());
        const QString inhalt = aktiv ? m_daten->field(bindung.feld).asString() : QString();
        const bool formatiert = formatierterText(bindung.feld);
        // A plain-text column takes no formatting, not even pasted.
        text->setAcceptRichText(formatiert);
        // Plain text stored in a formatted column is shown as it is, with its line breaks, which
        // setHtml would fold into spaces.
        if (formatiert && Qt::mightBeRichText(inhalt))
            text->setHtml(inhalt);
        else
            text->setPlainText(inhalt);
        // schreiben recognises user input by this mark, so it is cleared after each fill.
        text->document()->setModified(false);
        break;
    }
    }
}

QVariant Feldbindung::eingabe(const Bindung &bindung) const
{
    switch (bindung.art) {
    case Art::Zeile:
        return static_cast<QLineEdit *>(bindung.widget.data())->text();
    case Art::Haken:
        return static_cast<QCheckBox *>(bindung.widget.data())->isChecked();
    case Art::Auswahl:
        return static_cast<QComboBox *>(bindung.widget.data())->currentText();
    case Art::Text: {
        const auto *text = static_cast<QTextEdit *>(bindung.widget.data());
        // An emptied field is empty, not an HTML page without text.
        if (text->document()->isEmpty())
            return QString();
        return formatierterText(bindung.feld) ? text->toHtml() : text->toPlainText();
    }
    }
    return {};
}

void Feldbindung::schreiben(const Bindung &bindung)
{
    if (m_zeigt || !bindung.widget || !zeileAktiv() || !m_daten->findField(bindung.feld))
        return;
    auto &feld = m_daten->field(bindung.feld);
    const QVariant neu = eingabe(bindung);
    // Only what the user changed is written.
    switch (bindung.art) {
    case Art::Zeile:
        // Comparing the shown text protects the stored value: 1234.567 shown as "1.234,57" is not
        // rounded just because the user passes through the field.
        if (neu.toString() == angezeigterText(bindung.feld))
            return;
        break;
    case Art::Haken:
        // A NULL looks like an unticked box, so a click is written even when it ends at false.
        if (neu.toBool() == feld.asBool() && !feld.isNull())
            return;
        break;
    case Art::Auswahl:
        if (neu.toString() == feld.asString())
            return;
        break;
    case Art::Text:
        // The text itself cannot be compared, because toHtml gives back different markup from what
        // was stored.
        if (!static_cast<QTextEdit *>(bindung.widget.data())->document()->isModified())
            return;
        break;
    }
    // Editing and setting the field make the dataset send signals while this runs. anzeigen then
    // skips this widget but refreshes the others.
    const QScopedValueRollback schreibt(m_schreibt, bindung.widget.data());
    try {
        if (m_daten->state() == DatasetState::Browse)
            m_daten->edit();
        // An emptied input becomes NULL, not an empty string. Ticks and long texts are set as they
        // are; the rest goes through setAsString, which turns typed text into the column's type
        // and may refuse it.
        if (bindung.art == Art::Haken)
            feld.setValue(neu);
        else if (neu.toString().isEmpty())
            feld.clear();
        else if (bindung.art == Art::Text)
            feld.setValue(neu);
        else
            feld.setAsString(neu.toString());
        return;
    } catch (const kalvero::db::Abort &) {
    } catch (const kalvero::db::ValidationError &fehler) {
        meldungen().warning(fehler.message());
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().warning(fehler.message());
    }
    // A refused value: the field shows the stored one again.
    m_schreibt = nullptr;
    anzeigen(bindung);
}

void Feldbindung::uebernehmen()
{
    // Line edits can still hold a typed date or number when saving starts without the field being
    // left. The other kinds write each change at once. Unchanged fields return early in schreiben.
    for (const Bindung &bindung : std::as_const(m_bindungen))
        if (bindung.art == Art::Zeile)
            schreiben(bindung);
}
