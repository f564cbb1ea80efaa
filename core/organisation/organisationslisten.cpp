/*
 * Defines four organisation lists as fixed data and one window that edits whichever list it is
 * given. The window builds its table, grid and tool bar from the definition, opens the table when
 * shown and closes it when done. Before a deletion the bar's darfLoeschen hook counts the staff
 * records that still name the row, and any hit blocks it. Closing first saves an open row and is
 * refused if that fails.
 */
#include "core/organisation/organisationslisten.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QFontMetrics>
#include <QTableView>

using D = Datensatzknopf;

namespace {

const QList<Datensatzknopf> &organisationNeunKnoepfe()
{
    static const QList<Datensatzknopf> knoepfe { D::Erster, D::Vorheriger, D::Naechster, D::Letzter,
        D::Einfuegen, D::Loeschen, D::Bearbeiten, D::Uebernehmen, D::Abbrechen };
    return knoepfe;
}

} // namespace

const Organisationsliste &abteilungenListe()
{
    // The values follow the field order of Organisationsliste. The first four are all strings, so
    // a swapped pair would still compile. Being static, the definition outlives the windows, which
    // keep only a reference to it.
    static const Organisationsliste liste { QStringLiteral("Abteilungen"), QStringLiteral("Abteilungen"),
        QStringLiteral("Abteilungen"), QStringLiteral("Abteilung"), { { QStringLiteral("Abteilung"), 30 } },
        organisationNeunKnoepfe(), QStringLiteral("abteilungen.htm"), QStringLiteral("Abteilung") };
    return liste;
}

const Organisationsliste &arbeitsgruppenListe()
{
    // This list offers no Bearbeiten button, so it names its eight buttons itself.
    static const Organisationsliste liste { QStringLiteral("Arbeitsgruppen"),
        QStringLiteral("Arbeitsgruppen"), QStringLiteral("Arbeitsgruppen"), QStringLiteral("Arbeitsgruppe"),
        { { QStringLiteral("Arbeitsgruppe"), 30 } },
        { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Einfuegen, D::Loeschen, D::Uebernehmen,
            D::Abbrechen },
        QStringLiteral("arbeitsgruppen.htm"), QStringLiteral("Arbeitsgruppe") };
    return liste;
}

const Organisationsliste &arbeitsplanListe()
{
    // The only list whose key and staff column differ: Bezeichnung in its own table is matched
    // against BezeichnungArbeitsplan in personal. It is also the only one with Aktualisieren, as
    // its tenth button.
    static const Organisationsliste liste { QStringLiteral("Arbeitsplan"), QStringLiteral("Arbeitsplan"),
        QStringLiteral("Arbeitsplan"), QStringLiteral("Bezeichnung"),
        { { QStringLiteral("Bezeichnung"), 30 }, { QStringLiteral("MO"), 10 }, { QStringLiteral("DI"), 10 },
            { QStringLiteral("MI"), 10 }, { QStringLiteral("DO"), 10 }, { QStringLiteral("FR"), 10 },
            { QStringLiteral("SA"), 10 }, { QStringLiteral("SO"), 10 } },
        organisationNeunKnoepfe() + QList<Datensatzknopf> { D::Aktualisieren },
        QStringLiteral("Arbeitsplan.htm"), QStringLiteral("BezeichnungArbeitsplan") };
    return liste;
}

const Organisationsliste &betriebsstaettenListe()
{
    // The bar adds buttons in the order given, so this one starts with Vorheriger and ends with
    // Einfuegen.
    static const Organisationsliste liste { QStringLiteral("Betriebsstaetten"),
        QStringLiteral("Betriebsstaetten"), QStringLiteral("Betriebsstaetten"),
        QStringLiteral("Betriebsstaette"), { { QStringLiteral("Betriebsstaette"), 50 } },
        { D::Vorheriger, D::Naechster, D::Loeschen, D::Abbrechen, D::Erster, D::Letzter, D::Uebernehmen,
            D::Einfuegen },
        QStringLiteral("betriebsstatte.htm"), QStringLiteral("Betriebsstaette") };
    return liste;
}

