#pragma once

#include "server/servercontroller.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QSystemTrayIcon;
class QTimer;

namespace kalvero::server {

class TEinstellungen;

// The main window of the server program: two lamps for the database and the
// server, the public address, the menu, and a tray icon when minimised.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    using MessageSink = std::function<void(QWidget *parent, const QString &text)>;
    // Runs the settings dialog modally; replaceable for tests.
    using DialogRunner = std::function<void(TEinstellungen &dialog)>;

    explicit TForm1(const QString &programmpfad, QWidget *parent = nullptr);
    ~TForm1() override;

    ServerController &controller();
    void setMessageSink(MessageSink sink);
    void setDialogRunner(DialogRunner runner);

    // The menu operations.
    void Einstellungen1Click();
    void aufUpdatesprfen1Click();
    void InternetIPAdresse1Click();
    void verbinden1Click();
    void trennenClick();
    void Timer1Timer();

    QAction *action(const QString &text) const;
    QTimer *timer1() const;
    QColor databaseBarColor() const;
    QColor serverBarColor() const;
    QString publicAddress() const;
    QString warningText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenu();
    void updateStatus();
    QString caption() const;

    ServerController m_controller;
    QFrame *AdvPanel2; // database connection
    QFrame *AdvPanel1; // server
    QLabel *lblipadresse;
    QLabel *lblWarnung;
    QTimer *Timer1;
    QSystemTrayIcon *m_tray;
    QAction *m_startServer = nullptr;
    QAction *m_stopServer = nullptr;
    bool m_shownBefore = false;
    MessageSink m_message;
    DialogRunner m_runDialog;
};

} // namespace kalvero::server
