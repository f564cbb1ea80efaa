/*
 * Exchanges short texts with a telephony program over local sockets, in both directions. To dial,
 * waehlen builds the text and sends it at once if the other side's socket answers; otherwise it
 * starts the program and warten probes the socket by timer until it can send or time runs out. For
 * incoming texts, Anrufmonitorempfang decodes the bytes, extracts a contact key and opens the
 * contact after replying.
 */
#include "core/common/anrufmonitor.h"

#include "core/common/textroutinen.h"
#include "core/start/netzwerkdatei.h"
#include "platform/app/paths.h"
#include "platform/app/privatesocket.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kdnr = u"KDNR"_s;
constexpr int suchabstandMs = 200;

QString socketname(const QString &programm)
{
    // The canonical path resolves symbolic links, so different routes to one folder give the same
    // name, while separate installations get separate sockets. Twelve hex digits, the first six
    // bytes of the hash, keep the name short.
    const QByteArray ordner = QFileInfo(kalvero::programFolder()).canonicalFilePath().toUtf8();
    return programm + u'-'
        + QString::fromLatin1(QCryptographicHash::hash(ordner, QCryptographicHash::Sha256).toHex().left(12));
}

} // namespace

QString waehltext(const QString &Kundennummer, const QString &Rufnummer)
{
    const QString ziffern = stringtonumber(Rufnummer);
    if (ziffern.isEmpty())
        return {};
    // Key 12 with the digits 0711 gives "KDNR12RNR0711"; without a key it is "KDNR0RNR0711".
    return kdnr + (Kundennummer.isEmpty() ? u"0"_s : Kundennummer) + u"RNR"_s + ziffern;
}

QByteArray anrufmonitorDaten(const QString &text)
{
    QByteArray daten(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // UTF-16 in memory is the machine's order; the texts travel little-endian.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (qsizetype i = 0; i + 1 < daten.size(); i += 2)
            std::swap(daten[i], daten[i + 1]);
    }
    // "KDNR7" has five characters, so it travels as 10 + 1 = 11 bytes.
    daten.append('\0');
    return daten;
}

QString anrufmonitorText(const QByteArray &daten)
{
    QString text;
    for (qsizetype i = 0; i + 1 < daten.size(); i += 2) {
        // The casts to uchar matter where char is signed: byte E4 would otherwise turn negative
        // and fill the upper half too. The bytes E4 00 must give U+00E4.
        const auto zeichen = char16_t(uchar(daten[i]) | (uchar(daten[i + 1]) << 8));
        if (zeichen == 0)
            break;
        text.append(QChar(zeichen));
    }
    return text;
}

QString empfangeneReferenz(const QString &text)
{
    if (!text.startsWith(kdnr))
        return {};
    QString rest = text;
    rest.remove(kdnr);
    // Eighteen digits always fit a signed 64-bit integer. "KDNR4711" yields "4711", while
    // "KDNR12RNR07" is dropped because letters remain.
    static const QRegularExpression ganzzahl(u"^[0-9]{1,18}$"_s);
    return ganzzahl.match(rest).hasMatch() ? rest : QString();
}

QString anrufmonitorSocket()
{
    return kalvero::privateSocketPath(socketname(u"ostrelcallmonitor"_s));
}

QString hauptprogrammSocket()
{
    return kalvero::privateSocketPath(socketname(u"kalvero50"_s));
}

Anrufmonitorbefehl anrufmonitorbefehl(const QString &einstellung, const QString &programmpfad)
{
    // splitCommand honours double quotes, so a program path containing spaces must be quoted in
    // the setting.
    const QStringList teile = QProcess::splitCommand(einstellung);
    if (teile.isEmpty())
        return { programmpfad + u"OstrelCallMonitor"_s, {} };
    // A bare program name is looked up in PATH, as a shell would; a relative path is not taken.
    const QString programm = teile.first().contains(u'/') ? teile.first()
                                                          : QStandardPaths::findExecutable(teile.first());
    return { programm, teile.mid(1) };
}

