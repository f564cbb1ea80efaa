#pragma once

#include "core/organisation/datensatzleiste.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class QLabel;
class QTableView;
class QTextEdit;
class Feldbindung;

namespace kalvero::db {
class Connection;
class TableDataset;
} // namespace kalvero::db

// What sets one of the correspondence list windows apart: its table, grid columns
// (field, title, width in characters), an optional rich-text field bound to a column,
// its note, buttons and help page.
struct Listenfensterart
{
    QString fenster;
    QString caption;
    QString tabelle;
    QString sortierung;
    struct Spalte
    {
        QString feld;
        QString titel;
        int breite;
    };
    QList<Spalte> spalten;
    QString textfeld; // bound to a rich-text editor below the grid; empty for none
    QString hinweis;
    QList<Datensatzknopf> knoepfe;
    QString anfuegenText; // a button that appends a row ("neuen Datensatz hinzufügen"); empty for none
    QString hilfe;
    QString schliessenText;
};

const Listenfensterart &emailtexteArt();
const Listenfensterart &absenderinfoArt();
const Listenfensterart &dokumentvorlagenArt();
const Listenfensterart &eigeneBerichteArt();

// A modal editor of one table of the main database: the record tool bar, the grid, the
// note and, where the table holds rich text, its editor. Closing saves a pending edit.
class TListenfenster : public QDialog
{
    Q_OBJECT

public:
    TListenfenster(const Listenfensterart &art, std::shared_ptr<kalvero::db::Connection> verbindung,
        QWidget *parent = nullptr);
    ~TListenfenster() override;

    kalvero::db::TableDataset &tabelle() const;
    TDatensatzleiste &leiste() const;
    QTableView &gitter() const;
    QTextEdit *textfeld() const; // nullptr without one

protected:
    void showEvent(QShowEvent *ereignis) override;
    void done(int ergebnis) override;
    // Runs once the table is open and its columns are known.
    virtual void geoeffnet()
    { }

private:
    const Listenfensterart &m_art;
    std::unique_ptr<kalvero::db::TableDataset> m_tabelle;
    QTableView *m_gitter;
    TDatensatzleiste *m_leiste;
    QTextEdit *m_text = nullptr;
    Feldbindung *m_bindung = nullptr;
};

class TEmailtexte : public TListenfenster
{
public:
    explicit TEmailtexte(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
};

class TAbsenderinfo : public TListenfenster
{
public:
    explicit TAbsenderinfo(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
};

class TDokumentvorlagen : public TListenfenster
{
public:
    explicit TDokumentvorlagen(
        std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
};

// The own report definitions; Formular is picked from the windows that offer own layouts
// (other texts can be typed), and every ".fr3" in Berichtsname is dropped on save.
class TEigeneBerichte : public TListenfenster
{
public:
    explicit TEigeneBerichte(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);

protected:
    void geoeffnet() override;
};

// The windows whose layouts an own report definition can name.
QStringList berichtsformulare();
