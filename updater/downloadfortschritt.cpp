/*
 * Turns byte counts and elapsed milliseconds into display text and shows it in a group box with a
 * progress bar. downloadstand works from its three arguments alone and keeps nothing between
 * calls, so its rate is the average since the start. zeigen then copies such a snapshot into the
 * widgets.
 */
#include "updater/downloadfortschritt.h"

#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTime>

namespace {

QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1 << 20), 0, 'f', 1);
}

QString dauer(qint64 ms)
{
    // QTime covers a single day, so longer times stop at 86399999 ms (23:59:59) and do not wrap
    // round to midnight.
    return QTime(0, 0).addMSecs(int(std::min<qint64>(ms, 86399999))).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

Downloadstand downloadstand(qint64 empfangen, qint64 gesamt, qint64 vergangenMs)
{
    Downloadstand stand;
    // Counting at least 1 ms keeps the division below from dividing by zero.
    const double sekunden = double(std::max<qint64>(vergangenMs, 1)) / 1000.0;
    const double bytesProSekunde = double(empfangen) / sekunden;
    // Integer division rounds down: 999 of 1000 bytes give 99.
    stand.prozent = gesamt > 0 ? int(std::min<qint64>(empfangen * 100 / gesamt, 100)) : 0;
    stand.fortschritt = gesamt > 0 ? QStringLiteral("%1 of %2").arg(megabytes(empfangen), megabytes(gesamt))
                                   : megabytes(empfangen);
    stand.rate = QStringLiteral("%1 MB/s").arg(bytesProSekunde / (1 << 20), 0, 'f', 1);
    // With bytes received the rate is above zero and can divide: 10 of 50 MB after 2 s give 5 MB/s
    // and 00:00:08.
    if (gesamt > 0 && empfangen > 0)
        stand.restzeit = dauer(qint64(double(gesamt - empfangen) / bytesProSekunde * 1000.0));
    stand.vergangen = dauer(vergangenMs);
    return stand;
}

TDownloadfortschritt::TDownloadfortschritt(QWidget *parent)
    : QGroupBox(QStringLiteral("Downloading"), parent)
    , lblDatei(new QLabel)
    , ProgressBar1(new QProgressBar)
    , lblFortschritt(new QLabel)
    , lblRate(new QLabel)
    , lblRestzeit(new QLabel)
    , lblVergangen(new QLabel)
{
    ProgressBar1->setRange(0, 100);
    auto *formular = new QFormLayout(this);
    formular->addRow(QStringLiteral("File :"), lblDatei);
    formular->addRow(QStringLiteral("Progress :"), ProgressBar1);
    formular->addRow(QString(), lblFortschritt);
    formular->addRow(QStringLiteral("Transfer rate :"), lblRate);
    formular->addRow(QStringLiteral("Estimated time left :"), lblRestzeit);
    formular->addRow(QStringLiteral("Elapsed time :"), lblVergangen);
}

void TDownloadfortschritt::zeigen(const QString &datei, const Downloadstand &stand)
{
    lblDatei->setText(datei);
    ProgressBar1->setValue(stand.prozent);
    lblFortschritt->setText(stand.fortschritt);
    lblRate->setText(stand.rate);
    lblRestzeit->setText(stand.restzeit);
    lblVergangen->setText(stand.vergangen);
}