// A column name cannot be a bound parameter and is put into the text, while the value itself is
// bound.
int organisationVerwendet(kalvero::db::Connection &db, const Organisationsliste &liste, const QVariant &wert)
{
    // The column comes from the fixed list definitions above, never from input.
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM personal WHERE %1 = :wert").arg(liste.personalfeld),
            { { QStringLiteral("wert"), wert } })
        .toInt();
}

bool organisationLoeschenErlaubt(
    kalvero::db::Connection &db, const Organisationsliste &liste, const QVariant &wert)
{
    // An exception from the count also keeps the row, because the bar runs this check inside
    // ausfuehren, ahead of the deletion.
    const int anzahl = organisationVerwendet(db, liste, wert);
    if (anzahl == 0)
        return true;
    meldungen().warning(
        QStringLiteral("„%1“ ist noch %2 Mitarbeiter(n) zugeordnet und kann nicht gelöscht werden. "
                       "Ändern Sie zuerst die Mitarbeiter.")
            .arg(wert.toString())
            .arg(anzahl));
    return false;
}

// liste is kept by reference and must outlive the window, which the static definitions do.
TOrganisationsfenster::TOrganisationsfenster(
    const Organisationsliste &liste, std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent)
    : QDialog(parent)
    , m_liste(liste)
    , m_tabelle(std::make_unique<kalvero::db::TableDataset>(verbindung))
    , m_gitter(new QTableView)
    , m_leiste(new TDatensatzleiste(liste.knoepfe))
{
    setObjectName(liste.fenster);
    setWindowTitle(liste.caption);
    m_tabelle->setTableName(liste.tabelle);
    m_gitter->setObjectName(QStringLiteral("wwDBGrid1"));
    gitterBinden(*m_gitter, *new kalvero::db::DatasetModel(m_tabelle.get(), this), true);
    m_leiste->setDataset(m_tabelle.get());
    // The lambda holds its own share of the connection. The key is read from the current row when
    // the button is pressed, not when the window is built.
    m_leiste->darfLoeschen = [this, verbindung] {
        return organisationLoeschenErlaubt(*verbindung, m_liste, m_tabelle->value(m_liste.schluessel));
    };

    // The bar and the grid were created without a parent and get the window as theirs here.
    listenfensterAnordnen(*this, m_leiste, m_gitter, m_liste.hilfe);
    if (GF)
        GF->translation(this);
}

// Defined here because the header only declares TableDataset, and unique_ptr needs the complete
// type to delete it.
TOrganisationsfenster::~TOrganisationsfenster() = default;

kalvero::db::TableDataset &TOrganisationsfenster::tabelle() const
{
    return *m_tabelle;
}

TDatensatzleiste &TOrganisationsfenster::leiste() const
{
    return *m_leiste;
}

QTableView &TOrganisationsfenster::wwDBGrid1() const
{
    return *m_gitter;
}

void TOrganisationsfenster::showEvent(QShowEvent *ereignis)
{
    // A window can be shown more than once, and a table that is already open stays as it is.
    // Opening comes before the column set-up, which works on the columns the model has at that
    // moment.
    if (!m_tabelle->active()) {
        try {
            m_tabelle->open();
        } catch (const kalvero::db::DbError &fehler) {
            meldungen().error(fehler.message());
        }
    }
    listenfensterVorbereiten(*this, *m_gitter, m_liste.spalten);
    QDialog::showEvent(ereignis);
}

// The grid saves an edited row when the user leaves it; closing saves it too.
void TOrganisationsfenster::done(int ergebnis)
{
    // "Schließen" and Escape both lead here, so leaving with Escape saves the open row too.
    // Returning without QDialog::done keeps the window open.
    if (!offeneZeileSpeichern(*m_tabelle))
        return;
    QDialog::done(ergebnis);
    m_tabelle->close();
}
