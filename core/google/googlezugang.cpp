/*
 * Sends authorised requests to Google and manages the tokens they need. senden and pruefen go
 * through einmalSenden and, on a 401, through auffrischen, which trades the refresh token for a
 * new access token. When that is not possible, anmeldungStarten runs the consent in the browser
 * and reports the outcome by signal. The paths share the token store, and setzeClient must have
 * supplied a client id before a refresh or a consent can work.
 */
#include "core/google/googlezugang.h"

#include "core/common/tokenablage.h"
#include "platform/net/httptransfer.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QUrlQuery>

namespace {

// The names under which the tokens lie in the store; after a change, tokens stored earlier would
// not be found and a new consent would be needed.
const QString zugriffsschluessel = QStringLiteral("access");
const QString erneuerungsschluessel = QStringLiteral("refresh");

void desktopbrowser(const QUrl &adresse)
{
    QDesktopServices::openUrl(adresse);
}

Googlezugang::Browser &browser()
{
    // One opener for the whole process, created on first use. Handing it out by reference lets
    // setzeBrowser replace it for all instances, including a consent that has already been
    // prepared.
    static Googlezugang::Browser oeffnen = desktopbrowser;
    return oeffnen;
}

// Tokens and the client secret travel only encrypted; plain HTTP is taken only on this machine
// (a test server or a local stand-in).
void verschluesseltOderLokal(const QString &adresse)
{
    const QUrl url(adresse);
    if (url.scheme() == u"https" || (url.scheme() == u"http" && QHostAddress(url.host()).isLoopback()))
        return;
    throw Googlefehler(QStringLiteral("Die Google-Adresse %1 ist nicht verschlüsselt (HTTPS); an sie wird keine "
                                      "Anmeldung gesendet.")
                           .arg(url.toString(QUrl::RemoveQuery)),
        0);
}

// The address check sits here so that einmalSenden and auffrischen throw before a token or secret
// leaves the machine. The consent flow builds its own requests, so anmeldungStarten has to check
// its addresses itself.
kalvero::net::HttpRequest anfrage(const QString &adresse)
{
    verschluesseltOderLokal(adresse);
    kalvero::net::HttpRequest r;
    r.url = adresse;
    r.deadlineMs = Googlezugang::fristMs;
    r.stallTimeoutMs = Googlezugang::stillstandMs;
    return r;
}

} // namespace

Googlefehler::Googlefehler(const QString &meldung, int status)
    : kalvero::Error(meldung)
    , m_status(status)
{ }

Googlezugang::Googlezugang(Tokenablage &tokens, QString tokenadresse, QString anmeldeadresse, QString scope,
    QString pruefadresse, QObject *parent)
    : QObject(parent)
    , m_tokens(tokens)
    , m_tokenadresse(std::move(tokenadresse))
    , m_anmeldeadresse(std::move(anmeldeadresse))
    , m_scope(std::move(scope))
    , m_pruefadresse(std::move(pruefadresse))
{ }

Googlezugang::~Googlezugang() = default;

void Googlezugang::setzeBrowser(Browser oeffnen)
{
    browser() = oeffnen ? std::move(oeffnen) : Browser(desktopbrowser);
}

void Googlezugang::setzeClient(const Googleclient &client)
{
    m_client = client;
}

// Reports status and error text instead of throwing for them, so that the callers can react to a
// 401. The access token is read from the store on each call; that is how a repeat after
// auffrischen picks up the new one.
QByteArray Googlezugang::einmalSenden(
    const QByteArray &verb, const QString &adresse, const QByteArray &inhalt, int *status, QString *fehler) const
{
    kalvero::net::HttpRequest r = anfrage(adresse);
    r.headers.append({ "Authorization", "Bearer " + m_tokens.lesen(zugriffsschluessel).toUtf8() });
    QByteArray antwort;
    const kalvero::net::HttpResult ergebnis
        = kalvero::net::httpSend(r, verb, inhalt, inhalt.isEmpty() ? QByteArray() : "application/json", &antwort);
    *status = ergebnis.status;
    *fehler = ergebnis.error;
    return antwort;
}

QByteArray Googlezugang::senden(const QByteArray &verb, const QString &adresse, const QByteArray &inhalt)
{
    int status = 0;
    QString fehler;
    QByteArray antwort = einmalSenden(verb, adresse, inhalt, &status, &fehler);
    // One repeat at most: a second 401 falls through to the exception below, as does a refresh
    // that returned false.
    if (status == 401 && auffrischen())
        antwort = einmalSenden(verb, adresse, inhalt, &status, &fehler);
    // Tested before the general error, so that a refused login gets the message that asks for a
    // new connection.
    if (status == 401)
        throw Googlefehler(QStringLiteral("Google hat die Anmeldung abgelehnt. Bitte erneut „mit Google "
                                          "verbinden“ wählen."),
            status);
    if (!fehler.isEmpty())
        throw Googlefehler(QStringLiteral("Google antwortet nicht wie erwartet: %1").arg(fehler), status);
    return antwort;
}

bool Googlezugang::pruefen()
{
    // With no access token stored, a refresh is tried first; if that fails too, only a new consent
    // helps and no test request is sent.
    if (m_tokens.lesen(zugriffsschluessel).isEmpty() && !auffrischen())
        return false;
    int status = 0;
    QString fehler;
    einmalSenden("GET", m_pruefadresse, {}, &status, &fehler);
    if (status == 401 && auffrischen())
        einmalSenden("GET", m_pruefadresse, {}, &status, &fehler);
    // A 403 counts as not accepted as well: a token that is valid but lacks the scope also needs a
    // new consent.
    if (status == 401 || status == 403)
        return false;
    if (!fehler.isEmpty())
        throw Googlefehler(QStringLiteral("Google ist nicht erreichbar: %1").arg(fehler), status);
    return true;
}

