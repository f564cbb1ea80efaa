#pragma once

#include <QFont>
#include <QStringList>
#include <functional>
#include <optional>

class Feldbindung;
class QFontComboBox;
class QWidget;

namespace kalvero::db {
class Dataset;
}

// What the letter windows share: the page of text blocks laid out as on paper (edit fields
// named "edt" + column), bound to their dataset, and the font chooser for all of them.

// Binds the named blocks of the page, each opening the full editor on a double click; the rest
// of the page stays as the .ui shows it.
void briefseiteBinden(Feldbindung &bindung, QWidget &fenster, const QStringList &felder);

// "Auswahl Schrift (für alle Felder)": the chosen family goes into every named block of the
// current row, keeping each block's own formatting; nachher runs after (the letter posts).
void schriftFuerAlleVerbinden(QFontComboBox &auswahl, kalvero::db::Dataset &daten, const QStringList &felder,
    const std::function<void()> &nachher = {});

// Asks for a font (the font dialog); tests replace it. Nothing when cancelled.
using Schriftwahl = std::function<std::optional<QFont>(const QFont &vorschlag, QWidget *eltern)>;
Schriftwahl schriftdialog();
