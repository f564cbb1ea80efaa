#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

namespace kalvero::db {
class Connection;
}
namespace Ui {
class TAnmeldedialog;
}

class Sicherheitsmanager;

// The login dialog "Benutzeranmeldung": asks until a login succeeds or the user cancels.
// Wrong entries are reported by the manager's events; after a failure the "Login" button
// waits out the growing delay. The Windows user is never offered as the default name.
class TAnmeldedialog : public QDialog
{
    Q_OBJECT

public:
    TAnmeldedialog(Sicherheitsmanager &manager, std::shared_ptr<kalvero::db::Connection> db,
        const QString &benutzervorgabe, QWidget *parent = nullptr);
    ~TAnmeldedialog() override;

    void btnLoginClick();

private:
    void wartenZeigen(qint64 wartezeitMs);

    std::unique_ptr<Ui::TAnmeldedialog> m_ui;
    Sicherheitsmanager &m_manager;
    std::shared_ptr<kalvero::db::Connection> m_db;
    QTimer m_warten;
};
