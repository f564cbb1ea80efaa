#pragma once

#include "core/security/rechte.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kalvero::db {
class Connection;
}

// The policy dialog "Voreinstellungen" of a form: the rights, and for each the commands it
// guards and whether they are disabled or hidden for users without it. A right-click in the
// command tree switches between the two. Offered are the plain commands of the form except
// the log-out. "OK" stores the policies, "Abbrechen" leaves them as they were.
class TPolitikdialog : public QDialog
{
    Q_OBJECT

public:
    TPolitikdialog(std::shared_ptr<kalvero::db::Connection> db, QString formular,
        const QList<QAction *> &komponenten, QWidget *parent = nullptr);

    QListWidget *listeRechte;
    QComboBox *auswahlWirkung;
    QTreeWidget *baumKomponenten;

    // The names of the commands offered, in the order shown.
    QStringList angeboteneKomponenten() const;
    const QList<Rechtepolitik> &politiken() const
    {
        return m_politiken;
    }

    // Asks for the name of a new right; nullopt when cancelled. Tests put a stand-in here.
    std::function<std::optional<QString>()> rechtnameFragen;

    void rechtNeuClick();
    void rechtLoeschenClick();
    void wirkungUmschalten();
    bool speichern();

private:
    void politikZeigen();
    void komponenteGeaendert(QTreeWidgetItem *eintrag);
    Rechtepolitik *gewaehltePolitik();

    std::shared_ptr<kalvero::db::Connection> m_db;
    QString m_formular;
    QList<Rechtepolitik> m_politiken;
    bool m_fuellt = false;
};
