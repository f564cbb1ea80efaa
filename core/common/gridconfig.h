#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class Gitterlayout;
class QTableView;
class QTreeWidget;

// One entry of the column chooser: field, display width in characters and the
// read-only flag (shown as -1 for true and 0 for false, as the grids wrote it).
struct Spaltenwahl
{
    QString feld;
    int breite = 0;
    bool nurLesen = false;
};

// The two lists of the chooser: the grid's columns in their order, and every
// field of the dataset in field order less those already chosen (the first match
// per chosen column).
struct Spaltenlisten
{
    QList<Spaltenwahl> gewaehlt;
    QList<Spaltenwahl> moeglich;
};
Spaltenlisten spaltenlistenAnlegen(const QList<Spaltenwahl> &gitter, const QList<Spaltenwahl> &datensatz);

// The layout text the chosen columns give: these in their order and widths
// (characters × zeichenbreite pixels), every other field hidden.
QString spaltenwahlLayout(
    const QList<Spaltenwahl> &gewaehlt, const QStringList &alleFelder, int zeichenbreite);

// The column chooser: "bereits ausgewählte Felder" on the left, "noch mögliche
// Felder" on the right, moved with ">", ">>", "<", "<<" or by dragging; "ok",
// "zurück auf Defaults" (result Retry) and "abbrechen".
class TGridConfig : public QDialog
{
    Q_OBJECT

public:
    static constexpr int Defaults = 2;

    explicit TGridConfig(QWidget *parent = nullptr);
    void listenSetzen(const Spaltenlisten &listen);
    QList<Spaltenwahl> gewaehlt() const;

    // The buttons' work, also for tests.
    void selektierteUebernehmen(); // ">": selected left entries to the right
    void alleUebernehmen(); // ">>"
    void selektierteEntfernen(); // "<": selected right entries to the left
    void alleEntfernen(); // "<<"

    QTreeWidget *links() const
    {
        return m_links;
    }
    QTreeWidget *rechts() const
    {
        return m_rechts;
    }

private:
    QTreeWidget *m_links;
    QTreeWidget *m_rechts;
};

// Shows the chooser for the grid. "ok" shows the chosen columns in their order,
// "zurück auf Defaults" the window's design layout (every field when it has
// none), "abbrechen" changes nothing. The grid-layout ini takes the layout when
// the window closes.
void wwgridconfig(QTableView &gitter, const QString &designlayout = {});
