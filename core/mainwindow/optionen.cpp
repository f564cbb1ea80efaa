#include "core/mainwindow/optionen.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

TOptionen *Optionen = nullptr;

TOptionen::TOptionen(QWidget *parent)
    : QDialog(parent)
    , edtproxyserver(new QLineEdit)
    , edtproxyuser(new QLineEdit)
    , edtproxypassword(new QLineEdit)
    , checksmiley(new QCheckBox(QStringLiteral("Zielerreichung mit Smileys anzeigen")))
{
    setObjectName(QStringLiteral("Optionen"));
    setWindowTitle(QStringLiteral("Programmoptionen"));
    edtproxypassword->setEchoMode(QLineEdit::Password);
    checksmiley->setChecked(true);

    auto *proxy = new QGroupBox(QStringLiteral("Proxy"));
    auto *formular = new QFormLayout(proxy);
    formular->addRow(QStringLiteral("Server:"), edtproxyserver);
    formular->addRow(QStringLiteral("Benutzer:"), edtproxyuser);
    formular->addRow(QStringLiteral("Passwort:"), edtproxypassword);

    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(proxy);
    layout->addWidget(checksmiley);
    layout->addWidget(knoepfe);
}
