/*
 * Fetches a file of the maker in two steps: a short signed text is loaded and verified first, then
 * the file itself against the size and SHA-256 named there. Beschreibung carries the raw text
 * beside the parsed content, because the raw text is what is stored on disk and verified again at
 * a later run. To skip unchanged files, a caller asks beschreibungNeuer before the download and
 * calls beschreibungMerken after it; signierteDateiLaden works without that memory.
 * beschreibungLaden and beschreibungMerken throw kalvero::Error, while beschriebeneDateiLaden
 * returns a failed transfer in its HttpResult.
 */
#include "core/online/signiertedownloads.h"

#include "core/online/herstellerdienste.h"
#include "platform/app/error.h"
#include "platform/app/installationsettings.h"
#include "platform/app/savefile.h"
#include "platform/net/makerhost.h"

#include <QFile>

QByteArray updateSchluessel(const QString &programmpfad)
{
    return kalvero::net::publicKeyFromSetting(
        kalvero::InstallationSettings(programmpfad)
            .value(QString::fromLatin1(kalvero::net::updateKeySetting)));
}

Beschreibung beschreibungLaden(
    const QString &adresse, const QByteArray &schluessel, const QString &erwarteteDatei)
{
    if (adresse.isEmpty())
        throw kalvero::Error(QStringLiteral("Für das Online-Update ist kein Server eingerichtet."));
    kalvero::net::HttpRequest anfrage;
    anfrage.url = adresse;
    anfrage.stallTimeoutMs = 8000;
    anfrage.deadlineMs = 30000;
    // 65536 bytes at most. beschreibungNeuer reads the kept copy with the same limit; raise both
    // together, or a longer text would be cut before its signature is checked.
    anfrage.maxBytes = 64 * 1024;
    QByteArray text;
    const kalvero::net::HttpResult ergebnis = kalvero::net::httpGet(anfrage, &text);
    if (!ergebnis.ok())
        throw kalvero::Error(ergebnis.error);
    Beschreibung beschreibung { kalvero::net::SignedDescription::verified(text, schluessel), text };
    // A valid signature is not enough: the signed text for wkn.zip would also verify at the
    // address meant for prd2005.db, so the file name inside it has to match.
    if (beschreibung.inhalt.file() != erwarteteDatei)
        throw kalvero::Error(
            QStringLiteral("Die Beschreibung %1 gehört nicht zur Datei %2.").arg(adresse, erwarteteDatei));
    return beschreibung;
}

kalvero::net::HttpResult beschriebeneDateiLaden(
    const QString &adresse, const Beschreibung &beschreibung, const QString &zieldatei)
{
    kalvero::net::HttpRequest anfrage;
    anfrage.url = adresse;
    anfrage.stallTimeoutMs = 30000;
    anfrage.expectedSha256 = beschreibung.inhalt.sha256();
    anfrage.expectedSize = beschreibung.inhalt.size();
    // Without both values the download would have nothing to be compared with. A size of 0 passes;
    // a negative one counts as not given.
    if (anfrage.expectedSha256.isEmpty() || anfrage.expectedSize < 0) {
        kalvero::net::HttpResult ohnePruefsumme;
        ohnePruefsumme.error
            = QStringLiteral("Die Beschreibung der Datei %1 nennt keine Prüfsumme; sie wird nicht geladen.")
                  .arg(beschreibung.inhalt.file());
        return ohnePruefsumme;
    }
    anfrage.maxBytes = anfrage.expectedSize;
    return kalvero::net::httpDownload(anfrage, zieldatei);
}

bool beschreibungNeuer(
    const Beschreibung &beschreibung, const QString &lokaleBeschreibung, const QByteArray &schluessel)
{
    QFile datei(lokaleBeschreibung);
    if (!datei.open(QIODevice::ReadOnly))
        return true;
    try {
        const auto installiert = kalvero::net::SignedDescription::verified(datei.read(64 * 1024), schluessel);
        // Equal is not newer: the same issue time on both sides gives false and the caller skips
        // the download. A kept text without a valid time cannot be compared, so the offer wins.
        return !installiert.issued().isValid() || beschreibung.inhalt.issued() > installiert.issued();
    } catch (const kalvero::Error &) {
        return true;
    }
}

void beschreibungMerken(const Beschreibung &beschreibung, const QString &lokaleBeschreibung)
{
    // QSaveFile replaces the target only in commit(), so a failed write leaves the previous
    // description in place.
    QSaveFile datei(lokaleBeschreibung);
    QString fehler = datei.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        ? kalvero::writeFully(datei, beschreibung.text.constData(), beschreibung.text.size())
        : datei.errorString();
    if (fehler.isEmpty() && !datei.commit())
        fehler = datei.errorString();
    if (!fehler.isEmpty())
        throw kalvero::Error(
            QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(lokaleBeschreibung, fehler));
}

QString beschreibungZu(const QString &datei)
{
    if (datei == u"wkn.zip")
        return QStringLiteral("KalveroWKN.INF");
    if (datei == u"wknmini.zip")
        return QStringLiteral("KalveroWKNMINI.INF");
    if (datei == u"prd2005.db")
        return QStringLiteral("KalveroPRD.INF");
    return QString();
}

bool signierteDateiLaden(const QString &programmpfad, const QString &pfad, const QString &zieldatei)
{
    // "/a/b/wkn.zip" gives datei "wkn.zip" and a description path "/a/b/KalveroWKN.INF". Without a
    // slash schnitt is -1, so datei is the whole text and the directory part is empty.
    const qsizetype schnitt = pfad.lastIndexOf(u'/');
    const QString datei = pfad.mid(schnitt + 1);
    const QString beschreibung = beschreibungZu(datei);
    const QString adresse = herstellerAdresse(programmpfad, Herstellerhost::Produkt, pfad);
    if (beschreibung.isEmpty() || adresse.isEmpty())
        return false;
    try {
        const Beschreibung angebot = beschreibungLaden(
            herstellerAdresse(programmpfad, Herstellerhost::Produkt, pfad.left(schnitt + 1) + beschreibung),
            updateSchluessel(programmpfad), datei);
        return beschriebeneDateiLaden(adresse, angebot, zieldatei).ok();
    } catch (const kalvero::Error &) {
        return false;
    }
}
