/*
 * Answers remote database requests over HTTP. ProcessRequest first lets authorized() settle the
 * login, then cuts the operation's name out of the path and hands it to answer(). A statement that
 * names a transaction goes to m_transactions, one without runs on a connection opened for that
 * request. Below ProcessRequest failures travel as exceptions, and it turns the types it knows
 * into a status, a kind and a message in JSON.
 */
#include "server/remotedbmodule.h"

#include "platform/db/errors.h"
#include "server/loginthrottle.h"
#include "server/remoteconfinement.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kalvero::server {

namespace {

// The request's operation, or a failure that has its own status.
class Refusal
{
public:
    Refusal(int status, QString kind, QString message)
        : status(status)
        , kind(std::move(kind))
        , message(std::move(message))
    { }
    int status;
    QString kind;
    QString message;
};

void sendJson(httplib::Response &response, int status, const QJsonObject &body)
{
    response.status = status;
    // Answers carry rows from the database, so no cache on the way may keep them.
    response.set_header("Cache-Control", "no-store");
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    response.set_content(json.constData(), size_t(json.size()), "application/json; charset=utf-8");
}

void sendError(httplib::Response &response, const Refusal &refusal)
{
    sendJson(response, refusal.status,
        QJsonObject {
            { QStringLiteral("error"), refusal.message }, { QStringLiteral("kind"), refusal.kind } });
}

QJsonObject requestBody(const httplib::Request &request)
{
    // An empty body counts as an empty object: "begin" needs no fields, and the other operations
    // then report the field they miss.
    if (request.body.empty())
        return QJsonObject();
    QJsonParseError error;
    // fromRawData does not copy the bytes; that works because the request outlives the parsing.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(request.body.data(), qsizetype(request.body.size())), &error);
    // A JSON array such as [1] parses without an error, so the object check is needed as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ProtocolError(QStringLiteral("Der Inhalt der Anfrage ist kein JSON-Objekt."));
    return document.object();
}

QString transactionId(const QJsonObject &body)
{
    // toString() gives an empty string for a missing field and for a value that is no string, such
    // as 5, so both end in the same error.
    const QString id = body.value(QStringLiteral("transaction")).toString();
    if (id.isEmpty())
        throw ProtocolError(QStringLiteral("Die Anfrage nennt keine Transaktion (\"transaction\")."));
    return id;
}

} // namespace

// The base path is lowered because ProcessRequest lowers the request path, too. The throttle is
// kept as a reference and must outlive the module.
TRemoteDBModule::TRemoteDBModule(RemoteDbSettings settings, QString basePath, LoginThrottle &throttle)
    : m_settings(std::move(settings))
    , m_basePath(basePath.toLower())
    , m_throttle(throttle)
    , m_transactions(
          m_settings.database, m_settings.busyTimeoutMs, m_settings.idleSeconds, m_settings.resultLimits)
{ }

void TRemoteDBModule::ProcessRequest(const httplib::Request &request, httplib::Response &response)
{
    if (!authorized(request, response))
        return;
    // Only the length of the base path is used, so the caller must route only paths below it to
    // here. With the base path "/db", "/DB/Execute" becomes "/execute" and then "execute".
    QString operation = QString::fromStdString(request.path).toLower().mid(m_basePath.size());
    while (operation.startsWith(QLatin1Char('/')))
        operation.remove(0, 1);
    try {
        // answer() is finished before sendJson touches the response, so a failure finds no
        // half-written success.
        sendJson(response, 200, answer(operation, request));
    } catch (const Refusal &refusal) {
        sendError(response, refusal);
    } catch (const ProtocolError &error) {
        sendError(response, Refusal(400, QStringLiteral("request"), error.message()));
    } catch (const StatementError &error) {
        sendError(response, Refusal(400, QStringLiteral("statement"), error.message()));
    } catch (const ResultTooLarge &) {
        sendError(response,
            Refusal(413, QStringLiteral("result"),
                QStringLiteral(
                    "Das Ergebnis ist zu groß; bitte mit LIMIT oder einem Schlüsselbereich seitenweise "
                    "lesen.")));
    } catch (const UnknownTransaction &) {
        sendError(response,
            Refusal(404, QStringLiteral("transaction"),
                QStringLiteral("Die Transaktion ist unbekannt oder schon beendet.")));
    } catch (const db::DbError &error) {
        QString message = error.message();
        if (!error.engineText().isEmpty())
            message += QLatin1Char(' ') + error.engineText();
        sendError(response, Refusal(503, QStringLiteral("database"), message));
    }
}

