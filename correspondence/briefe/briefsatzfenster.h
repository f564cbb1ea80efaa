#pragma once

#include <QDialog>
#include <QStringList>

class Feldbindung;
class QFontComboBox;
class QLineEdit;

namespace kalvero::db {
class Dataset;
}

// What the defaults window and the templates window share: a modal window over a dataset of
// the letter editor, with the record buttons of its .ui (btnVorher, btnNaechster, btnLoeschen,
// btnAbbrechen, btnUebernehmen, btnSchliessen, btnHilfe), "NEU" appending a row with the focus
// in its name, the font for all of its blocks and the blocks of the page bound to the row.
class Briefsatzfenster : public QDialog
{
    Q_OBJECT

public:
    kalvero::db::Dataset &daten() const
    {
        return m_daten;
    }
    void neuClick();

protected:
    Briefsatzfenster(kalvero::db::Dataset &daten, QWidget *parent);
    // Called by the window once its .ui is set up.
    void einrichten(QLineEdit &name, const QString &namensfeld, QFontComboBox &schrift,
        const QStringList &felder, const QString &hilfeseite);
    // Closing saves a pending edit; a refused value keeps the window open.
    void done(int ergebnis) override;

private:
    kalvero::db::Dataset &m_daten;
    Feldbindung *m_bindung;
    QLineEdit *m_name = nullptr;
};
