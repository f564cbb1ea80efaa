#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QTabWidget;

namespace kalvero::db {
class Connection;
}

// "Sicherheitseinstellungen": the rights of users and groups and who belongs to which group,
// on the pages "Benutzer", "Gruppen" and "Gruppenzugehörigkeit". Users are only listed here:
// they are added, edited and deleted in the staff window. Every change is stored at once.
class TSicherheitsdialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSicherheitsdialog(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent = nullptr);

    QTabWidget *seiten;
    QListWidget *listeBenutzer;
    QListWidget *rechteBenutzer;
    QListWidget *listeGruppen;
    QListWidget *rechteGruppen;
    QListWidget *listeMitglieder;
    QComboBox *auswahlGruppe;

    // Asks for the name of a new group; nullopt when cancelled. Tests put a stand-in here.
    std::function<std::optional<QString>()> gruppennameFragen;

    void gruppeNeuClick();
    void gruppeLoeschenClick();

private:
    QWidget *baueBenutzerseite();
    QWidget *baueGruppenseite();
    QWidget *baueZugehoerigkeitsseite();
    void listenFuellen();
    void rechteZeigen(QListWidget &rechte, const QStringList &erteilt);
    void benutzerrechteZeigen();
    void gruppenrechteZeigen();
    void zugehoerigkeitZeigen();
    void rechtGeaendert(QListWidgetItem *eintrag, bool gruppe);

    std::shared_ptr<kalvero::db::Connection> m_db;
    bool m_fuellt = false;
};
