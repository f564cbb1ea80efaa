/*
 * Supplies the options dialog with its work on files, rows and switches: it turns a picture file
 * into storable bytes, writes them into a row, posts the edited rows and copies switches between
 * the dialog, the run and the ini. Nothing is kept here between calls; rows, run values and ini
 * come in as arguments. optionenBildLesen yields the bytes that optionenBildSetzen stores and
 * touches no row itself, so a refused picture leaves the settings as they were.
 */
#include "core/mainwindow/optionenregeln.h"

#include "core/common/einstellungsini.h"
#include "core/common/programmwerte.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

QString optionenDateiname(const QString &datei)
{
    return QDir::toNativeSeparators(datei);
}

} // namespace

QByteArray optionenBildLesen(const QString &datei)
{
    const QFileInfo info(datei);
    if (!info.isFile())
        throw kalvero::Error(QStringLiteral("Die Datei „%1“ gibt es nicht.").arg(optionenDateiname(datei)));
    // A file of exactly 20971520 bytes still passes. The message divides down to whole megabytes:
    // 31000000 bytes are shown as 29 MB.
    if (info.size() > optionenBildHoechstgroesse)
        throw kalvero::Error(
            QStringLiteral("Das Bild „%1“ ist mit %2 MB zu groß; erlaubt sind höchstens %3 MB.")
                .arg(optionenDateiname(datei))
                .arg(info.size() / (1024 * 1024))
                .arg(optionenBildHoechstgroesse / (1024 * 1024)));
    QImageReader leser(datei);
    leser.setDecideFormatFromContent(true);
    // The raster a bitmap of the letterhead needs at most; a small file may still
    // claim a huge raster (a decompression bomb).
    leser.setAllocationLimit(256);
    const QByteArray format = leser.format().toLower();
    // Bitmap bytes are returned as they are, without decoding; if the file cannot be opened here,
    // the decoder below takes over.
    if (format == "bmp") {
        QFile roh(datei);
        if (roh.open(QIODevice::ReadOnly))
            return roh.readAll();
    }
    const QImage bild = leser.read();
    if (bild.isNull())
        throw kalvero::Error(QStringLiteral("Die Datei „%1“ ist kein Bild, das Kalvero lesen kann.")
                                 .arg(optionenDateiname(datei)));
    QByteArray bitmap;
    QBuffer puffer(&bitmap);
    puffer.open(QIODevice::WriteOnly);
    if (!bild.save(&puffer, "BMP"))
        throw kalvero::Error(
            QStringLiteral("Das Bild „%1“ kann nicht umgewandelt werden.").arg(optionenDateiname(datei)));
    return bitmap;
}

void optionenBildSetzen(Dataset &sysdat, const QString &feld, const QByteArray &bitmap)
{
    // A row already being edited keeps its pending entries, and the post below stores them
    // together with the picture.
    if (sysdat.state() != DatasetState::Edit && sysdat.state() != DatasetState::Insert)
        sysdat.edit();
    if (bitmap.isEmpty())
        sysdat.field(feld).clear();
    else
        sysdat.field(feld).setValue(bitmap);
    sysdat.post();
}

bool optionenPlatzhaltername(const QString &nachname)
{
    // Surrounding blanks do not matter but case does: " Mustermann " counts as the placeholder,
    // "mustermann" does not.
    return nachname.trimmed() == QLatin1String("Mustermann");
}

bool optionenZeilenSpeichern(Dataset *sysdat, Dataset *texte)
{
    if (!sysdat || !sysdat->active())
        return true;
    // Only remembered here and returned at the end, so that a placeholder name keeps neither row
    // from being posted.
    const bool platzhalter = optionenPlatzhaltername(sysdat->value(QStringLiteral("FBNachname")).toString());
    if (sysdat->state() == DatasetState::Edit || sysdat->state() == DatasetState::Insert)
        sysdat->post();
    if (texte && texte->active()
        && (texte->state() == DatasetState::Edit || texte->state() == DatasetState::Insert))
        texte->post();
    return !platzhalter;
}

void optionenSchalterLesen(const Programmwerte &werte, Optionenschalter &schalter)
{
    schalter.hinweisfenster = werte.hinweisfenstertermine;
    schalter.callmonitor = werte.starteostrelcallmonitor;
}

void optionenSchalterSchreiben(Einstellungsini &ini, Programmwerte &werte, const Optionenschalter &schalter)
{
    werte.hinweisfenstertermine = schalter.hinweisfenster;
    werte.starteostrelcallmonitor = schalter.callmonitor;
    // A throw from one write skips the writes after it.
    ini.schreiben(einstellung::hinweisfenstertermine(), schalter.hinweisfenster);
    ini.schreiben(einstellung::starteostrelcallmonitor(), schalter.callmonitor);
    ini.schreiben(einstellung::smiley(), schalter.smiley);
}
