/*
 * Hands the three password fields to passwortAendern(), which reports a refusal by throwing. The
 * message is then shown and the dialog stays open with its fields as typed; only success clears
 * the fields and closes it.
 */
#include "core/security/passwortaenderung.h"

#include "core/common/messagesink.h"
#include "core/security/anmeldepruefung.h"
#include "ui_passwortaenderung.h"

TPasswortaenderung::TPasswortaenderung(
    std::shared_ptr<kalvero::db::Connection> db, QString benutzer, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TPasswortaenderung>())
    , m_db(std::move(db))
    , m_benutzer(std::move(benutzer))
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("uilChangePasswordDlg1"));
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TPasswortaenderung::btnOKClick);
    connect(m_ui->btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here, where ui_passwortaenderung.h makes the Ui class complete; the header only
// declares it, and unique_ptr needs the full type to delete it.
TPasswortaenderung::~TPasswortaenderung() = default;

void TPasswortaenderung::btnOKClick()
{
    try {
        passwortAendern(
            *m_db, m_benutzer, m_ui->edtAlt->text(), m_ui->edtNeu->text(), m_ui->edtBestaetigung->text());
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    for (QLineEdit *feld : { m_ui->edtAlt, m_ui->edtNeu, m_ui->edtBestaetigung })
        feld->clear();
    meldungen().information(QStringLiteral("Das Passwort wurde geändert."));
    accept();
}
