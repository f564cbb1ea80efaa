#pragma once

#include <QWidget>
#include <memory>

class QTableView;
class Listenmodell;
class TDatensatzleiste;

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// The page "Liste der Mailings" of the mail merge (Art 1) and the newsletter (Art 2): the
// mailings of that kind (Referenz as a link to the contact, Datum, Bezeichnung), record moves,
// "Bericht in Excel exportieren" ("Mailings.xls") and help ("mailings.htm"). laden() reads
// them again; the windows call it when the page is chosen.
class TMailingliste : public QWidget
{
    Q_OBJECT

public:
    TMailingliste(int art, std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TMailingliste() override;

    void setVerbindung(std::shared_ptr<kalvero::db::Connection> verbindung);
    void laden();
    void schliessen();

    kalvero::db::QueryDataset &mailings() const;
    QTableView &gitter() const;

private:
    std::unique_ptr<kalvero::db::QueryDataset> m_mailings;
    QTableView *m_gitter;
    Listenmodell *m_modell;
};
