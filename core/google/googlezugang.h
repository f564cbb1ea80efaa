#pragma once

#include "core/google/googleadressen.h"
#include "platform/app/error.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QOAuth2AuthorizationCodeFlow;
class Tokenablage;

// A failed Google call: the German message and the HTTP status (0 without an answer).
class Googlefehler : public kalvero::Error
{
public:
    Googlefehler(const QString &meldung, int status);
    int status() const
    {
        return m_status;
    }

private:
    int m_status;
};

// One authorised Google client (calendar or contacts): its tokens in the token file,
// the test of the stored tokens, their refresh and the interactive consent in the
// browser with a loopback redirect on a free port. Every request has a deadline, so
// no call waits for Google without end. Tokens are never written to a message or the log.
class Googlezugang : public QObject
{
    Q_OBJECT

public:
    // scope: the one Google scope of the client; pruefadresse: a small GET that needs it.
    Googlezugang(Tokenablage &tokens, QString tokenadresse, QString anmeldeadresse, QString scope,
        QString pruefadresse, QObject *parent = nullptr);
    ~Googlezugang() override;

    void setzeClient(const Googleclient &client);

    // Whether the stored tokens are accepted; an expired access token is refreshed once.
    // Throws Googlefehler when Google cannot be reached.
    bool pruefen();
    // Opens Google's consent page in the browser; when the adviser agrees, the tokens are
    // stored and verbunden() is emitted; when Google answers with a refusal instead,
    // abgelehnt() is emitted and the next call opens the consent again at once. Returns at once.
    // A consent opened less than two minutes ago and still unanswered is not opened again.
    // Throws Googlefehler without a client.
    void anmeldungStarten();

    // An authorised request; a refused access token is refreshed and the request sent once
    // more. Returns the answer's body. Throws Googlefehler for any failure.
    QByteArray senden(const QByteArray &verb, const QString &adresse, const QByteArray &inhalt = {});

    // Per-request limits (milliseconds).
    static constexpr int fristMs = 30000;
    static constexpr int stillstandMs = 15000;

    // How the consent page is shown: the desktop's browser; tests put a stand-in here (empty:
    // the desktop's browser again).
    using Browser = std::function<void(const QUrl &)>;
    static void setzeBrowser(Browser browser);

signals:
    void verbunden();
    void abgelehnt(const QString &meldung);

private:
    bool auffrischen();
    void tokensSpeichern(const QString &access, const QString &refresh);
    QByteArray einmalSenden(const QByteArray &verb, const QString &adresse, const QByteArray &inhalt, int *status,
        QString *fehler) const;

    Tokenablage &m_tokens;
    QString m_tokenadresse;
    QString m_anmeldeadresse;
    QString m_scope;
    QString m_pruefadresse;
    Googleclient m_client;
    QPointer<QOAuth2AuthorizationCodeFlow> m_ablauf; // the open consent
    QElapsedTimer m_ablaufSeit;
};
