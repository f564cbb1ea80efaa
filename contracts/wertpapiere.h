#pragma once

#include "invoices/nachschlagelisten.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QTableView;

namespace kalvero::db {
class Connection;
}

// The two securities lists: the small one (table WKN of the main database) and the full one
// (table WKN of the SQLite file common/wkn.db below the program folder, opened on first use).
// Which one a securities window last chose holds for the rest of the run.
namespace wertpapierlisten {
enum class Liste { Klein, Voll };
Liste gewaehlt();
// Switches the data module's securities query (closed) to the list; the full list's file is
// opened then. Throws DbError when that file is missing or cannot be opened.
void waehlen(Liste liste);
// The full list's connection, opened when it is not (throws DbError like waehlen).
std::shared_ptr<kalvero::db::Connection> vollstaendig();
} // namespace wertpapierlisten

// "Wertpapiere (Offline)": searches the securities lists by a part of the name, the ISIN or the
// WKN, shows and edits their rows and serves as the securities picker (the caller reads the
// current row of the data module's securities query after the window closed).
class TWertpapiere : public QDialog
{
    Q_OBJECT

public:
    explicit TWertpapiere(QWidget *parent = nullptr);

    // Runs the search of one field ("W-Bezeichnung", "ISIN" or "WKN") for the text.
    void suchen(const QString &spalte, const QString &text);
    void listeGewaehlt(int index);
    QLineEdit &sucheBezeichnung() const
    {
        return *m_bezeichnung;
    }
    QTableView &gitter() const
    {
        return *m_gitter;
    }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QComboBox *m_liste;
    QLineEdit *m_bezeichnung;
    QLineEdit *m_isin;
    QLineEdit *m_wkn;
    QTableView *m_gitter;
};

// The information view: a new securities window listing the securities with this WKN from the
// list last chosen, shown without waiting.
TWertpapiere *wertpapierInfoZeigen(const QString &wkn, QWidget *besitzer);

// "Devisen": the exchange rates of the main database.
class TDevisen : public TRechnungsnachschlageliste
{
    Q_OBJECT

public:
    explicit TDevisen(QWidget *parent = nullptr);
};

// Registers both windows.
void wertpapiereVerdrahten();
