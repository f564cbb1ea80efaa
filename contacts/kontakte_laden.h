#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// Loading the contact window's contact and its detail lists, without any widget: the
// window calls it, tests and the benchmark call it directly. Works on the data module's
// datasets and owns the window's own three queries (navigator, mailings, calls).
class Kontaktlader : public QObject
{
    Q_OBJECT

public:
    // The tabs whose lists are loaded only while the tab is shown.
    enum class Reiter {
        KundenInfo,
        Stammdaten,
        Abschluesse,
        Depot,
        Dokumente,
        Briefe,
        Emails,
        Mailings,
        Telefonate
    };

    // The first entry of the depot-name filter: no filter.
    static QString alleDepotwerte();

    explicit Kontaktlader(QObject *parent = nullptr);
    ~Kontaktlader() override;

    kalvero::db::QueryDataset *queryNavi() const
    {
        return m_queryNavi;
    }
    kalvero::db::QueryDataset *queryMailings() const
    {
        return m_queryMailings;
    }
    kalvero::db::QueryDataset *queryTelefonate() const
    {
        return m_queryTelefonate;
    }

    // Saves the contact's pending change. An edit without a change is cancelled, so
    // merely looking at a contact never writes it; a new row without a change stays
    // until the user saves or cancels it. A failing save throws (the row stays in edit
    // with what the user typed).
    static void kontaktSichern();
    // Drops a new row that holds nothing typed: it is never left pending for a later save to
    // stop at its empty surname.
    static void unberuehrteNeueZeileVerwerfen();

    // Opens the navigator (keys and names of all contacts in name order) on the main connection.
    void naviOeffnen();

    // Loads the contact named by pw().aktuelleReferenz into tablestamm ("" = first contact in
    // name order, "NEU" = the first contact, then a new one appended). A pending change is
    // saved first; when that fails the exception passes and the previous contact stays.
    void belegholen();

    // Reloads the detail lists of the shown contact. The lists of the correspondence tabs are
    // loaded only for the tab shown; depotname filters the portfolio lists (empty or
    // alleDepotwerte() = all). Returns the depot names of the contact for the filter list.
    QStringList kalkstatus(Reiter reiter, bool erledigteWiedervorlagen);

    // The portfolio lists of the shown contact, limited to one depot name (or all).
    void depotsLaden(const QString &depotname);

    // Puts the navigator on the contact loaded last; when it is not there, the navigator is
    // read again first (contacts made since). The navigator buttons call it before they move.
    void naviPositionieren();

    // The contact's archive folder ("" while it has no archive reference).
    QString archivordner() const
    {
        return m_archivordner;
    }

signals:
    // The contact is open, before a new one is appended ("NEU"): the details of the
    // contact shown now can be loaded.
    void geoeffnet();
    // After every completed load of belegholen().
    void geladen();

private:
    static void neueZeileFesthalten();
    bool naviAuf(double schluessel);
    double referenz() const;
    // The key the contact's lists are read with: a null one (no row) while no saved contact is shown.
    QVariant listenschluessel() const;
    void rechnungsertragAuffrischen(double referenz);
    void archivreferenzSicherstellen(double referenz);
    void leistungsspiegelAnlegen(double referenz);

    kalvero::db::QueryDataset *m_queryNavi;
    kalvero::db::QueryDataset *m_queryMailings;
    kalvero::db::QueryDataset *m_queryTelefonate;
    QString m_archivordner;
    QVariant m_naviSchluessel; // the contact the navigator is to be put on; null when it is
};
