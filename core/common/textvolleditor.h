#pragma once

#include <QDialog>

class QFontComboBox;
class QComboBox;
class QTextEdit;
class QToolButton;

// The full editor of a formatted text field: the text in a large editor with font,
// size, bold, italic and underline for the selection. A double-click on a field
// bound with volleditorAnbinden() opens it; "OK" puts the edited text back into the
// field (which stores it as a user's change would), "Abbrechen" leaves the field alone.
class TTextvolleditor : public QDialog
{
    Q_OBJECT

public:
    explicit TTextvolleditor(QWidget *parent = nullptr);

    void setHtml(const QString &html);
    QString html() const;
    QTextEdit &editor() const;

private:
    void formatZeigen();

    QTextEdit *m_editor;
    QFontComboBox *m_schrift;
    QComboBox *m_groesse;
    QToolButton *m_fett;
    QToolButton *m_kursiv;
    QToolButton *m_unterstrichen;
};

// Opens the full editor on a double-click into the field.
void volleditorAnbinden(QTextEdit &feld);
