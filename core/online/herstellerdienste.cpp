/*
 * Turns the roles of the maker's hosts into addresses and sends requests to them. A role gives a
 * settings key, the key a base address, and base plus path the full address; an empty string
 * passes through this chain as the sign for "not configured". The loading functions fill an
 * HttpRequest and leave the transfer to the network layer. The internet check exists in a waiting
 * and a call-back form, which share the building of the address and the search in the page.
 */
#include "core/online/herstellerdienste.h"

#include "platform/net/makerhost.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

QString herstellerhostSchluessel(Herstellerhost rolle)
{
    // Has no default branch, so a compiler that checks enum switches can report a role added
    // without a key.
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
    return kalvero::net::makerHostBase(programmpfad, herstellerhostSchluessel(rolle));
}

QString herstellerAdresse(const QString &programmpfad, Herstellerhost rolle, const QString &pfad)
{
    const QString basis = herstellerhostBasis(programmpfad, rolle);
    // Without this test an unconfigured host would give the bare path, and callers that test for
    // an empty address would take it for a usable one.
    return basis.isEmpty() ? QString() : basis + pfad;
}

namespace {

QNetworkRequest internetpruefungsanfrage(const QString &adresse, int zeitlimitMs)
{
    QNetworkRequest anfrage { QUrl(adresse) };
    // Follows redirects, but not from https to http.
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Passing the limit ends the reply with an error, so finished still arrives and the call-back
    // gets its answer.
    anfrage.setTransferTimeout(zeitlimitMs);
    return anfrage;
}

} // namespace

QByteArray seiteLaden(const QString &adresse, int zeitlimitMs)
{
    kalvero::net::HttpRequest anfrage;
    anfrage.url = adresse;
    anfrage.stallTimeoutMs = zeitlimitMs;
    // The same limit serves as longest pause and as deadline of the whole page; the file download
    // below sets only the pause, as a large file may well take longer.
    anfrage.deadlineMs = zeitlimitMs;
    anfrage.maxBytes = seitenObergrenze;
    QByteArray seite;
    kalvero::net::httpGet(anfrage, &seite);
    return seite;
}

kalvero::net::HttpResult dateiLaden(const kalvero::net::HttpRequest &anfrage, const QString &zieldatei)
{
    return kalvero::net::httpDownload(anfrage, zieldatei);
}

bool dateiLaden(const QString &adresse, const QString &zieldatei, int zeitlimitMs)
{
    kalvero::net::HttpRequest anfrage;
    anfrage.url = adresse;
    anfrage.stallTimeoutMs = zeitlimitMs;
    anfrage.maxBytes = dateiObergrenze;
    return dateiLaden(anfrage, zieldatei).ok();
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
    // An address without a scheme is treated like an unconfigured host, so no request is made for
    // it.
    return url.isValid() && !url.scheme().isEmpty() ? adresse : QString();
}

} // namespace

bool checkinternetconnection(const QString &programmpfad, QString *oeffentlicheip)
{
    const QString adresse = adresseDerInternetpruefung(programmpfad);
    const QString gefunden
        = adresse.isEmpty() ? QString() : oeffentlicheAdresseAusSeite(QString::fromUtf8(seiteLaden(adresse)));
    // Written on failure too, so the caller's variable does not keep an earlier address.
    if (oeffentlicheip)
        *oeffentlicheip = gefunden;
    // An answer alone does not count as online: a login page put in between by a hotspot lacks the
    // markers and gives false.
    return !gefunden.isEmpty();
}

void checkinternetconnectionOhneWarten(const QString &programmpfad, QObject *kontext,
    std::function<void(bool online, const QString &oeffentlicheip)> fertig, int zeitlimitMs)
{
    const QString adresse = adresseDerInternetpruefung(programmpfad);
    if (adresse.isEmpty()) {
        // Runs before this function returns, so the caller must be ready for the result by then.
        // fertig is called untested and has to be set.
        fertig(false, QString());
        return;
    }
    // Owned by the context, so its reply and the call-back end with it.
    auto *netz = new QNetworkAccessManager(kontext);
    QNetworkReply *antwort = netz->get(internetpruefungsanfrage(adresse, zeitlimitMs));
    QObject::connect(antwort, &QNetworkReply::finished, kontext, [netz, antwort, fertig = std::move(fertig)] {
        const QString gefunden = antwort->error() == QNetworkReply::NoError
            ? oeffentlicheAdresseAusSeite(QString::fromUtf8(antwort->readAll()))
            : QString();
        // The reply belongs to the manager and its signal is still being handled here, so the
        // manager may be deleted only later, from the event loop.
        netz->deleteLater();
        fertig(!gefunden.isEmpty(), gefunden);
    });
}
