#pragma once

#include "server/serversettings.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TEinstellungen;
}

namespace kalvero::server {

// The settings dialog of the server, bound to the settings row: shown in
// browse state, changed after "Datensatz bearbeiten", written by "Übernehmen".
class TEinstellungen : public QDialog
{
    Q_OBJECT

public:
    // Asks for a folder, starting at the given one; empty when cancelled.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &start)>;
    // Shows a German message.
    using MessageSink = std::function<void(QWidget *parent, const QString &text)>;

    TEinstellungen(ServerSettingsStore &store, QString defaultDataFolder, QWidget *parent = nullptr);
    ~TEinstellungen() override;

    void setFolderChooser(FolderChooser chooser);
    void setMessageSink(MessageSink sink);

    // The row as the dialog shows it now, also with an edit that was not posted.
    LocalSysDat currentRow() const;
    bool editing() const;

    // The tool-bar operations.
    void edit();
    bool post();
    void cancel();
    void speichernUndSchliessen();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void einstellenClick();
    void showRow(const LocalSysDat &row);
    void setEditing(bool editing);

    std::unique_ptr<Ui::TEinstellungen> m_ui;
    ServerSettingsStore &m_store;
    QString m_defaultDataFolder;
    LocalSysDat m_stored;
    bool m_editing = false;
    FolderChooser m_chooseFolder;
    MessageSink m_message;
};

} // namespace kalvero::server
