/*
 * Cleans and checks short texts by walking or searching their characters; the archive folder name
 * is built on the same replacement that serves file names.
 */
#include "core/common/textroutinen.h"

#include "core/common/messagesink.h"
#include "platform/db/values.h"

QString StripSonderzeichen(const QString &alterstring)
{
    static const QString sonderzeichen = QStringLiteral(".\\/:*\"<>|{}[] ");
    // Trimming comes first so that outer blanks do not turn into underscores: " A/B " gives "A_B".
    QString ergebnis = alterstring.trimmed();
    for (QChar &zeichen : ergebnis)
        if (sonderzeichen.contains(zeichen))
            zeichen = u'_';
    return ergebnis;
}

QString stringtonumber(const QString &s)
{
    // Only a "+" as the very first character counts; after a leading blank it is dropped like
    // other non-digits.
    QString ergebnis = s.startsWith(u'+') ? QStringLiteral("00") : QString();
    for (const QChar zeichen : s)
        if (zeichen >= u'0' && zeichen <= u'9')
            ergebnis += zeichen;
    return ergebnis;
}

bool mailadresseGueltig(const QString &adresse)
{
    const QString s = adresse.trimmed().toLower();
    const qsizetype at = s.indexOf(u'@');
    if (s.contains(u' ') || at < 0)
        return false;
    const QStringView domain = QStringView(s).mid(at + 1);
    return !domain.contains(u'@') && domain.contains(u'.');
}

bool MailTest(const QString &S)
{
    if (mailadresseGueltig(S))
        return true;
    meldungen().information(QStringLiteral("Fehlerhafte Emailadresse"));
    return false;
}

QString archivReferenzBilden(const QString &nachname, const QString &vorname, double referenz)
{
    return StripSonderzeichen(nachname) + u'_' + StripSonderzeichen(vorname) + u'_'
        + kalvero::db::formatKey(referenz).remove(u' ');
}
