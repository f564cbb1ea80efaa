#pragma once

#include "correspondence/heute/todayregeln.h"

#include <QWidget>
#include <array>
#include <memory>

class QDateEdit;
class QTableView;
class TTodaypanel;

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// The today view: what is due up to "Datum bis" (appointments, birthdays, open tasks,
// acquisition follow-ups and open follow-ups), each list in a panel that the user moves,
// resizes and folds; the places are kept in Today.INI. Reads only; appointments and follow-ups
// are changed in the appointment dialog. Kept for the run.
class TToday : public QWidget
{
    Q_OBJECT

public:
    TToday(std::shared_ptr<kalvero::db::Connection> verbindung, const QString &todayIni,
        QWidget *parent = nullptr);
    ~TToday() override;

    kalvero::db::QueryDataset &abfrage(Todayliste liste) const;
    TTodaypanel &panel(Todayliste liste) const;
    QDateEdit &DatumBis() const;

    // Reloads the five lists up to "Datum bis".
    void aktualisieren();
    // A double click on an appointment or follow-up row opens the appointment dialog.
    void terminOeffnen(Todayliste liste, int zeile);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void listeLaden(Todayliste liste);
    bool berichtVorbereiten();
    void lagenLaden();
    void lagenSpeichern();

    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    QString m_todayIni;
    std::array<std::unique_ptr<kalvero::db::QueryDataset>, todayListen> m_abfragen;
    std::array<TTodaypanel *, todayListen> m_panels {};
    QDateEdit *m_datumBis;
    Todaygrenzen m_grenzen;
};
