/*
 * Sends data to a web address in two forms and waits for the answer. formularSenden converts
 * fields to Windows-1252, posts them through Qt directly and returns status, content and error
 * text, so a caller can tell a refusal from silence. sendehttp posts finished JSON text as UTF-8
 * through the platform's HTTP layer and returns just the answer's text.
 */
#include "core/online/webpost.h"

#include "platform/app/windows1252.h"
#include "platform/net/httptransfer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <memory>

QByteArray alsWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Runs over UTF-16 units, so a character stored as a surrogate pair, such as an emoji, becomes
    // two question marks.
    for (const QChar zeichen : text) {
        const char16_t code = zeichen.unicode();
        // These ranges have the same numbers in both sets: "ü" (U+00FC) becomes byte FC. The euro
        // sign (U+20AC) falls through to the search, which finds it at 0x80.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            bytes.append(static_cast<char>(code));
            continue;
        }
        char ersatz = '?';
        // Only 0x80-0x9F differ from Latin-1; look the character up there.
        for (int b = 0x80; b <= 0x9F; ++b) {
            const QByteArray einzeln(1, static_cast<char>(b));
            if (kalvero::decodeWindows1252(einzeln) == QString(zeichen)) {
                ersatz = static_cast<char>(b);
                break;
            }
        }
        bytes.append(ersatz);
    }
    return bytes;
}

Postantwort formularSenden(
    const QString &adresse, const QList<std::pair<QString, QString>> &felder, int zeitlimitMs)
{
    Postantwort antwort;
    const QUrl url(adresse);
    // QUrl accepts a relative address such as "pool/form" as valid, hence the separate look at the
    // scheme.
    if (!url.isValid() || url.scheme().isEmpty()) {
        antwort.fehler = QStringLiteral("Ungültige Adresse: %1").arg(adresse);
        return antwort;
    }
    QByteArray koerper;
    for (const auto &[name, wert] : felder) {
        if (!koerper.isEmpty())
            koerper += '&';
        // Percent encoding follows the conversion, so "ü" travels as %FC, not %C3%BC. An "&" or
        // "=" inside a value is encoded too and cannot split the field.
        koerper += alsWindows1252(name).toPercentEncoding() + '=' + alsWindows1252(wert).toPercentEncoding();
    }
    QNetworkRequest anfrage(url);
    anfrage.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    anfrage.setTransferTimeout(zeitlimitMs);

    QNetworkAccessManager netz;
    // Declared after netz so that it is destroyed first; the manager is the reply's parent and
    // would otherwise delete it before the pointer does.
    std::unique_ptr<QNetworkReply> reply(netz.post(anfrage, koerper));
    QEventLoop warten;
    QObject::connect(reply.get(), &QNetworkReply::finished, &warten, &QEventLoop::quit);
    // If finished had already been emitted, nothing would end the loop any more.
    if (!reply->isFinished())
        warten.exec(QEventLoop::ExcludeUserInputEvents);

    // Without an answer the attribute is empty and toInt gives 0. An HTTP 404 sets both status and
    // fehler.
    antwort.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    antwort.inhalt = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        antwort.fehler = reply->errorString();
    return antwort;
}

QString sendehttp(const QString &benutzername, const QString &passwort, const QString &body,
    const QString &adresse, const std::function<void(const QString &)> &protokoll, int zeitlimitMs)
{
    kalvero::net::HttpRequest anfrage;
    anfrage.url = adresse;
    if (!benutzername.isEmpty() && !passwort.isEmpty()) {
        anfrage.user = benutzername;
        anfrage.password = passwort;
    }
    anfrage.stallTimeoutMs = zeitlimitMs;
    anfrage.deadlineMs = zeitlimitMs;
    anfrage.maxBytes = qint64(1) << 20;
    QByteArray antwort;
    const kalvero::net::HttpResult ergebnis = kalvero::net::httpPost(
        anfrage, body.toUtf8(), QByteArrayLiteral("application/json; charset=utf-8"), &antwort);
    if (!ergebnis.ok()) {
        if (protokoll)
            protokoll(ergebnis.error);
        // A successful but empty answer looks the same to the caller; only the call to protokoll
        // marks the failure.
        return QString();
    }
    return QString::fromUtf8(antwort);
}
