#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QSslSocket;

namespace kalvero::db {
class Connection;
}

// One staff member's incoming mail account.
struct Pop3Konto
{
    QString host;
    int port = 110;
    QString benutzer;
    QString passwort; // clear, in memory only
    bool ssl = false; // implicit TLS from the first byte
};

// The accounts of the staff whose mail the program fetches, with their passwords
// unprotected. A row whose password cannot be unprotected is left out; a failing
// statement ends the list with the rows read so far.
QList<Pop3Konto> pop3KontenLesen(kalvero::db::Connection &verbindung);

// Counts the messages waiting on POP3 servers (STAT) without blocking the event
// loop: the accounts are asked one after another, each with a short connect
// time-out and a time-out for every answer. An account that fails is skipped.
class Pop3Zaehler : public QObject
{
    Q_OBJECT

public:
    explicit Pop3Zaehler(QObject *parent = nullptr);
    ~Pop3Zaehler() override;

    void setzeZeitlimits(int verbindenMs, int antwortMs);

    // Starts a count over the accounts; fertig() follows, also for an empty list.
    // Ignored while a count runs.
    void starten(QList<Pop3Konto> konten);
    bool laeuft() const
    {
        return m_laeuft;
    }

signals:
    void fertig(int anzahl);

private:
    enum class Schritt { Gruss, Benutzer, Passwort, Stat };

    void naechstesKonto();
    void zeilenLesen();
    void antwort(const QByteArray &zeile);
    void senden(const QByteArray &befehl);
    void kontoBeenden(std::optional<int> anzahl);

    QList<Pop3Konto> m_konten;
    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_zeitlimit;
    Schritt m_schritt = Schritt::Gruss;
    int m_verbindenMs = 1000;
    int m_antwortMs = 5000;
    int m_summe = 0;
    bool m_laeuft = false;
};
