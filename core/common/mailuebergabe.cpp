/*
 * Hands a message to a mail program and reports a result code. mailUebergeben checks the
 * attachment before it starts the process with the arguments from mailprogrammArgumente.
 * mailErgebnistext turns such a code into the text to show.
 */
#include "core/common/mailuebergabe.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

QByteArray kodiert(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// Line breaks travel as CR LF in a mailto: text.
QString mitCrLf(QString text)
{
    // Existing pairs shrink to LF first, or their LF would gain a second CR: "a\r\nb\nc" becomes
    // "a\nb\nc", then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

} // namespace

QStringList mailprogrammArgumente(const Mailnachricht &nachricht)
{
    QStringList argumente { QStringLiteral("--utf8") };
    if (!nachricht.anhang.isEmpty())
        argumente << QStringLiteral("--attach") << QFileInfo(nachricht.anhang).absoluteFilePath();
    QByteArray mailto = "mailto:" + QUrl::toPercentEncoding(nachricht.anAdresse.trimmed(), "@");
    // Encoding each part keeps its own & from starting a new field: the subject "A & B" travels as
    // A%20%26%20B.
    mailto += "?subject=" + kodiert(nachricht.betreff) + "&body=" + kodiert(mitCrLf(nachricht.text));
    argumente << QString::fromLatin1(mailto);
    return argumente;
}

int mailUebergeben(const Mailnachricht &nachricht, const QString &mailprogramm)
{
    if (!nachricht.anhang.isEmpty()) {
        const QFileInfo anhang(nachricht.anhang);
        // A directory counts as missing too. This test comes first because isReadable() is also
        // false for a missing file.
        if (!anhang.isFile())
            return mailergebnis::anhangFehlt;
        if (!anhang.isReadable())
            return mailergebnis::anhangNichtLesbar;
    }
    // True only means that the process started, so success says nothing about sending.
    if (!QProcess::startDetached(mailprogramm, mailprogrammArgumente(nachricht)))
        return mailergebnis::keinMailprogramm;
    return mailergebnis::erfolgreich;
}

Mailergebnistext mailErgebnistext(int ergebnis)
{
    switch (ergebnis) {
    case mailergebnis::erfolgreich:
        return { QStringLiteral("Erfolgreich! (Aber Absenden nicht garantiert.)"), false };
    case mailergebnis::keinMailprogramm:
        return { QStringLiteral("Benutzer hat Senden abgebrochen oder MAPI nicht installiert."), true };
    case mailergebnis::anhangFehlt:
        return { QStringLiteral("Datei zum Anhängen nicht gefunden."), true };
    case mailergebnis::anhangNichtLesbar:
        return { QStringLiteral("Datei zum Anhängen konnte nicht geöffnet werden."), true };
    default:
        return {};
    }
}
