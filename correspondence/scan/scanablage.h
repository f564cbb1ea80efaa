#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The scanned pages of the scan window: "seite<N>.bmp" (the page as shown, mirrored in place)
// and "seite<N>.jpg" (the page as scanned) in the program's temp folder, N = 1 .. 10 in scan
// order. The files outlive the window; a new scan discards the bitmaps of the last one.
class Scanseiten
{
public:
    static constexpr int hoechstzahl = 10;

    explicit Scanseiten(QString tempordner);

    QString bmp(int seite) const;
    QString jpg(int seite) const;
    bool vorhanden(int seite) const;
    // The bitmaps of the pages that exist, in page order.
    QStringList vorhandeneSeiten() const;

    // Removes the bitmaps of pages 1 to 10; the JPEG files stay.
    void bitmapsLoeschen() const;
    // Writes page N as bitmap and JPEG; throws kalvero::Error when a file cannot be written.
    void speichern(int seite, const QImage &bild) const;
    // Mirrors the bitmap of page N (left to right, or top to bottom) and writes it back; the
    // JPEG stays as scanned. Returns the mirrored picture; a missing page gives a null picture.
    QImage spiegeln(int seite, bool horizontal) const;

private:
    QString m_ordner;
};

// The first free name from 10000000 upwards: "<number><endung>" not yet in the folder.
QString ersteFreieNummer(const QString &ordner, const QString &endung);

// A typed file name reduced to a plain name: no folder part (slashes and backslashes), no
// control characters, no leading dots or blanks, and the extension the caller adds removed when
// typed. Empty when nothing of it is left.
QString reinerDateiname(const QString &eingabe, const QString &endung);

// The target file of a scan in the contact's archive folder: the typed name (reduced), or the
// first free number when nothing was typed.
QString scanzielDatei(const QString &ordner, const QString &eingabe, const QString &endung);
