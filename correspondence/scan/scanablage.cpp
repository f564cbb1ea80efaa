/*
 * Keeps scanned pages as numbered picture files in one folder and works out the file name under
 * which a scan is filed. Page state lives on disk alone: each query looks at the folder again, and
 * the bitmap, not the JPEG, decides whether a page exists. The naming functions are independent of
 * the pages; scanzielDatei cleans the typed name and falls back to a number.
 */
#include "correspondence/scan/scanablage.h"

#include "platform/app/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

void bildSchreiben(const QImage &bild, const QString &datei, const char *format)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file
    // intact.
    QSaveFile ziel(datei);
    if (!ziel.open(QIODevice::WriteOnly) || !bild.save(&ziel, format) || !ziel.commit())
        throw kalvero::Error(u"Die Datei „%1“ konnte nicht geschrieben werden."_s.arg(datei));
}

} // namespace

Scanseiten::Scanseiten(QString tempordner)
    : m_ordner(std::move(tempordner))
{ }

QString Scanseiten::bmp(int seite) const
{
    return QDir(m_ordner).filePath(u"seite%1.bmp"_s.arg(seite));
}

QString Scanseiten::jpg(int seite) const
{
    return QDir(m_ordner).filePath(u"seite%1.jpg"_s.arg(seite));
}

bool Scanseiten::vorhanden(int seite) const
{
    return QFileInfo(bmp(seite)).isFile();
}

QStringList Scanseiten::vorhandeneSeiten() const
{
    QStringList seiten;
    // Gaps are skipped, so list positions are not page numbers: with pages 1 and 3, page 3 comes
    // second.
    for (int seite = 1; seite <= hoechstzahl; ++seite) {
        if (vorhanden(seite))
            seiten << bmp(seite);
    }
    return seiten;
}

void Scanseiten::bitmapsLoeschen() const
{
    for (int seite = 1; seite <= hoechstzahl; ++seite)
        QFile::remove(bmp(seite));
}

void Scanseiten::speichern(int seite, const QImage &bild) const
{
    if (!QDir().mkpath(m_ordner))
        throw kalvero::Error(u"Der Ordner „%1“ konnte nicht angelegt werden."_s.arg(m_ordner));
    bildSchreiben(bild, bmp(seite), "BMP");
    bildSchreiben(bild, jpg(seite), "JPG");
}

QImage Scanseiten::spiegeln(int seite, bool horizontal) const
{
    QImage bild(bmp(seite));
    if (bild.isNull())
        return bild;
    // Exactly one axis is flipped; repeating the same call restores the picture.
    bild = bild.mirrored(horizontal, !horizontal);
    bildSchreiben(bild, bmp(seite), "BMP");
    return bild;
}

QString ersteFreieNummer(const QString &ordner, const QString &endung)
{
    const QDir dir(ordner);
    // Nothing is reserved: the same name comes back until a file with it exists.
    for (qint64 nummer = 10000000;; ++nummer) {
        const QString name = QString::number(nummer) + endung;
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
}

QString reinerDateiname(const QString &eingabe, const QString &endung)
{
    QString name = eingabe;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    QString sauber;
    for (const QChar zeichen : std::as_const(name)) {
        if (zeichen.category() != QChar::Other_Control && zeichen.category() != QChar::Other_Format)
            sauber.append(zeichen);
    }
    sauber = sauber.trimmed();
    // Trimming came first, so "Brief.PDF " with ".pdf" still becomes "Brief".
    if (sauber.endsWith(endung, Qt::CaseInsensitive))
        sauber.chop(endung.size());
    while (sauber.startsWith(u'.') || sauber.startsWith(u' '))
        sauber.remove(0, 1);
    return sauber.trimmed();
}

QString scanzielDatei(const QString &ordner, const QString &eingabe, const QString &endung)
{
    // The extension must include its dot; typing just ".pdf" leaves nothing and yields a number.
    const QString name = reinerDateiname(eingabe, endung);
    return QDir(ordner).filePath(name.isEmpty() ? ersteFreieNummer(ordner, endung) : name + endung);
}
