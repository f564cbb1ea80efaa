/*
 * Shows one settings row in a dialog and writes it back through the store, switching between a
 * browse state and an edit state. Each show reads the row into m_stored, the last known saved
 * state, and fills the widgets from it. While editing, the widgets run ahead of m_stored; post()
 * checks the port, writes the row and only then updates m_stored, whereas cancel() refills the
 * widgets from it. The folder button enters the edit state and posts by itself.
 */
#include "server/einstellungen.h"

#include "ui_einstellungen.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kalvero::server {

namespace {

// Decodes what() as UTF-8; text in another encoding would lose its umlauts here.
QString messageOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// The folder chooser and the message box are held as replaceable functions, so a caller can run
// the dialog's logic without modal windows. The store is kept by reference and must outlive the
// dialog.
TEinstellungen::TEinstellungen(ServerSettingsStore &store, QString defaultDataFolder, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TEinstellungen>())
    , m_store(store)
    , m_defaultDataFolder(std::move(defaultDataFolder))
    , m_chooseFolder([](QWidget *owner, const QString &start) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Datenbankpfad"), start);
    })
    , m_message([](QWidget *owner, const QString &text) {
        QMessageBox::warning(owner, QStringLiteral("Einstellungen"), text);
    })
{
    m_ui->setupUi(this);
    connect(m_ui->actBearbeiten, &QAction::triggered, this, &TEinstellungen::edit);
    connect(m_ui->actUebernehmen, &QAction::triggered, this, [this] { post(); });
    connect(m_ui->actAbbrechen, &QAction::triggered, this, &TEinstellungen::cancel);
    connect(m_ui->btnEinstellen, &QPushButton::clicked, this, &TEinstellungen::einstellenClick);
    connect(m_ui->btnSchliessen, &QPushButton::clicked, this, &TEinstellungen::speichernUndSchliessen);
    setEditing(false);
}

// Defined here because the header only forward-declares Ui::TEinstellungen, and the unique_ptr
// needs the complete type to delete it.
TEinstellungen::~TEinstellungen() = default;

void TEinstellungen::setFolderChooser(FolderChooser chooser)
{
    m_chooseFolder = std::move(chooser);
}

void TEinstellungen::setMessageSink(MessageSink sink)
{
    m_message = std::move(sink);
}

void TEinstellungen::showEvent(QShowEvent *event)
{
    try {
        m_stored = m_store.read();
    } catch (const std::exception &error) {
        // After a failed read the dialog still opens, with a default-constructed row in place of
        // the stored one.
        m_message(this, messageOf(error));
        m_stored = LocalSysDat();
    }
    showRow(m_stored);
    setEditing(false);
    QDialog::showEvent(event);
}

LocalSysDat TEinstellungen::currentRow() const
{
    // Starting from m_stored carries over whatever the row holds that has no widget below.
    LocalSysDat row = m_stored;
    row.datenbankpfad = m_ui->Datenbankpfad->text();
    row.webBenutzerName = m_ui->WebBenutzerName->text();
    row.webBenutzerPasswort = m_ui->WebBenutzerPasswort->text();
    row.https = m_ui->HTTPS->isChecked();
    row.port = m_ui->PORT->text().trimmed().toInt();
    row.webKontaktsuche = m_ui->WebKontaktsuche->isChecked();
    row.remoteDB = m_ui->RemoteDB->isChecked();
    row.remoteDBBenutzer = m_ui->RemoteDBBenutzer->text();
    row.remoteDBPasswort = m_ui->RemoteDBPasswort->text();
    row.remoteDBRolle = m_ui->RemoteDBRolle->text().trimmed();
    row.remoteDBRollenPasswort = m_ui->RemoteDBRollenPasswort->text();
    row.httpsZertifikat = m_ui->HTTPSZertifikat->text();
    row.httpsSchluessel = m_ui->HTTPSSchluessel->text();
    return row;
}

