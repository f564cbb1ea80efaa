#pragma once

#include "dbadmin/pseudonymregeln.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace kalvero::db {
class Connection;
}

// "Pseudonymisierung/Löschung": pseudonymise, restore or mark as deleted one contact whose key
// the user types. Modal.
class TPseudonymisierung : public QDialog
{
    Q_OBJECT

public:
    explicit TPseudonymisierung(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent = nullptr);
    ~TPseudonymisierung() override;

    // Asks for the key (title, instruction); nothing when the user cancels. The program's shared
    // input dialog unless a test replaces it.
    std::function<std::optional<QString>(const QString &titel, const QString &anweisung)> schluesselErfragen;
    // The key, the user and the clock of the operations; the program's own unless a test replaces them.
    std::function<Pseudoumgebung()> umgebung;

    void BtnEncryptClick();
    void BtnDeCryptClick();
    void btnKontaktLoeschenClick();

    QPlainTextEdit *Memo1() const
    {
        return m_memo1;
    }
    QPlainTextEdit *Memo2() const
    {
        return m_memo2;
    }

private:
    using Vorgang = Pseudoergebnis (*)(
        const std::shared_ptr<kalvero::db::Connection> &, const QString &, const Pseudoumgebung &);
    void ausfuehren(const QString &titel, const QString &anweisung, Vorgang vorgang, const QString &fertig);

    std::shared_ptr<kalvero::db::Connection> m_db;
    QPlainTextEdit *m_memo1;
    QPlainTextEdit *m_memo2;
};
