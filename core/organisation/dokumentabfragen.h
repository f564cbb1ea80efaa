#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kalvero::db {
class QueryDataset;
}

// Asks for the text of one bookmark of a document template. The caller sets the
// bookmark's name into label2, empties Edit1, shows the dialog modally and reads
// Edit1 whichever way it was closed (an empty text fills the bookmark with nothing).
class TForm9 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm9(QWidget *parent = nullptr);

    QLabel *label2;
    QLineEdit *Edit1;

protected:
    void showEvent(QShowEvent *ereignis) override;
};

// Lets the user pick the recipient of a letter to a third party from the contacts
// (querykunden, sorted by surname; typing jumps to the first match). After
// "Fertig" the caller reads Adressebild and Briefanrede1 of the current row, but
// only when gewaehlt(): without a pick no letter goes to whichever contact happens
// to be first.
class TForm17 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm17(kalvero::db::QueryDataset &querykunden, QWidget *parent = nullptr);

    bool gewaehlt() const
    {
        return m_gewaehlt;
    }
    // Positions querykunden on the row shown at index of the lookup (what a pick does).
    void waehlen(int index);

    QComboBox *wwDBLookupCombo1;

protected:
    void showEvent(QShowEvent *ereignis) override;

private:
    kalvero::db::QueryDataset &m_kunden;
    bool m_gewaehlt = false;
};
