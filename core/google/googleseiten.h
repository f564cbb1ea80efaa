#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class Googlezugang;

// The address with the parameters as a query, each value percent-encoded.
QString mitAbfrage(const QString &adresse, const QList<QPair<QString, QString>> &parameter);

// Reads a list of a Google API page by page, following nextPageToken to the last page,
// and hands each element of the array `feld` to `element`. Throws Googlefehler.
void alleSeiten(Googlezugang &zugang, const QString &adresse, const QList<QPair<QString, QString>> &parameter,
    const QString &feld, const std::function<void(const QJsonObject &)> &element);

// Runs a call on one object; false when Google holds it no more (404 or 410). Other failures throw.
bool nichtVerschwunden(const std::function<void()> &aufruf);
