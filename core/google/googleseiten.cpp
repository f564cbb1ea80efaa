/*
 * Helpers for calls to Google's APIs: building a query address, reading a paged list and turning a
 * vanished object into a plain false. alleSeiten builds each page's address with mitAbfrage and
 * lets a Googlefehler from senden pass to its caller.
 */
#include "core/google/googleseiten.h"

#include "core/google/googlezugang.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// A page token of Google is opaque; a server that repeats one would otherwise be read forever.
constexpr int hoechsteSeitenzahl = 10000;

} // namespace

QString mitAbfrage(const QString &adresse, const QList<QPair<QString, QString>> &parameter)
{
    // Names go in unencoded and must be plain; the value "names,urls" becomes "names%2Curls".
    QStringList teile;
    for (const auto &[name, wert] : parameter)
        teile.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(wert)));
    return teile.isEmpty() ? adresse : adresse + u'?' + teile.join(u'&');
}

void alleSeiten(Googlezugang &zugang, const QString &adresse, const QList<QPair<QString, QString>> &parameter,
    const QString &feld, const std::function<void(const QJsonObject &)> &element)
{
    QString seite;
    for (int n = 0; n < hoechsteSeitenzahl; ++n) {
        // A fresh copy for each page keeps the request to one pageToken; appending to a shared
        // list would pile up old tokens.
        QList<QPair<QString, QString>> abfrage = parameter;
        if (!seite.isEmpty())
            abfrage.append({ QStringLiteral("pageToken"), seite });
        const QJsonDocument antwort = QJsonDocument::fromJson(zugang.senden("GET", mitAbfrage(adresse, abfrage)));
        if (!antwort.isObject())
            throw Googlefehler(QStringLiteral("Google hat eine unlesbare Liste geschickt (%1).").arg(adresse), 0);
        for (const QJsonValue &wert : antwort.object().value(feld).toArray())
            element(wert.toObject());
        seite = antwort.object().value(QStringLiteral("nextPageToken")).toString();
        if (seite.isEmpty())
            return;
    }
    // Reached only when the last permitted page still names a successor; its elements have already
    // been handed out by then.
    throw Googlefehler(QStringLiteral("Google hört mit dem Blättern der Liste nicht auf (%1).").arg(adresse), 0);
}

bool nichtVerschwunden(const std::function<void()> &aufruf)
{
    try {
        aufruf();
        return true;
    } catch (const Googlefehler &fehler) {
        if (fehler.status() == 404 || fehler.status() == 410)
            return false;
        throw;
    }
}
