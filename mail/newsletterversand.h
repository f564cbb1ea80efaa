#pragma once

#include "mail/mailregeln.h"
#include "platform/mail/mailclient.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class MessageSink;

// The dispatch of a newsletter, without its window: the addresses go out as blind copies in
// messages of up to 45 each, every message with the one copy address; a copy of every message
// is kept in the folder mailings/.
namespace newsletter {

inline constexpr int stapelgroesse = 45;

// The number of messages for that many addresses: n / 45 rounded up, 0 for none.
int nachrichtenFuer(int adressen);

// The folder of the message copies: mailings/ below the file-store folder of a network
// installation (its DateiAblagePfad), or below the program folder when there is none; with a slash.
QString kopienordner(const QString &ablageordner, const QString &programmpfad);

// "YYYYMMDD_hhmmss_<nummer>_gesendet.eml" or "..._nicht_gesendet.eml".
QString kopiename(const QDateTime &start, int nummer, bool gesendet);

// The column Anlagen: each path followed by a line feed (no paths, empty text).
QString anlagentext(const QStringList &pfade);
// The paths of the column Anlagen whose files still exist, in order.
QStringList vorhandeneAnlagen(const QString &anlagentext);

// One row of the address list.
struct Adresse
{
    QString email;
    double referenz = 0;
};

// What the newsletter sends.
struct Inhalt
{
    QString absenderName;
    QString absenderAdresse;
    QString kopieAdresse; // "CC:"
    QString betreff;
    QString text; // plain lines
    QStringList anlagen; // full paths, in list order
    int prioritaet = 2; // 0 highest .. 4 lowest, as the newsletter stores it
    bool empfangsbestaetigung = false;
};

// One message of a dispatch, to the copy address and these blind copies.
kalvero::mail::ComposedMail nachricht(const Inhalt &inhalt, const QStringList &blindkopien);

// The seams of a dispatch: where copies go, the transport and what the window shows.
struct Umgebung
{
    QString kopienordner;
    QString arbeitsordner; // the scratch copy gesendet.eml
    std::function<void(const kalvero::mail::ServerAccount &, const QString &from,
        const QStringList &recipients, const QByteArray &bytes, const kalvero::mail::SendProgress &)>
        senden = kalvero::mail::sendSmtpData;
    std::function<void(int nummer, int gesamt)> nachrichtBegonnen = [](int, int) {};
    std::function<void(qint64 erledigt, qint64 gesamt)> uebertragung = [](qint64, qint64) {};
    std::function<void(int versendet)> nachrichtFertig = [](int) {};
};

struct Ergebnis
{
    bool verbunden = true; // false: the server was not reached, nothing went out
    QDateTime start;
    int nachrichten = 0;
    QList<int> fehlgeschlagen; // the numbers of the messages that were not sent
    QList<Adresse> erreicht; // the addresses of the messages that were sent
    QStringList kopien; // the file names in the copy folder, in order
};

// Sends the newsletter to the addresses (rows whose contact refuses newsletters are left out
// by the caller). A message that fails is saved as "_nicht_gesendet.eml", reported with its
// number and the dispatch goes on; the first message failing to reach the server ends the
// dispatch with "keine Verbindung zum Mailserver möglich".
Ergebnis versenden(const Inhalt &inhalt, const QList<Adresse> &adressen, const Versandkonto &konto,
    const Umgebung &umgebung, MessageSink &meldung);

// The closing question of a dispatch: "verschickt" only when every message went out.
QString abschlussfrage(const Ergebnis &ergebnis, const QString &kopienordner);

} // namespace newsletter

// Appends one row to Mailings per contact key (Art 1 serial letter, 2 newsletter), all in one
// transaction. Throws db::DbError.
void mailingsEintragen(kalvero::db::Connection &db, const QList<double> &referenzen, const QDateTime &datum,
    int art, const QString &bezeichnung);
