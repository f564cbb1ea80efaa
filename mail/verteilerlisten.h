#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TDatensatzleiste;

namespace kalvero::db {
class Connection;
class TableDataset;
} // namespace kalvero::db

// The distribution lists of the mail editor's address fields: one named list of
// addresses per row, built by picking addresses of the contacts.
class TVerteilerlisten : public QDialog
{
    Q_OBJECT

public:
    explicit TVerteilerlisten(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TVerteilerlisten() override;

    kalvero::db::TableDataset &tabelle() const;
    QComboBox &Auswahl() const; // jumps to a list by name
    QComboBox &Emailadressen() const; // "Auswahl Emailadressen:"
    QPlainTextEdit &Verteilerliste() const;
    QLineEdit &Verteilerlistenname() const;

    // Adds the address picked in "Auswahl Emailadressen:" to the list field.
    void adresseGewaehlt(int zeile);
    void btnLeerenClick(); // "Inhalt (alle Emailadressen) löschen"

protected:
    void showEvent(QShowEvent *ereignis) override;
    void done(int ergebnis) override;

private:
    void listeZeigen();
    void listeSchreiben(const QString &text);
    void auswahlFuellen();

    std::shared_ptr<kalvero::db::Connection> m_db;
    std::unique_ptr<kalvero::db::TableDataset> m_tabelle;
    TDatensatzleiste *m_leiste;
    QComboBox *m_auswahl;
    QComboBox *m_adressen;
    QLineEdit *m_name;
    QPlainTextEdit *m_liste;
    bool m_zeigt = false;
};
