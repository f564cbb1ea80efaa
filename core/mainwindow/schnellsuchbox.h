#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

// What a quick-search box hands to the quick search: the profile and the
// fields it searches, the main field first.
struct Suchprofil
{
    QString profil;
    QStringList suchfelder; // five entries; unused ones are empty

    static Suchprofil kontakte();
    static Suchprofil telefon();
};

// A search box of the main window: entering it clears the text; the Enter key
// or its button starts the search with the typed text.
class Schnellsuchbox : public QLineEdit
{
    Q_OBJECT

public:
    Schnellsuchbox(const QString &name, Suchprofil profil, QWidget *parent = nullptr);

    const Suchprofil &profil() const
    {
        return m_profil;
    }

signals:
    void suchen(const QString &text);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    Suchprofil m_profil;
};