bool TRemoteDBModule::authorized(const httplib::Request &request, httplib::Response &response)
{
    const QString address = QString::fromStdString(request.remote_addr);
    const auto given = basicCredentials(request.get_header_value("Authorization"));
    const QString account = given ? given->user : QString();
    // The throttle is asked before the password is compared, so during the waiting time even the
    // right password gets 429. Without credentials the account is empty and the address still
    // counts.
    if (const int wait = m_throttle.waitSeconds(address, account); wait > 0) {
        response.set_header("Retry-After", std::to_string(wait));
        sendError(response,
            Refusal(429, QStringLiteral("login"),
                QStringLiteral("Zu viele fehlgeschlagene Anmeldungen; bitte später erneut versuchen.")));
        return false;
    }
    if (given && credentialsMatch(*given, m_settings.login)) {
        m_throttle.succeeded(address);
        return true;
    }
    // A request without readable credentials is no failed attempt: many clients send their first
    // one bare and wait for the 401 challenge.
    if (given)
        m_throttle.failed(address, account);
    response.set_header("WWW-Authenticate", "Basic realm=\"KalveroServer\", charset=\"UTF-8\"");
    sendError(response, Refusal(401, QStringLiteral("login"), QStringLiteral("Anmeldung erforderlich.")));
    return false;
}

QJsonObject TRemoteDBModule::answer(const QString &operation, const httplib::Request &request)
{
    const bool post = request.method == "POST";
    if (operation.isEmpty()) {
        if (request.method != "GET" && request.method != "HEAD")
            throw Refusal(405, QStringLiteral("request"), QStringLiteral("Hier ist nur GET erlaubt."));
        const bool postgres = m_settings.database.kind == DatabaseTarget::Kind::Postgres;
        return QJsonObject { { QStringLiteral("protocol"), QStringLiteral("kalvero-remotedb") },
            { QStringLiteral("version"), 1 },
            { QStringLiteral("dialect"),
                postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite") } };
    }
    // The name is checked before the method, so an unknown operation gives 404 with any method,
    // and a known one gives 405 unless it is sent by POST.
    const bool known = operation == u"execute" || operation == u"begin" || operation == u"commit"
        || operation == u"rollback";
    if (!known)
        throw Refusal(404, QStringLiteral("request"), QStringLiteral("Unbekannte Operation."));
    if (!post)
        throw Refusal(405, QStringLiteral("request"), QStringLiteral("Hier ist nur POST erlaubt."));
    const QJsonObject body = requestBody(request);
    if (operation == u"execute")
        return execute(body);
    if (operation == u"begin")
        return QJsonObject { { QStringLiteral("transaction"), m_transactions.begin() } };
    if (operation == u"commit")
        m_transactions.commit(transactionId(body));
    else
        m_transactions.rollback(transactionId(body));
    return QJsonObject();
}

QJsonObject TRemoteDBModule::execute(const QJsonObject &body)
{
    // The statement is parsed before the transaction is looked up, so a malformed one does not
    // renew the transaction's idle time.
    const RemoteStatement statement = parseStatement(body);
    // Presence decides, not the value: {"transaction": null} fails in transactionId() instead of
    // running quietly outside the transaction.
    if (body.contains(QStringLiteral("transaction")))
        return m_transactions.execute(transactionId(body), statement);
    // The connection lives for this one statement; runStatement has copied all rows into the
    // answer before it closes.
    RemoteConnection connection(m_settings.database, m_settings.busyTimeoutMs, m_settings.resultLimits);
    return runStatement(connection.connection(), statement, m_settings.resultLimits);
}

} // namespace kalvero::server
