#pragma once

#include "platform/scan/sanescanner.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <functional>
#include <memory>

// The scanner's work away from the window: the device list, the options and the read loop
// run in a worker thread; the results come back on the window's thread. One job at a time.
class Scanauftrag : public QObject
{
    Q_OBJECT
public:
    explicit Scanauftrag(QObject *parent = nullptr);
    ~Scanauftrag() override;

    bool laeuft() const;
    void geraeteSuchen();
    void optionenLesen(const QString &geraet);
    void seiteScannen(const QString &geraet, const QVariantMap &einstellungen);
    // Stops the read loop of a running scan (it then reports "Der Scan wurde abgebrochen.").
    void abbrechen();

signals:
    void geraeteGefunden(const QList<kalvero::scan::ScanDevice> &geraete);
    void optionenGelesen(const QList<kalvero::scan::ScanOption> &optionen);
    void seiteGescannt(const QImage &seite);
    void fehler(const QString &text);

private:
    template<typename Ergebnis>
    void starten(std::function<Ergebnis()> arbeit, std::function<void(const Ergebnis &)> fertig);

    std::shared_ptr<std::atomic_bool> m_abbruch;
    QFutureWatcherBase *m_waechter = nullptr;
};