bool TEinstellungen::editing() const
{
    return m_editing;
}

void TEinstellungen::edit()
{
    setEditing(true);
}

bool TEinstellungen::post()
{
    // Outside the edit state nothing is pending, which counts as success, so
    // speichernUndSchliessen() can close without writing.
    if (!m_editing)
        return true;
    const QString portText = m_ui->PORT->text().trimmed();
    // An empty port is accepted: toInt() in currentRow() turns it into 0, and showRow() shows 0 as
    // empty again. "80a" or "70000" stops here with the edit still open.
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            m_message(this, QStringLiteral("Der Port muss eine Zahl zwischen 1 und 65535 sein."));
            return false;
        }
    }
    const LocalSysDat row = currentRow();
    try {
        m_store.write(row);
    } catch (const std::exception &error) {
        m_message(this, messageOf(error));
        return false;
    }
    // Reached only after a successful write; a failed one leaves m_stored as it was, so cancel()
    // can still go back to it.
    m_stored = row;
    setEditing(false);
    return true;
}

void TEinstellungen::speichernUndSchliessen()
{
    // The button promises to save: a pending edit is posted, and a row that
    // cannot be saved keeps the dialog open.
    if (post())
        accept();
}

void TEinstellungen::cancel()
{
    showRow(m_stored);
    setEditing(false);
}

void TEinstellungen::einstellenClick()
{
    const QString start
        = m_ui->Datenbankpfad->text().isEmpty() ? m_defaultDataFolder : m_ui->Datenbankpfad->text();
    const QString chosen = m_chooseFolder(this, start);
    if (chosen.isEmpty())
        return;
    // Must precede post(), which returns without writing outside the edit state. If an edit was
    // already open, its other changes are saved along with the folder.
    setEditing(true);
    m_ui->Datenbankpfad->setText(chosen);
    post();
}

void TEinstellungen::showRow(const LocalSysDat &row)
{
    m_ui->Datenbankpfad->setText(row.datenbankpfad);
    m_ui->WebBenutzerName->setText(row.webBenutzerName);
    m_ui->WebBenutzerPasswort->setText(row.webBenutzerPasswort);
    m_ui->HTTPS->setChecked(row.https);
    m_ui->PORT->setText(row.port == 0 ? QString() : QString::number(row.port));
    m_ui->WebKontaktsuche->setChecked(row.webKontaktsuche);
    m_ui->RemoteDB->setChecked(row.remoteDB);
    m_ui->RemoteDBBenutzer->setText(row.remoteDBBenutzer);
    m_ui->RemoteDBPasswort->setText(row.remoteDBPasswort);
    m_ui->RemoteDBRolle->setText(row.remoteDBRolle);
    m_ui->RemoteDBRollenPasswort->setText(row.remoteDBRollenPasswort);
    m_ui->HTTPSZertifikat->setText(row.httpsZertifikat);
    m_ui->HTTPSSchluessel->setText(row.httpsSchluessel);
}

void TEinstellungen::setEditing(bool editing)
{
    m_editing = editing;
    // Datenbankpfad is not in this list; its text is set through the folder button and showRow().
    for (QLineEdit *field : { m_ui->WebBenutzerName, m_ui->WebBenutzerPasswort, m_ui->PORT,
             m_ui->RemoteDBBenutzer, m_ui->RemoteDBPasswort, m_ui->RemoteDBRolle,
             m_ui->RemoteDBRollenPasswort, m_ui->HTTPSZertifikat, m_ui->HTTPSSchluessel })
        field->setReadOnly(!editing);
    for (QCheckBox *box : { m_ui->HTTPS, m_ui->WebKontaktsuche, m_ui->RemoteDB })
        box->setEnabled(editing);
    m_ui->actBearbeiten->setEnabled(!editing);
    m_ui->actUebernehmen->setEnabled(editing);
    m_ui->actAbbrechen->setEnabled(editing);
}

} // namespace kalvero::server
