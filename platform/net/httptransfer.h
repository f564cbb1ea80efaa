#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace kalvero::net {

// One HTTP exchange with a host that may be slow, down or hostile. The calls wait
// with an event loop that takes no user input, so the caller's windows keep painting.
struct HttpRequest
{
    QString url;
    // HTTP basic authentication, sent with the request. Refused for any address that
    // is not HTTPS, so a password never crosses the network in clear.
    QString user;
    QString password;
    // Further request headers (a bearer token, an accept type). Never logged.
    QList<QPair<QByteArray, QByteArray>> headers;
    int stallTimeoutMs = 8000; // no byte for this long ends the transfer
    int deadlineMs = 0; // the whole transfer; 0: no limit beyond the stall time-out
    qint64 maxBytes = qint64(16) << 20;
    // When set, a download is kept only when its body has exactly this SHA-256
    // (raw 32 bytes) and, with expectedSize >= 0, this size.
    QByteArray expectedSha256;
    qint64 expectedSize = -1;
    // Told the bytes of the body received so far and the announced total (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> progress;
};

struct HttpResult
{
    int status = 0; // HTTP status; 0 when no answer came
    QString error; // German reason; empty after a complete 2xx answer
    qint64 bytes = 0; // body bytes received
    QByteArray sha256; // of the body, raw 32 bytes
    bool ok() const
    {
        return error.isEmpty();
    }
};

// GET into memory (at most maxBytes).
HttpResult httpGet(const HttpRequest &request, QByteArray *body);

// POST of body with the given content type; the answer's body into answer.
HttpResult httpPost(
    const HttpRequest &request, const QByteArray &body, const QByteArray &contentType, QByteArray *answer);

// Any verb ("PATCH", "DELETE", ...) with an optional body (sent when contentType is not
// empty); the answer's body into answer.
HttpResult httpSend(const HttpRequest &request, const QByteArray &verb, const QByteArray &body,
    const QByteArray &contentType, QByteArray *answer);

// GET into target. The body is written beside the target and renamed over it only
// after a complete 2xx answer (and a matching checksum when one is expected), so a
// cut-off transfer or an error page never replaces a file.
HttpResult httpDownload(const HttpRequest &request, const QString &target);

} // namespace kalvero::net
