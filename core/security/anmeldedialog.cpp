/*
 * Runs the login as a series of attempts: a click passes name, password and the current time to
 * the manager, success closes the dialog, and any other result clears the password and may lock
 * the button for a while. The constructor and the click handler both lock through wartenZeigen,
 * and the single-shot timer m_warten unlocks.
 */
#include "core/security/anmeldedialog.h"

#include "core/common/messagesink.h"
#include "core/security/sicherheitsmanager.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "ui_anmeldedialog.h"

#include <cmath>

TAnmeldedialog::TAnmeldedialog(Sicherheitsmanager &manager, std::shared_ptr<kalvero::db::Connection> db,
    const QString &benutzervorgabe, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TAnmeldedialog>())
    , m_manager(manager)
    , m_db(std::move(db))
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("uilLoginDlg1"));
    m_ui->edtBenutzer->setText(benutzervorgabe);
    (benutzervorgabe.isEmpty() ? m_ui->edtBenutzer : m_ui->edtPasswort)->setFocus();
    m_warten.setSingleShot(true);
    connect(&m_warten, &QTimer::timeout, this, [this] {
        m_ui->btnLogin->setEnabled(true);
        m_ui->lblWarten->clear();
    });
    connect(m_ui->btnLogin, &QPushButton::clicked, this, &TAnmeldedialog::btnLoginClick);
    connect(m_ui->btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // If the manager still reports a delay, the dialog opens with the login button locked.
    wartenZeigen(m_manager.wartezeitMs(kalvero::Clock::now()));
}

TAnmeldedialog::~TAnmeldedialog() = default;

void TAnmeldedialog::btnLoginClick()
{
    Anmeldepruefung::Ergebnis ergebnis;
    try {
        ergebnis = m_manager.anmelden(
            *m_db, m_ui->edtBenutzer->text(), m_ui->edtPasswort->text(), kalvero::Clock::now());
    } catch (const std::exception &fehler) {
        // An exception, unlike a refused login, leaves the password in its field and starts no
        // delay here.
        meldungen().error(fehlertext(fehler));
        return;
    }
    if (ergebnis.art == Anmeldeergebnis::Erfolg) {
        m_ui->edtPasswort->clear();
        accept();
        return;
    }
    m_ui->edtPasswort->clear();
    m_ui->edtPasswort->setFocus();
    wartenZeigen(ergebnis.wartezeitMs);
}

void TAnmeldedialog::wartenZeigen(qint64 wartezeitMs)
{
    if (wartezeitMs <= 0)
        return;
    // Rounded up so that the text never names too short a wait: 1500 ms gives 2 seconds.
    const auto sekunden = static_cast<int>(std::ceil(static_cast<double>(wartezeitMs) / 1000.0));
    m_ui->lblWarten->setText(QStringLiteral("Nächste Anmeldung in %1 Sekunden möglich.").arg(sekunden));
    m_ui->btnLogin->setEnabled(false);
    m_warten.start(static_cast<int>(wartezeitMs));
}
