/*
 * Runs HTTP requests that block the caller until the reply ends, and puts the body in memory or in
 * a file. The public functions lead to transfer(), which checks the address, starts the request
 * and turns a local event loop while Qt's signals feed the body, piece by piece, through the size
 * limit and the hash into a sink. Refusals, timeouts and server errors come back as text in the
 * result. After a failure the memory buffer is cleared or the temporary file removed, and a
 * download gets its final name only at the end.
 */
#include "platform/net/httptransfer.h"

#include "platform/app/durablefile.h"
#include "platform/app/error.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>

namespace kalvero::net {

namespace {

// The body is handed on in pieces of at most this size; the reply buffers no more than
// a few of them, so a large download does not sit in memory.
constexpr qint64 readChunkBytes = qint64(1) << 20;
constexpr qint64 writeBehindBytes = qint64(8) << 20;

// Takes each chunk of the body as it arrives; false stops the transfer with the
// reason it set.
using BodySink = std::function<bool(const QByteArray &chunk, QString *reason)>;

QString checkedAddress(const HttpRequest &request, QUrl *url)
{
    *url = QUrl(request.url);
    const QString scheme = url->scheme().toLower();
    if (!url->isValid() || url->host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return QStringLiteral("Ungültige Adresse: %1").arg(request.url);
    if ((!request.user.isEmpty() || !request.password.isEmpty()) && scheme != u"https")
        return QStringLiteral("Zugangsdaten werden nur über eine verschlüsselte Verbindung (HTTPS) "
                              "gesendet; die Adresse %1 ist unverschlüsselt.")
            .arg(request.url);
    return {};
}

QNetworkRequest networkRequest(const HttpRequest &request, const QUrl &url)
{
    QNetworkRequest result(url);
    // With credentials (a user and password, or an Authorization header such as a bearer token)
    // a redirect may not lead to another host; without, never from HTTPS to HTTP.
    const bool credentials = !request.user.isEmpty() || !request.password.isEmpty();
    const bool authorization = std::any_of(request.headers.cbegin(), request.headers.cend(),
        [](const auto &header) { return header.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    // Same origin means scheme, host and port alike, so with credentials even a redirect from one
    // port to another on the same host is not followed.
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        credentials || authorization ? QNetworkRequest::SameOriginRedirectPolicy
                                     : QNetworkRequest::NoLessSafeRedirectPolicy);
    result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Counts only silence and starts afresh whenever bytes move; the limit on the whole transfer
    // is the timer in transfer().
    result.setTransferTimeout(request.stallTimeoutMs);
    result.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &[name, value] : request.headers)
        result.setRawHeader(name, value);
    // Set after the caller's headers, so it replaces an Authorization header among them. User "a"
    // with password "b" is sent as "Basic YTpi", the Base64 form of "a:b".
    if (credentials)
        result.setRawHeader(
            "Authorization", "Basic " + (request.user.toUtf8() + ':' + request.password.toUtf8()).toBase64());
    return result;
}

HttpResult transfer(const HttpRequest &request, const QByteArray &verb, const QByteArray *body,
    const QByteArray &contentType, const BodySink &sink)
{
    HttpResult result;
    QUrl url;
    result.error = checkedAddress(request, &url);
    if (!result.error.isEmpty())
        return result;

    // Declared before reply and so destroyed after it: the manager owns its replies and would
    // otherwise delete the one that reply still holds.
    QNetworkAccessManager network;
    QNetworkRequest networkReq = networkRequest(request, url);
    std::unique_ptr<QNetworkReply> reply;
    if (body && !contentType.isEmpty())
        networkReq.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (verb == "GET")
        reply.reset(network.get(networkReq));
    else if (verb == "POST")
        reply.reset(network.post(networkReq, body ? *body : QByteArray()));
    else if (body)
        reply.reset(network.sendCustomRequest(networkReq, verb, *body));
    else
        reply.reset(network.sendCustomRequest(networkReq, verb));
    reply->setReadBufferSize(4 * readChunkBytes);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString stopReason;
    QEventLoop waiting;
    // Keeps the first reason if it is called again. The reason is stored before abort(), which
    // makes the reply finish and so ends the event loop.
    const auto stop = [&](const QString &reason) {
        if (stopReason.isEmpty())
            stopReason = reason;
        reply->abort();
    };
    const auto zuGross = [&] {
        stop(QStringLiteral("Die Datei %1 ist größer als erlaubt (%2 Bytes).")
                 .arg(request.url)
                 .arg(request.maxBytes));
    };
    // An oversized body is refused by its announced length, before it is read. Without the header
    // the value is 0 and passes; the counting in readyRead then enforces the limit.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &waiting, [&] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > request.maxBytes)
            zuGross();
    });
    QByteArray chunk; // reused, so the body is not allocated piece by piece
    qint64 fehlerseite = 0;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &waiting, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body of an error page is never handed on, but it counts against the limit: a
        // server sending an endless error page would otherwise hold the transfer open.
        if (status < 200 || status >= 300) {
            // Read and dropped: left alone, the page could fill the reply's limited buffer and the
            // transfer would stand still.
            fehlerseite += reply->readAll().size();
            if (fehlerseite > request.maxBytes)
                zuGross();
            return;
        }
        while (reply->bytesAvailable() > 0 && stopReason.isEmpty()) {
            // With 2.5 MiB waiting, the loop takes 1, 1 and 0.5 MiB. The second resize() cuts the
            // chunk to what read() delivered, and to nothing when it returns -1.
            chunk.resize(std::min<qint64>(reply->bytesAvailable(), readChunkBytes));
            chunk.resize(std::max<qint64>(reply->read(chunk.data(), chunk.size()), 0));
            result.bytes += chunk.size();
            // Checked before the hash and the sink, so a chunk that passes the limit goes to
            // neither. Exactly maxBytes is still allowed.
            if (result.bytes > request.maxBytes) {
                zuGross();
                return;
            }
            hash.addData(chunk);
            QString reason;
            if (!sink(chunk, &reason))
                stop(reason);
            if (request.progress) {
                const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                request.progress(result.bytes, total > 0 ? total : -1);
            }
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &waiting, &QEventLoop::quit);
    QTimer deadline;
    if (request.deadlineMs > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &waiting,
            [&] { stop(QStringLiteral("Zeitüberschreitung beim Laden von %1.").arg(request.url)); });
        deadline.start(request.deadlineMs);
    }
    // User input waits until the loop ends, but timers and other network events still run, so code
    // of this thread can be entered again while a caller is waiting here.
    if (!reply->isFinished())
        waiting.exec(QEventLoop::ExcludeUserInputEvents);

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // These are the raw 32 bytes, not hex digits; expectedSha256 has to be in the same form to
    // match.
    result.sha256 = hash.result();
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // The order of these checks decides the message. abort() leaves the reply with a cancellation
    // error, so the reason stored by stop() comes first; a cancellation without one comes from the
    // stall timeout. The status is asked before the general error because Qt reports an error for
    // a 404 as well.
    if (!stopReason.isEmpty()) {
        result.error = stopReason;
    } else if (reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError) {
        result.error = QStringLiteral("Zeitüberschreitung beim Laden von %1.").arg(request.url);
    } else if (result.status != 0 && (result.status < 200 || result.status >= 300)) {
        result.error
            = QStringLiteral("Der Server meldet den Fehler %1 für %2.").arg(result.status).arg(request.url);
    } else if (result.status != 0 && announced > 0 && announced != result.bytes) {
        result.error = QStringLiteral("Die Übertragung von %1 ist unvollständig (%2 von %3 Bytes).")
                           .arg(request.url)
                           .arg(result.bytes)
                           .arg(announced);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = QStringLiteral("Keine Verbindung zu %1: %2").arg(request.url, reply->errorString());
    } else if (!request.expectedSha256.isEmpty()
        && (result.sha256 != request.expectedSha256
            || (request.expectedSize >= 0 && result.bytes != request.expectedSize))) {
        result.error = QStringLiteral("Die Datei %1 stimmt nicht mit ihrer Beschreibung überein "
                                      "(Prüfsumme oder Größe falsch).")
                           .arg(request.url);
    }
    return result;
}

