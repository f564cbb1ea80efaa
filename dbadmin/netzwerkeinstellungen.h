#pragma once

#include <QDialog>
#include <memory>

class Feldbindung;
namespace Ui {
class TNetzwerkeinstellungen;
}

// The connection settings of this workstation (the row of localsysdat): the SQLite main database
// or a PostgreSQL database, the central file store, the connection test, the check of the SQLite
// database and the move of its data into a new PostgreSQL database (page "Neue Datenbank").
// Closing always saves; the opener then connects again with the saved settings.
class TNetzwerkeinstellungen : public QDialog
{
    Q_OBJECT

public:
    explicit TNetzwerkeinstellungen(QWidget *parent = nullptr);
    ~TNetzwerkeinstellungen() override;

public slots:
    void btnVerbindungtestenClick();
    void Button1Click();
    void Button8Click();
    void buttonweiter1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void btneinstellenClick();
    void bt3einstellenClick();
    void speichernZustand();
    void pfadeAnzeigen();
    void bearbeiten();
    void speichern();
    void werteUebernehmen();
    void streifen(const char *name, const QColor &farbe);

    std::unique_ptr<Ui::TNetzwerkeinstellungen> m_ui;
    Feldbindung *m_bindung;
};
