#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QTextEdit;

// The editor of a contact's note field: formatted text with the usual tools (undo, clipboard,
// font, size, bold, italic, underline, colour, alignment, lists). The note is stored as the
// HTML the note fields of the window hold; a stored plain text is shown as such.
class TNotizeditor : public QDialog
{
    Q_OBJECT

public:
    explicit TNotizeditor(const QString &titel, QWidget *parent = nullptr);

    void setInhalt(const QString &gespeichert);
    // The note as it is to be stored.
    QString inhalt() const;
    // Whether the user changed the note since setInhalt.
    bool geaendert() const;

    QTextEdit *editor() const
    {
        return m_editor;
    }
    // The formatting tools by their caption ("Fett", "Kursiv", ...).
    QAction *werkzeug(const QString &text) const;

private:
    void formatAnwenden(const QTextCharFormat &format);
    void zustandZeigen();
    void farbeWaehlen();

    QTextEdit *m_editor;
    QFontComboBox *m_schrift;
    QComboBox *m_groesse;
    QAction *m_fett, *m_kursiv, *m_unterstrichen;
    QList<QAction *> m_ausrichtung;
};