bool Googlezugang::auffrischen()
{
    const QString erneuerung = m_tokens.lesen(erneuerungsschluessel);
    if (erneuerung.isEmpty() || m_client.id.isEmpty())
        return false;
    QUrlQuery formular;
    formular.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    formular.addQueryItem(QStringLiteral("refresh_token"), erneuerung);
    formular.addQueryItem(QStringLiteral("client_id"), m_client.id);
    formular.addQueryItem(QStringLiteral("client_secret"), m_client.geheimnis);
    QByteArray antwort;
    const kalvero::net::HttpResult ergebnis = kalvero::net::httpPost(anfrage(m_tokenadresse),
        formular.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded", &antwort);
    if (ergebnis.status == 400 || ergebnis.status == 401)
        return false; // the refresh token was withdrawn: the consent is needed again
    if (!ergebnis.ok())
        throw Googlefehler(QStringLiteral("Google ist nicht erreichbar: %1").arg(ergebnis.error), ergebnis.status);
    const QJsonObject token = QJsonDocument::fromJson(antwort).object();
    const QString zugriff = token.value(QStringLiteral("access_token")).toString();
    if (zugriff.isEmpty())
        return false;
    // The answer may carry no new refresh token; the current one is then written back and stays in
    // use.
    tokensSpeichern(zugriff, token.value(QStringLiteral("refresh_token")).toString(erneuerung));
    return true;
}

void Googlezugang::tokensSpeichern(const QString &access, const QString &refresh)
{
    m_tokens.schreiben(zugriffsschluessel, access);
    // An empty value must not overwrite the stored refresh token, or the next expiry would demand
    // a new consent.
    if (!refresh.isEmpty())
        m_tokens.schreiben(erneuerungsschluessel, refresh);
}

void Googlezugang::anmeldungStarten()
{
    if (m_client.id.isEmpty())
        throw Googlefehler(QStringLiteral("Für die Verbindung mit Google fehlt die Client-ID der Installation "
                                          "(GoogleClientID in installation.ini)."),
            0);
    verschluesseltOderLokal(m_anmeldeadresse);
    verschluesseltOderLokal(m_tokenadresse);
    constexpr qint64 offenMs = 120000;
    // A second call after 30 seconds does nothing, one after 130 seconds replaces the open
    // consent. m_ablauf turns null by itself once the flow is deleted, so a finished consent does
    // not block a new one.
    if (m_ablauf && m_ablaufSeit.elapsed() < offenMs)
        return;
    if (m_ablauf)
        m_ablauf->deleteLater(); // an earlier consent that was never finished
    m_ablaufSeit.start();
    // The flow belongs to this object and the reply handler to the flow, so deleting the flow also
    // ends its listener.
    auto *ablauf = new QOAuth2AuthorizationCodeFlow(this);
    m_ablauf = ablauf;
    ablauf->setAuthorizationUrl(QUrl(m_anmeldeadresse));
    ablauf->setAccessTokenUrl(QUrl(m_tokenadresse));
    ablauf->setClientIdentifier(m_client.id);
    ablauf->setClientIdentifierSharedKey(m_client.geheimnis);
    ablauf->setScope(m_scope);
    // Port 0: the loopback redirect listens on a free port of 127.0.0.1.
    auto *empfang = new QOAuthHttpServerReplyHandler(0, ablauf);
    ablauf->setReplyHandler(empfang);
    ablauf->setModifyParametersFunction([](QAbstractOAuth::Stage stufe, QMultiMap<QString, QVariant> *parameter) {
        if (stufe == QAbstractOAuth::Stage::RequestingAuthorization) {
            // Without these Google hands out no refresh token, and the consent would be asked daily.
            parameter->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
            parameter->insert(QStringLiteral("prompt"), QStringLiteral("consent"));
        } else if (stufe == QAbstractOAuth::Stage::RequestingAccessToken) {
            // The reply handler hands the code on percent-encoded; the token endpoint wants it plain.
            const QString code = parameter->value(QStringLiteral("code")).toString();
            parameter->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
        }
    });
    connect(ablauf, &QAbstractOAuth::authorizeWithBrowser, this, [](const QUrl &adresse) { browser()(adresse); });
    // The tokens are stored before verbunden goes out, so a receiver can send requests at once.
    // The flow is the sender of this signal and must outlive the handler, hence deleteLater.
    connect(ablauf, &QAbstractOAuth::granted, this, [this, ablauf] {
        tokensSpeichern(ablauf->token(), ablauf->refreshToken());
        ablauf->deleteLater(); // closes the loopback port
        emit verbunden();
    });
    connect(ablauf, &QAbstractOAuth2::error, this, [this, ablauf](const QString &fehler, const QString &beschreibung) {
        ablauf->deleteLater(); // closes the loopback port
        // A late error from a consent already replaced must not clear the pointer to the newer
        // one.
        if (m_ablauf == ablauf)
            m_ablauf.clear(); // the next attempt opens a new consent at once
        const QString grund = beschreibung.isEmpty() ? fehler : beschreibung;
        emit abgelehnt(fehler == u"access_denied"
                ? QStringLiteral("Die Verbindung mit Google wurde im Browser abgelehnt.")
                : QStringLiteral("Google hat die Anmeldung nicht erteilt: %1").arg(grund));
    });
    // Comes last because it triggers authorizeWithBrowser, which needs the connections above. The
    // outcome arrives later through granted or error.
    ablauf->grant();
}
