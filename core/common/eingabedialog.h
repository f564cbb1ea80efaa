#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

namespace Ui {
class TEingabedialog;
}

// The shared input dialog of the windows: a title, an instruction ("bitte
// eingeben" unless the caller sets another), an optional explanation, and
// either one text field or a drop-down list of choices; OK and Abbrechen.
// The caller sets the texts, runs execute() and reads inputText().
class TEingabedialog : public QDialog
{
    Q_OBJECT

public:
    enum class Art { Text, Auswahl };
    // The results of execute(), numbered as the windows' dialog results.
    static constexpr int ok = 1;
    static constexpr int abbrechen = 2;

    explicit TEingabedialog(Art art, QWidget *parent = nullptr);
    ~TEingabedialog() override;

    void setTitle(const QString &title);
    void setInstruction(const QString &instruction);
    void setContent(const QString &content);
    // The text field's text, or the choice shown first (when it is in the list).
    void setInputText(const QString &text);
    QString inputText() const;
    void setItems(const QStringList &items);

    // Shows the dialog modally; ok or abbrechen.
    int execute();

    // Asks for one line of text in a dialog of its own; nothing when the user cancels.
    static std::optional<QString> textErfragen(
        QWidget *parent, const QString &title, const QString &instruction);

private:
    std::unique_ptr<Ui::TEingabedialog> m_ui;
    Art m_art;
};
