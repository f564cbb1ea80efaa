#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTextEdit;
class QWidget;

namespace kalvero::db {
class Dataset;
}

// Binds edit fields to the fields of one dataset, as data-aware controls do: they show the
// current row, and the user's first change puts the row into edit and writes the field. A
// field that the user did not touch is never written, so showing a row never changes it.
// Values that cannot be stored are refused with the German message of the data layer.
class Feldbindung : public QObject
{
    Q_OBJECT

public:
    explicit Feldbindung(kalvero::db::Dataset *daten, QObject *parent = nullptr);

    void binde(QLineEdit *feld, const QString &name);
    void binde(QCheckBox *feld, const QString &name);
    void binde(QComboBox *feld, const QString &name); // editable; the typed text is the value
    // A column that the schema marks as formatted text keeps the field's rich text as HTML (a
    // stored plain or legacy text is shown as it is); every other column gets the field's plain
    // text, so an address or a description holds exactly what was typed.
    void binde(QTextEdit *feld, const QString &name);

    // Writes what the user typed but has not yet committed (a date still being typed).
    void uebernehmen();
    void anzeigen();

private:
    enum class Art { Zeile, Haken, Auswahl, Text };
    struct Bindung
    {
        QPointer<QWidget> widget;
        QString feld;
        Art art;
    };

    void hinzufuegen(QWidget *widget, const QString &name, Art art);
    void anzeigen(const Bindung &bindung);
    void schreiben(const Bindung &bindung);
    bool zeileAktiv() const;
    bool formatierterText(const QString &feld) const;
    QString angezeigterText(const QString &feld) const;
    QVariant eingabe(const Bindung &bindung) const;

    kalvero::db::Dataset *m_daten;
    QList<Bindung> m_bindungen;
    bool m_zeigt = false;
    QWidget *m_schreibt = nullptr; // the widget whose input is being written
};
