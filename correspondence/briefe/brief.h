#pragma once

#include "correspondence/briefe/briefseite.h"

#include <QDialog>
#include <memory>

class Feldbindung;
class TGF;

namespace Ui {
class TBrief;
}
namespace kalvero::db {
class Connection;
class Dataset;
class QueryDataset;
class TableDataset;
} // namespace kalvero::db

// The letter editor "Brief": edits one row of Letter, fills its blocks from named defaults,
// text templates, the adviser's letterhead and another contact's address, sets fonts, and
// prints the letter through one of the letter layouts.
class TBrief : public QDialog
{
    Q_OBJECT

public:
    explicit TBrief(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TBrief() override;

    // Loads the letter with that ID, keeps the sample defaults and template present and turns
    // RTF blocks of older letters into the program's rich text. False when there is no such
    // letter. Throws the data layer's errors.
    bool laden(const QString &briefid);

    kalvero::db::QueryDataset &brief() const;
    kalvero::db::TableDataset &voreinstellungen() const;
    kalvero::db::TableDataset &textvorlagen() const;

    // The lookups, by their row's ID.
    void voreinstellungWaehlen(int id);
    void textvorlageWaehlen(int id);
    void adresseWaehlen(double referenz);
    void firmendatenClick();
    // The "F" buttons beside the address block ("AdresseBild"), the date and the salutation.
    void schriftFeldClick(const QString &feld);
    void voreinstellungenClick();
    void textvorlagenClick();
    // Saves a pending edit and fills the report context; false when the save failed.
    bool berichtVorbereiten();

    Schriftwahl schriftwahl;
    // Where the "F" buttons write their fonts; the program folder's Schrift.INI.
    QString schriftIni;

protected:
    void done(int ergebnis) override;
    bool eventFilter(QObject *objekt, QEvent *event) override;

private:
    void verbinden();
    void auswahllistenFuellen();
    void adressenFuellen();
    void berichtClick(void (TGF::*verb)());
    bool speichern();

    std::unique_ptr<Ui::TBrief> ui;
    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_brief;
    std::unique_ptr<kalvero::db::TableDataset> m_voreinstellungen;
    std::unique_ptr<kalvero::db::TableDataset> m_textvorlagen;
    Feldbindung *m_bindung = nullptr;
};

// Opens the letter editor modally for the current row of a letter list (posting a pending
// edit first) and refreshes the list afterwards; a row without ID opens nothing.
void briefOeffnen(kalvero::db::Dataset &briefe, QWidget *besitzer);
