#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Where the updater works and what it reaches.
struct Updaterumgebung
{
    QString programmpfad; // the updater's own folder, with a trailing '/'
    QString hostbasis; // the maker's brand host ("https://host")
    QByteArray schluessel; // pinned Ed25519 key of the maker's descriptions
    // Starts a program without waiting for it; false when it could not be started.
    std::function<bool(const QString &programm, const QString &ordner)> starten;
    // Told the archive's bytes received so far and its size while it downloads.
    std::function<void(qint64 empfangen, qint64 gesamt)> fortschritt;
    // True while the main program of the folder still runs (the online update of the running
    // program starts the updater); the new version is started only after it ended.
    std::function<bool()> laeuftNoch;
};

inline const QString updaterArchiv = QStringLiteral("Kalvero50.CAB");
inline const QString updaterProgramm = QStringLiteral("Kalvero50");

// The archive's address below the host.
QString updaterAdresse(const QString &hostbasis);

// How long the updater waits for the running main program to end before it gives up
// starting the new version (which then runs from the next start on).
inline constexpr int updaterWartefristMs = 30 * 60 * 1000;

// Replaces the main program by the version the maker publishes: fetches the signed
// description, downloads the archive with the checksum it names, unpacks it into a staging
// folder beside the program, moves each file over the old one and starts the main program,
// at once or, while the old one still runs, once it has ended (startenWennBeendet).
// Nothing is replaced unless the whole archive arrived, matched its signed checksum and
// unpacked without an entry outside the folder.
class Updaterlauf
{
public:
    Updaterlauf(Updaterumgebung umgebung, std::function<void(const QString &zeile)> protokoll);

    // True after a successful unpack (the window then closes, or waits while wartet()).
    bool ausfuehren();
    // True when the files were replaced but the main program still ran, so nothing was started.
    bool wartet() const
    {
        return m_wartet;
    }
    // Starts the new version once the running program has ended; false while it still runs.
    bool startenWennBeendet();
    // The waiting took longer than the deadline: says so and starts nothing.
    void wartenAufgeben();

private:
    void programmStarten();
    bool herunterladen();
    void ersetzen();
    void log(const QString &zeile) const;

    Updaterumgebung m_umgebung;
    std::function<void(const QString &)> m_protokoll;
    bool m_wartet = false;
};
