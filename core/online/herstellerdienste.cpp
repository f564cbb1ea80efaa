#include "core/online/herstellerdienste.h"

#include "platform/app/installationsettings.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

QString herstellerhostSchluessel(Herstellerhost rolle)
{
    switch (rolle) {
    case Herstellerhost::Produkt:
        return QStringLiteral("HostProdukt");
    case Herstellerhost::Marke:
        return QStringLiteral("HostMarke");
    case Herstellerhost::Kundenbereich:
        return QStringLiteral("HostKundenbereich");
    case Herstellerhost::Service:
        return QStringLiteral("HostService");
    case Herstellerhost::Hilfe:
        return QStringLiteral("HostHilfe");
    }
    return QString();
}

QString herstellerhostBasis(const QString &programmpfad, Herstellerhost rolle)
{
    QString basis
        = kalvero::InstallationSettings(programmpfad).value(herstellerhostSchluessel(rolle)).trimmed();
    while (basis.endsWith(QLatin1Char('/')))
        basis.chop(1);
    return basis;
}

QString herstellerAdresse(const QString &programmpfad, Herstellerhost rolle, const QString &pfad)
{
    const QString basis = herstellerhostBasis(programmpfad, rolle);
    return basis.isEmpty() ? QString() : basis + pfad;
}

namespace {

QNetworkRequest anfrage(const QString &adresse, int zeitlimitMs)
{
    QNetworkRequest anfrage { QUrl(adresse) };
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    anfrage.setTransferTimeout(zeitlimitMs);
    return anfrage;
}

// Runs one GET to its end or the time-out; the reply is finished when it returns.
std::unique_ptr<QNetworkReply> holen(QNetworkAccessManager &netz, const QString &adresse, int zeitlimitMs)
{
    std::unique_ptr<QNetworkReply> antwort(netz.get(anfrage(adresse, zeitlimitMs)));
    QEventLoop warten;
    QObject::connect(antwort.get(), &QNetworkReply::finished, &warten, &QEventLoop::quit);
    if (!antwort->isFinished())
        warten.exec(QEventLoop::ExcludeUserInputEvents);
    return antwort;
}

} // namespace

QByteArray seiteLaden(const QString &adresse, int zeitlimitMs)
{
    const QUrl url(adresse);
    if (!url.isValid() || url.scheme().isEmpty())
        return QByteArray();
    QNetworkAccessManager netz;
    auto antwort = holen(netz, adresse, zeitlimitMs);
    return antwort->error() == QNetworkReply::NoError ? antwort->readAll() : QByteArray();
}

bool dateiLaden(const QString &adresse, const QString &zieldatei, int zeitlimitMs)
{
    const QUrl url(adresse);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    QNetworkAccessManager netz;
    auto antwort = holen(netz, adresse, zeitlimitMs);
    if (antwort->error() != QNetworkReply::NoError)
        return false;
    QSaveFile datei(zieldatei);
    if (!datei.open(QIODevice::WriteOnly))
        return false;
    datei.write(antwort->readAll());
    return datei.commit();
}

QString oeffentlicheAdresseAusSeite(const QString &seite)
{
    const qsizetype ip = seite.indexOf(QStringLiteral("IP"));
    if (ip < 0)
        return QString();
    const qsizetype anfang = seite.indexOf(QStringLiteral("ADR"), ip + 2);
    if (anfang < 0)
        return QString();
    const qsizetype ende = seite.indexOf(QStringLiteral("</"), anfang);
    if (ende < 0)
        return QString();
    return seite.mid(anfang, ende - anfang);
}

namespace {

QString adresseDerInternetpruefung(const QString &programmpfad)
{
    const QString adresse
        = herstellerAdresse(programmpfad, Herstellerhost::Marke, QStringLiteral("/myip.php"));
    const QUrl url(adresse);
    return url.isValid() && !url.scheme().isEmpty() ? adresse : QString();
}

} // namespace

bool checkinternetconnection(const QString &programmpfad, QString *oeffentlicheip)
{
    const QString adresse = adresseDerInternetpruefung(programmpfad);
    const QString gefunden
        = adresse.isEmpty() ? QString() : oeffentlicheAdresseAusSeite(QString::fromUtf8(seiteLaden(adresse)));
    if (oeffentlicheip)
        *oeffentlicheip = gefunden;
    return !gefunden.isEmpty();
}

void checkinternetconnectionOhneWarten(const QString &programmpfad, QObject *kontext,
    std::function<void(bool online, const QString &oeffentlicheip)> fertig, int zeitlimitMs)
{
    const QString adresse = adresseDerInternetpruefung(programmpfad);
    if (adresse.isEmpty()) {
        fertig(false, QString());
        return;
    }
    // Owned by the context, so its reply and the call-back end with it.
    auto *netz = new QNetworkAccessManager(kontext);
    QNetworkReply *antwort = netz->get(anfrage(adresse, zeitlimitMs));
    QObject::connect(antwort, &QNetworkReply::finished, kontext, [netz, antwort, fertig = std::move(fertig)] {
        const QString gefunden = antwort->error() == QNetworkReply::NoError
            ? oeffentlicheAdresseAusSeite(QString::fromUtf8(antwort->readAll()))
            : QString();
        netz->deleteLater();
        fertig(!gefunden.isEmpty(), gefunden);
    });
}
