#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace kalvero {
class PrivateMessageServer;
}

// The link to the call monitor, the installation's telephony program. The two programs
// exchange short texts over private local sockets of the user (platform/app/privatesocket.h):
// the main program asks the monitor to dial ("KDNR" + contact key + "RNR" + digits), the
// monitor asks the main program to open a contact ("KDNR" + contact key). A text travels as
// UTF-16LE followed by one byte of its terminating zero character; the monitor answers 50
// when it takes a dial request, the main program answers 50 to every request.

inline constexpr quint32 anrufmonitorAngenommen = 50;

// The dial text; empty when the number holds no digit. An empty key is sent as "0".
QString waehltext(const QString &Kundennummer, const QString &Rufnummer);
// The bytes of a text as they travel: 2 x characters + 1.
QByteArray anrufmonitorDaten(const QString &text);
// The text of received bytes: UTF-16LE up to the first zero character (an odd last byte is
// dropped).
QString anrufmonitorText(const QByteArray &daten);
// The contact key of a received open-contact text: the text must start with "KDNR" (exactly
// so); every "KDNR" is removed and the rest must be a whole number, otherwise the result is
// empty and the text is ignored.
QString empfangeneReferenz(const QString &text);

// The socket the call monitor listens on and the socket of the main program; both belong
// to the user and to the program folder.
QString anrufmonitorSocket();
QString hauptprogrammSocket();

// The monitor program as a program and its arguments (no shell ever sees them).
struct Anrufmonitorbefehl
{
    QString programm;
    QStringList argumente;
};
// From the setting [Benutzer] anrufmonitorbefehl; empty: "OstrelCallMonitor" in the program folder.
Anrufmonitorbefehl anrufmonitorbefehl(const QString &einstellung, const QString &programmpfad);
// The monitor may be started: its program is an executable file and the copy of the
// workstation settings that tells it the database lies in the program folder.
bool anrufmonitorStartbar(const Anrufmonitorbefehl &befehl, const QString &programmpfad);
// Starts the monitor detached, in the program folder; false when it could not be started.
bool anrufmonitorStarten(const Anrufmonitorbefehl &befehl, const QString &programmpfad);

// The dialling side. Nothing here waits: a request that has to start the monitor first
// looks for its socket every 200 ms for up to five seconds, then sends; the answer comes
// back through the callback.
class Anrufmonitor : public QObject
{
    Q_OBJECT
public:
    struct Umgebung
    {
        QString socket; // the monitor's socket
        std::function<bool()> starten; // starts the monitor when it may; false when not
        int startwartezeitMs = 5000;
        int antwortwartezeitMs = 5000;
    };
    explicit Anrufmonitor(Umgebung umgebung, QObject *parent = nullptr);

    // False at once when the number holds no digit (nothing is sent or started), or when the
    // monitor is not running and cannot be started. Otherwise true: the request is on its way
    // and `fertig` learns whether the monitor took it.
    bool waehlen(const QString &Kundennummer, const QString &Rufnummer, std::function<void(bool)> fertig = {});

private:
    void senden(const QString &text, const std::function<void(bool)> &fertig);
    void warten(const QString &text, const std::function<void(bool)> &fertig, int restMs);

    Umgebung m_umgebung;
};

// The receiving side of the main program: every request is answered with 50 at once; an
// open-contact request then hands its contact key to `oeffnen`.
class Anrufmonitorempfang : public QObject
{
    Q_OBJECT
public:
    explicit Anrufmonitorempfang(std::function<void(const QString &referenz)> oeffnen, QObject *parent = nullptr);
    bool lauschen(const QString &socket);

private:
    kalvero::PrivateMessageServer *m_server;
};