BodySink intoMemory(QByteArray *body)
{
    // The sink keeps the pointer, so body must outlive the transfer. It never stops the transfer
    // itself: only maxBytes bounds the size.
    body->clear();
    return [body](const QByteArray &chunk, QString *) {
        body->append(chunk);
        return true;
    };
}

} // namespace

HttpResult httpGet(const HttpRequest &request, QByteArray *body)
{
    HttpResult result = transfer(request, "GET", nullptr, {}, intoMemory(body));
    if (!result.ok())
        body->clear();
    return result;
}

HttpResult httpPost(
    const HttpRequest &request, const QByteArray &body, const QByteArray &contentType, QByteArray *answer)
{
    return httpSend(request, "POST", body, contentType, answer);
}

HttpResult httpSend(const HttpRequest &request, const QByteArray &verb, const QByteArray &body,
    const QByteArray &contentType, QByteArray *answer)
{
    // The content type decides whether a body is sent: with an empty one, body is ignored.
    HttpResult result = transfer(
        request, verb, contentType.isEmpty() ? nullptr : &body, contentType, intoMemory(answer));
    if (!result.ok())
        answer->clear();
    return result;
}

HttpResult httpDownload(const HttpRequest &request, const QString &target)
{
    const QString temporary = temporaryNameBeside(target);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        HttpResult result;
        result.error = QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2")
                           .arg(temporary, file.errorString());
        return result;
    }
    qint64 written = 0;
    // File position up to which writing to disk has been started. With full 1 MiB chunks the first
    // call covers bytes 0 to 8 MiB, the next 8 to 16. file.flush() has to come first, as the
    // kernel can only write what has left QFile's buffer.
    qint64 handedToDisk = 0;
    HttpResult result = transfer(request, "GET", nullptr, {}, [&](const QByteArray &chunk, QString *reason) {
        if (file.write(chunk) == chunk.size()) {
            written += chunk.size();
            // The disk writes the file while the rest arrives, so the flush before the
            // rename has little left to do.
            if (written - handedToDisk >= writeBehindBytes && file.flush()) {
                ::sync_file_range(file.handle(), handedToDisk, written - handedToDisk, SYNC_FILE_RANGE_WRITE);
                handedToDisk = written;
            }
            return true;
        }
        *reason = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                      .arg(target, file.errorString());
        return false;
    });
    // The last bytes may still be in QFile's buffer, so a full disk can show up only here.
    if (result.ok() && !file.flush())
        result.error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                           .arg(target, file.errorString());
    file.close();
    if (result.ok()) {
        try {
            replaceFile(temporary, target);
            return result;
        } catch (const Error &error) {
            result.error = error.message();
        }
    }
    // Each failure after the opening ends here, so that a partial or mismatched download is not
    // kept.
    QFile::remove(temporary);
    return result;
}

} // namespace kalvero::net
