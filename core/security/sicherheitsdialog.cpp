/*
 * Shows users, groups and memberships on three pages and writes each change to the database at
 * once, so closing the dialog neither saves nor discards anything. listenFuellen() loads the
 * master lists, and a change of row in one of them calls the matching function that reads the
 * details for that row. Database work runs through sicherheitsaenderung(), which turns exceptions
 * into a message and a false result. m_fuellt tells ticks set by the program from those of the
 * user.
 */
#include "core/security/sicherheitsdialog.h"

#include "core/common/eingabedialog.h"
#include "core/common/messagesink.h"
#include "core/security/rechteverwaltung.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QListWidget *sicherheitsliste(const QString &name)
{
    auto *liste = new QListWidget;
    liste->setObjectName(name);
    return liste;
}

// Returns the name stored with the entry, not the visible text, which may carry an addition:
// "meier (deaktiviert)" still yields "meier". An empty result means that no entry is current.
QString gewaehlterText(const QListWidget &liste)
{
    const QListWidgetItem *eintrag = liste.currentItem();
    return eintrag ? eintrag->data(Qt::UserRole).toString() : QString();
}

// Runs a change of the rights tables; a failure becomes the German error box.
bool sicherheitsaenderung(const std::function<void()> &arbeit)
{
    // The result lets a caller refresh the lists only after a success. Callers that ignore it go
    // on with whatever values they had before the failure.
    try {
        arbeit();
        return true;
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return false;
    }
}

} // namespace

