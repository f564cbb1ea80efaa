/*
 * Connects the widgets of a letter page with the dataset behind it, for any window that names its
 * block editors after the fields. It also supplies the font dialog as a replaceable function.
 */
#include "correspondence/briefe/briefseite.h"

#include "core/datamodule/feldbindung.h"
#include "core/organisation/datensatzleiste.h"
#include "correspondence/briefe/briefregeln.h"
#include "correspondence/briefe/volltexteditor.h"
#include "platform/db/dataset.h"

#include <QFontComboBox>
#include <QFontDialog>
#include <QTextEdit>

using namespace Qt::StringLiterals;

// The field Betreff is bound to the editor edtBetreff; a field without such an editor is left out.
void briefseiteBinden(Feldbindung &bindung, QWidget &fenster, const QStringList &felder)
{
    QList<QTextEdit *> bloecke;
    for (const QString &feld : felder)
        if (auto *text = fenster.findChild<QTextEdit *>(u"edt"_s + feld)) {
            bindung.binde(text, feld);
            bloecke.append(text);
        }
    volltexteditorAnbinden(bloecke);
}

void schriftFuerAlleVerbinden(QFontComboBox &auswahl, kalvero::db::Dataset &daten, const QStringList &felder,
    const std::function<void()> &nachher)
{
    // activated fires only when the user picks an entry, not when code sets the font. The lambda
    // holds daten by reference, so the dataset must outlive the box.
    QObject::connect(&auswahl, &QFontComboBox::activated, &auswahl, [&auswahl, &daten, felder, nachher] {
        if (!daten.active() || daten.isEmpty())
            return;
        TDatensatzleiste::ausfuehren([&] {
            felderMitSchrift(daten, felder, auswahl.currentFont(), true);
            if (nachher)
                nachher();
        });
    });
}

Schriftwahl schriftdialog()
{
    return [](const QFont &vorschlag, QWidget *eltern) -> std::optional<QFont> {
        bool ok = false;
        const QFont schrift = QFontDialog::getFont(&ok, vorschlag, eltern);
        // On cancel getFont() returns the suggested font, so only ok tells a cancel from a choice.
        if (!ok)
            return std::nullopt;
        return schrift;
    };
}