bool anrufmonitorStartbar(const Anrufmonitorbefehl &befehl, const QString &programmpfad)
{
    // A name not found in PATH arrives here empty and a relative path arrives unchanged; both fail
    // isAbsolute.
    const QFileInfo programm(befehl.programm);
    return programm.isAbsolute() && programm.isFile() && programm.isExecutable()
        && QFileInfo::exists(netzwerkdatei::kopieFuerAnrufmonitor(programmpfad));
}

bool anrufmonitorStarten(const Anrufmonitorbefehl &befehl, const QString &programmpfad)
{
    return QProcess::startDetached(befehl.programm, befehl.argumente, programmpfad);
}

Anrufmonitor::Anrufmonitor(Umgebung umgebung, QObject *parent)
    : QObject(parent)
    , m_umgebung(std::move(umgebung))
{ }

bool Anrufmonitor::waehlen(const QString &Kundennummer, const QString &Rufnummer, std::function<void(bool)> fertig)
{
    const QString text = waehltext(Kundennummer, Rufnummer);
    if (text.isEmpty())
        return false;
    // An empty function would throw when called, so a dummy stands in and the later steps can call
    // it unchecked.
    if (!fertig)
        fertig = [](bool) { };
    if (kalvero::privateSocketAnswers(m_umgebung.socket)) {
        senden(text, fertig);
        return true;
    }
    if (!m_umgebung.starten || !m_umgebung.starten())
        return false;
    // A successful start does not mean that the socket is listening yet, hence the polling.
    warten(text, fertig, m_umgebung.startwartezeitMs);
    return true;
}

void Anrufmonitor::warten(const QString &text, const std::function<void(bool)> &fertig, int restMs)
{
    // The socket is probed before the time is checked, so a monitor that appears during the last
    // step is still reached.
    if (kalvero::privateSocketAnswers(m_umgebung.socket)) {
        senden(text, fertig);
        return;
    }
    if (restMs <= 0) {
        fertig(false);
        return;
    }
    // The last step is cut to the time left: 450 ms runs as 200, 200 and 50. The timer is bound to
    // this object, so destroying it ends the polling without a call to fertig.
    const int schritt = std::min(suchabstandMs, restMs);
    QTimer::singleShot(schritt, this, [this, text, fertig, restMs, schritt] { warten(text, fertig, restMs - schritt); });
}

void Anrufmonitor::senden(const QString &text, const std::function<void(bool)> &fertig)
{
    // A missing answer is an empty optional, which never equals 50, so fertig receives false for
    // it as for any other reply.
    kalvero::sendPrivateMessage(m_umgebung.socket, anrufmonitorDaten(text), m_umgebung.antwortwartezeitMs, this,
        [fertig](std::optional<quint32> antwort) { fertig(antwort == anrufmonitorAngenommen); });
}

Anrufmonitorempfang::Anrufmonitorempfang(std::function<void(const QString &referenz)> oeffnen, QObject *parent)
    : QObject(parent)
    , m_server(new kalvero::PrivateMessageServer(
          [this, oeffnen = std::move(oeffnen)](const QByteArray &daten) {
              const QString referenz = empfangeneReferenz(anrufmonitorText(daten));
              // The contact opens once the monitor has its answer: the window it shows may ask
              // the user something, and the monitor need not wait for that.
              if (!referenz.isEmpty() && oeffnen)
                  QTimer::singleShot(0, this, [oeffnen, referenz] { oeffnen(referenz); });
              // A text without a usable key gets the same answer, so 50 confirms receipt and not
              // that a contact opens.
              return anrufmonitorAngenommen;
          },
          this))
{ }

// The constructor only creates the server; requests can arrive once this call has succeeded.
bool Anrufmonitorempfang::lauschen(const QString &socket)
{
    return m_server->listen(socket);
}