TSicherheitsdialog::TSicherheitsdialog(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
{
    setObjectName(u"uilSecurityDlg1"_s);
    setWindowTitle(u"Sicherheitseinstellungen"_s);
    resize(640, 420);
    auto *zeilen = new QVBoxLayout(this);
    seiten = new QTabWidget;
    // The three functions create the lists and the combo box that listenFuellen() uses, so all
    // pages must exist before it runs.
    seiten->addTab(baueBenutzerseite(), u"Benutzer"_s);
    seiten->addTab(baueGruppenseite(), u"Gruppen"_s);
    seiten->addTab(baueZugehoerigkeitsseite(), u"Gruppenzugehörigkeit"_s);
    zeilen->addWidget(seiten);
    auto *knoepfe = new QDialogButtonBox;
    knoepfe->addButton(u"Schließen"_s, QDialogButtonBox::AcceptRole);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    zeilen->addWidget(knoepfe);
    listenFuellen();
    // Kept as a replaceable function, so the name of a new group can come from somewhere other
    // than the modal input.
    gruppennameFragen
        = [this] { return TEingabedialog::textErfragen(this, u"Neue Gruppe"_s, u"Name der Gruppe:"_s); };
}

QWidget *TSicherheitsdialog::baueBenutzerseite()
{
    auto *seite = new QWidget;
    auto *spalten = new QHBoxLayout(seite);
    listeBenutzer = sicherheitsliste(u"listeBenutzer"_s);
    rechteBenutzer = sicherheitsliste(u"rechteBenutzer"_s);
    auto *links = new QVBoxLayout;
    links->addWidget(new QLabel(u"Benutzer (Anlage und Änderung im Fenster Mitarbeiter):"_s));
    links->addWidget(listeBenutzer);
    auto *rechts = new QVBoxLayout;
    rechts->addWidget(new QLabel(u"Rechte des Benutzers:"_s));
    rechts->addWidget(rechteBenutzer);
    spalten->addLayout(links);
    spalten->addLayout(rechts);
    connect(listeBenutzer, &QListWidget::currentRowChanged, this, [this] { benutzerrechteZeigen(); });
    // The false selects the user side in rechtGeaendert(); the group page passes true. The same
    // handler thus serves both lists of rights.
    connect(rechteBenutzer, &QListWidget::itemChanged, this,
        [this](QListWidgetItem *eintrag) { rechtGeaendert(eintrag, false); });
    return seite;
}

QWidget *TSicherheitsdialog::baueGruppenseite()
{
    auto *seite = new QWidget;
    auto *spalten = new QHBoxLayout(seite);
    listeGruppen = sicherheitsliste(u"listeGruppen"_s);
    rechteGruppen = sicherheitsliste(u"rechteGruppen"_s);
    auto *links = new QVBoxLayout;
    links->addWidget(new QLabel(u"Gruppen:"_s));
    links->addWidget(listeGruppen);
    auto *knoepfe = new QHBoxLayout;
    auto *neu = new QPushButton(u"Neue Gruppe"_s);
    neu->setObjectName(u"btnGruppeNeu"_s);
    auto *loeschen = new QPushButton(u"Gruppe löschen"_s);
    loeschen->setObjectName(u"btnGruppeLoeschen"_s);
    knoepfe->addWidget(neu);
    knoepfe->addWidget(loeschen);
    links->addLayout(knoepfe);
    auto *rechts = new QVBoxLayout;
    rechts->addWidget(new QLabel(u"Rechte der Gruppe:"_s));
    rechts->addWidget(rechteGruppen);
    spalten->addLayout(links);
    spalten->addLayout(rechts);
    connect(neu, &QPushButton::clicked, this, &TSicherheitsdialog::gruppeNeuClick);
    connect(loeschen, &QPushButton::clicked, this, &TSicherheitsdialog::gruppeLoeschenClick);
    // Choosing another group reloads its ticks from the database instead of keeping them per group
    // in memory.
    connect(listeGruppen, &QListWidget::currentRowChanged, this, [this] { gruppenrechteZeigen(); });
    connect(rechteGruppen, &QListWidget::itemChanged, this,
        [this](QListWidgetItem *eintrag) { rechtGeaendert(eintrag, true); });
    return seite;
}

QWidget *TSicherheitsdialog::baueZugehoerigkeitsseite()
{
    auto *seite = new QWidget;
    auto *spalten = new QHBoxLayout(seite);
    listeMitglieder = sicherheitsliste(u"listeMitglieder"_s);
    auswahlGruppe = new QComboBox;
    auswahlGruppe->setObjectName(u"auswahlGruppe"_s);
    spalten->addWidget(listeMitglieder);
    auto *rechts = new QVBoxLayout;
    rechts->addWidget(new QLabel(u"Gruppe des Benutzers:"_s));
    rechts->addWidget(auswahlGruppe);
    rechts->addStretch(1);
    spalten->addLayout(rechts);
    connect(listeMitglieder, &QListWidget::currentRowChanged, this, [this] { zugehoerigkeitZeigen(); });
    // Only a choice by the user emits activated, so zugehoerigkeitZeigen() can set the index
    // without storing a membership again.
    connect(auswahlGruppe, &QComboBox::activated, this, [this] {
        const QString benutzer = gewaehlterText(*listeMitglieder);
        if (benutzer.isEmpty())
            return;
        // The entry "(keine Gruppe)" carries an empty string, which gruppeZuordnen() takes as
        // leaving the group.
        sicherheitsaenderung(
            [&] { gruppeZuordnen(*m_db, benutzer, auswahlGruppe->currentData().toString()); });
        // Reads the membership back, so after a failed change the box returns to the stored group
        // instead of showing the rejected choice.
        zugehoerigkeitZeigen();
    });
    return seite;
}

// Rebuilds all master lists from the database, after which the first row of each is chosen again.
// A row chosen earlier is not restored, and a group just created is not selected.
void TSicherheitsdialog::listenFuellen()
{
    m_fuellt = true;
    listeBenutzer->clear();
    listeMitglieder->clear();
    listeGruppen->clear();
    auswahlGruppe->clear();
    sicherheitsaenderung([&] {
        for (const Benutzereintrag &b : benutzerLaden(*m_db)) {
            const QString text = b.aktiv ? b.loginName : b.loginName + u" (deaktiviert)"_s;
            // Both lists get the same users, each with its own item, because a QListWidgetItem
            // belongs to one list. The login name is stored apart from the label for
            // gewaehlterText().
            for (QListWidget *liste : { listeBenutzer, listeMitglieder }) {
                auto *eintrag = new QListWidgetItem(text, liste);
                eintrag->setData(Qt::UserRole, b.loginName);
            }
        }
        // This entry must come first: zugehoerigkeitZeigen() falls back to index 0 when it finds
        // no group.
        auswahlGruppe->addItem(u"(keine Gruppe)"_s, QString());
        for (const QString &gruppe : gruppenLaden(*m_db)) {
            auto *eintrag = new QListWidgetItem(gruppe, listeGruppen);
            eintrag->setData(Qt::UserRole, gruppe);
            auswahlGruppe->addItem(gruppe, gruppe);
        }
    });
    m_fuellt = false;
    for (QListWidget *liste : { listeBenutzer, listeMitglieder, listeGruppen })
        if (liste->count() > 0)
            liste->setCurrentRow(0);
    // An empty list signals no new row, for instance after the last group was deleted. These calls
    // then clear and disable the details that depend on it.
    benutzerrechteZeigen();
    gruppenrechteZeigen();
    zugehoerigkeitZeigen();
}

// Lists every right that can be given and ticks those in erteilt. A granted right that
// vergebbareRechte() does not return gets no line.
void TSicherheitsdialog::rechteZeigen(QListWidget &rechte, const QStringList &erteilt)
{
    // Setting a check state emits itemChanged. Without the flag, each tick placed here would go
    // through rechtGeaendert() and be written to the database.
    m_fuellt = true;
    rechte.clear();
    QStringList alle;
    sicherheitsaenderung([&] { alle = vergebbareRechte(*m_db); });
    for (const QString &recht : alle) {
        auto *eintrag = new QListWidgetItem(recht, &rechte);
        eintrag->setFlags(eintrag->flags() | Qt::ItemIsUserCheckable);
        eintrag->setCheckState(erteilt.contains(recht) ? Qt::Checked : Qt::Unchecked);
    }
    m_fuellt = false;
}

void TSicherheitsdialog::benutzerrechteZeigen()
{
    const QString benutzer = gewaehlterText(*listeBenutzer);
    QStringList erteilt;
    // Without a chosen user no query is made; the rights then appear unticked and the list is
    // disabled.
    if (!benutzer.isEmpty())
        sicherheitsaenderung([&] { erteilt = benutzerrechte(*m_db, benutzer); });
    rechteZeigen(*rechteBenutzer, erteilt);
    rechteBenutzer->setEnabled(!benutzer.isEmpty());
}

void TSicherheitsdialog::gruppenrechteZeigen()
{
    const QString gruppe = gewaehlterText(*listeGruppen);
    QStringList erteilt;
    if (!gruppe.isEmpty())
        sicherheitsaenderung([&] { erteilt = gruppenrechte(*m_db, gruppe); });
    rechteZeigen(*rechteGruppen, erteilt);
    // With no group chosen there is no holder to grant a right to, so the list cannot be used.
    rechteGruppen->setEnabled(!gruppe.isEmpty());
}

void TSicherheitsdialog::zugehoerigkeitZeigen()
{
    const QString benutzer = gewaehlterText(*listeMitglieder);
    QString gruppe;
    if (!benutzer.isEmpty())
        sicherheitsaenderung([&] { gruppe = gruppeVon(*m_db, benutzer); });
    // findData() gives -1 for a group that is not in the box; the maximum with 0 turns that into
    // "(keine Gruppe)". A group at index 2 stays at 2.
    auswahlGruppe->setCurrentIndex(std::max(0, auswahlGruppe->findData(gruppe)));
    auswahlGruppe->setEnabled(!benutzer.isEmpty());
}

void TSicherheitsdialog::rechtGeaendert(QListWidgetItem *eintrag, bool gruppe)
{
    // Ticks placed by rechteZeigen() end here and only those of the user go on.
    if (m_fuellt)
        return;
    // The flag picks the list that names the holder here and, further down, the table that is
    // written. The two must agree, or a right would go to a holder of the other kind.
    const QString wer = gewaehlterText(gruppe ? *listeGruppen : *listeBenutzer);
    if (wer.isEmpty())
        return;
    const bool erteilt = eintrag->checkState() == Qt::Checked;
    sicherheitsaenderung([&] {
        // The text of the entry is the name of the right itself, as rechteZeigen() adds nothing to
        // it, so it can be stored directly.
        if (gruppe)
            gruppenrechtSetzen(*m_db, wer, eintrag->text(), erteilt);
        else
            benutzerrechtSetzen(*m_db, wer, eintrag->text(), erteilt);
    });
}

void TSicherheitsdialog::gruppeNeuClick()
{
    const std::optional<QString> name = gruppennameFragen();
    if (!name)
        return;
    // A cancelled input has ended above, while an empty name reaches gruppeAnlegen(), which
    // throws, and the user sees its message. The lists are rebuilt only after a success, so a
    // refusal keeps the current selection.
    if (sicherheitsaenderung([&] { gruppeAnlegen(*m_db, *name); }))
        listenFuellen();
}

void TSicherheitsdialog::gruppeLoeschenClick()
{
    const QString gruppe = gewaehlterText(*listeGruppen);
    // The selection is checked first, so the question appears only when there is a group to
    // delete. Refusing it changes nothing.
    if (gruppe.isEmpty() || !meldungen().ask(u"Gruppe %1 löschen?"_s.arg(gruppe)))
        return;
    // The rebuild also takes the group out of the combo box and reads the membership of the chosen
    // user again, since deleting a group removes its memberships.
    if (sicherheitsaenderung([&] { gruppeLoeschen(*m_db, gruppe); }))
        listenFuellen();
}
