#pragma once

#include <QDialog>
#include <memory>

namespace kalvero::db {
class Connection;
}
namespace Ui {
class TPasswortaenderung;
}

// The password change "Passwortänderung" of the logged-in user: the current password, the new
// one and its confirmation. A refused change says why and keeps the dialog open.
class TPasswortaenderung : public QDialog
{
    Q_OBJECT

public:
    TPasswortaenderung(
        std::shared_ptr<kalvero::db::Connection> db, QString benutzer, QWidget *parent = nullptr);
    ~TPasswortaenderung() override;

    void btnOKClick();

private:
    std::unique_ptr<Ui::TPasswortaenderung> m_ui;
    std::shared_ptr<kalvero::db::Connection> m_db;
    QString m_benutzer;
};
