// Downloads an incompressible archive from a local HTTPS server (test CA, 127.0.0.1) with
// the program's download routine and with curl into a file on the same disk, and times the
// check of the downloaded archive against its signed description (Ed25519 signature of the
// description, SHA-256 of the file read back from the disk).
//   bench_herunterladen [MB] [runs]   (defaults 50 and 5)
#include "localhttpsserver.h"
#include "platform/net/httptransfer.h"
#include "platform/net/signeddescription.h"
#include "testsigner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using kalvero::test::LocalHttpsServer;

namespace {

// Takes the list by value, so the caller's order stays as it is. With an even count it returns the
// upper of the two middle values, for four values the third. The list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    // The shift turns megabytes into bytes: 50 becomes 52 428 800. The result is a multiple of
    // four, so the fill below leaves no byte uninitialised.
    QByteArray archive(megabytes << 20, Qt::Uninitialized);
    QRandomGenerator generator(4711);
    generator.fillRange(reinterpret_cast<quint32 *>(archive.data()), archive.size() / 4);

    // The test CA is made trusted before the first download, which checks the server's
    // certificate.
    LocalHttpsServer::trustTestCa();
    LocalHttpsServer server;
    server.route("/secure/Kalvero50.CAB", { 200, archive });
    kalvero::test::TestSigner signer;
    const QByteArray description = signer.describe(QStringLiteral("Kalvero50.CAB"), archive);
    const QString url = server.baseUrl() + QStringLiteral("/secure/Kalvero50.CAB");
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Kalvero50.CAB"));

    QList<double> ours, curl, verify;
    for (int run = 0; run < runs; ++run) {
        kalvero::net::HttpRequest request;
        request.url = url;
        // The limit is exactly the archive's size, so the expected length just fits.
        request.maxBytes = archive.size();
        // Hashed before the timer starts, so preparing the expected value does not count against
        // the download.
        request.expectedSha256 = QCryptographicHash::hash(archive, QCryptographicHash::Sha256);
        request.expectedSize = archive.size();
        QElapsedTimer timer;
        timer.start();
        const kalvero::net::HttpResult result = kalvero::net::httpDownload(request, target);
        ours << double(timer.nsecsElapsed()) / 1e9;
        if (!result.ok()) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(result.error));
            return 1;
        }

        QProcess process;
        timer.restart();
        // Starting the process is part of curl's time. --fail turns an HTTP error into an exit
        // code other than 0, which is checked below, and -sS hides the progress display but keeps
        // error messages.
        process.start(QStringLiteral("curl"),
            { QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"),
                LocalHttpsServer::caCertificateFile(), QStringLiteral("-o"),
                folder.filePath(QStringLiteral("curl.cab")), url });
        // Waits without a time limit; the default of 30 seconds could cut off a large archive.
        process.waitForFinished(-1);
        curl << double(timer.nsecsElapsed()) / 1e9;
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }

        timer.restart();
        const auto checked = kalvero::net::SignedDescription::verified(description, signer.publicKey());
        // Reads back the file that httpDownload wrote in this run; curl writes to a different name
        // and does not disturb it.
        const bool same = kalvero::net::sha256OfFile(target) == checked.sha256();
        // In milliseconds, while the two downloads above are kept in seconds.
        verify << double(timer.nsecsElapsed()) / 1e6;
        if (!same)
            return 1;
    }
    const double mb = double(archive.size()) / (1 << 20);
    std::printf("%lld MB archive over HTTPS from 127.0.0.1, median of %d runs\n", megabytes, runs);
    std::printf("  %-40s %8.2f s  %8.1f MB/s\n", "httpDownload (to file, SHA-256 on the way)", median(ours),
        mb / median(ours));
    std::printf("  %-40s %8.2f s  %8.1f MB/s\n", "curl -o file", median(curl), mb / median(curl));
    // Both move the same number of bytes, so the inverse ratio of the times is the ratio of the
    // rates: 0.40 s against curl's 0.30 s gives 0.75, three quarters of curl's speed.
    std::printf("  %-40s %8.2f (goal >= 0.5)\n", "rate of curl's", median(curl) / median(ours));
    std::printf(
        "  %-40s %8.1f ms (goal < 1000)\n", "verify: signature + SHA-256 of the file", median(verify));
    return 0;
}
