#include "correspondence/scan/scanauftrag.h"

// What a job hands back from the worker thread: its result or the German error text.
template<typename Ergebnis>
struct Scanausgang
{
    Ergebnis wert {};
    QString fehler;
};

Scanauftrag::Scanauftrag(QObject *parent)
    : QObject(parent)
    , m_abbruch(std::make_shared<std::atomic_bool>(false))
{ }

Scanauftrag::~Scanauftrag()
{
    // A running read loop ends at its next buffer; the window must not go before it.
    m_abbruch->store(true);
    if (m_waechter)
        m_waechter->waitForFinished();
}

bool Scanauftrag::laeuft() const
{
    return m_waechter && m_waechter->isRunning();
}

template<typename Ergebnis>
void Scanauftrag::starten(std::function<Ergebnis()> arbeit, std::function<void(const Ergebnis &)> fertig)
{
    if (laeuft())
        return;
    m_abbruch->store(false);
    auto *waechter = new QFutureWatcher<Scanausgang<Ergebnis>>(this);
    connect(waechter, &QFutureWatcherBase::finished, this, [this, waechter, fertig] {
        const Scanausgang<Ergebnis> ausgang = waechter->result();
        if (ausgang.fehler.isEmpty())
            fertig(ausgang.wert);
        else
            emit fehler(ausgang.fehler);
    });
    waechter->setFuture(QtConcurrent::run([arbeit] {
        Scanausgang<Ergebnis> ausgang;
        try {
            ausgang.wert = arbeit();
        } catch (const kalvero::Error &fehler) {
            ausgang.fehler = fehler.message();
        } catch (const std::exception &fehler) {
            ausgang.fehler = QString::fromLocal8Bit(fehler.what());
        }
        return ausgang;
    }));
    // The last job's watcher may be the one whose signal is being handled right now.
    if (m_waechter)
        m_waechter->deleteLater();
    m_waechter = waechter;
}

void Scanauftrag::geraeteSuchen()
{
    starten<QList<kalvero::scan::ScanDevice>>(
        [] { return kalvero::scan::devices(); }, [this](const auto &geraete) { emit geraeteGefunden(geraete); });
}

void Scanauftrag::optionenLesen(const QString &geraet)
{
    starten<QList<kalvero::scan::ScanOption>>([geraet] { return kalvero::scan::options(geraet); },
        [this](const auto &optionen) { emit optionenGelesen(optionen); });
}

void Scanauftrag::seiteScannen(const QString &geraet, const QVariantMap &einstellungen)
{
    const std::shared_ptr<std::atomic_bool> abbruch = m_abbruch;
    starten<QImage>([geraet, einstellungen, abbruch] { return kalvero::scan::scanPage(geraet, einstellungen, abbruch.get()); },
        [this](const QImage &seite) { emit seiteGescannt(seite); });
}

void Scanauftrag::abbrechen()
{
    m_abbruch->store(true);
}
