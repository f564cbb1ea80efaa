/*
 * Sends messages over a local socket that only its owner may use and checks that both ends insist
 * on this. Server and sender run in the test's own thread, so an exchange makes progress only
 * while sendenUndWarten() processes events. The refusal tests first let a server listen properly,
 * then spoil one property of the socket or its folder and expect no reply value and no call of the
 * handler. The socket folder is shared by the tests, so whatever is changed there has to be put
 * back.
 */
#include "platform/app/privatesocket.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Uses lstat(), so a link would be judged by itself and not by its target. The mask drops the file
// type, which leaves 0600 for a socket as for a plain file. If the path does not exist the zeroed
// struct gives 0.
mode_t modusVon(const QString &pfad)
{
    struct stat info {};
    lstat(QFile::encodeName(pfad).constData(), &info);
    return info.st_mode & 0777;
}

struct Antwort
{
    // Set once the callback has run. An empty value alone could not tell a refused message from a
    // callback that never came.
    bool da = false;
    std::optional<quint32> wert;
};

Antwort sendenUndWarten(const QString &pfad, const QByteArray &nachricht, QObject *kontext)
{
    // Held jointly with the callback, which may still run after this function has stopped waiting
    // and returned.
    auto antwort = std::make_shared<Antwort>();
    kalvero::sendPrivateMessage(pfad, nachricht, 5000, kontext, [antwort](std::optional<quint32> wert) {
        antwort->da = true;
        antwort->wert = wert;
    });
    // Processes events while it waits, up to ten seconds. If the callback does not come, the
    // caller gets an answer with da still false.
    const bool angekommen = QTest::qWaitFor([&] { return antwort->da; }, 10000);
    return angekommen ? *antwort : Antwort {};
}

} // namespace

class TestPrivateSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void folderAndSocketAreTheUsersOnly()
    {
        const QString pfad = kalvero::privateSocketPath(u"privat-rundweg"_s);
        QVERIFY(!pfad.isEmpty());
        QCOMPARE(modusVon(kalvero::privateSocketFolder()), mode_t(0700));
        QList<QByteArray> erhalten;
        kalvero::PrivateMessageServer server([&](const QByteArray &nachricht) {
            erhalten << nachricht;
            return quint32(50);
        });
        QVERIFY(server.listen(pfad));
        QCOMPARE(modusVon(pfad), mode_t(0600));
        QVERIFY(kalvero::socketIsPrivate(pfad));

        // The length is given because the text contains zero bytes; without it the array would end
        // after the "K".
        const QByteArray text("K\0D\0N\0R\0", 8);
        const Antwort antwort = sendenUndWarten(pfad, text, this);
        QVERIFY(antwort.da);
        QCOMPARE(antwort.wert, std::optional<quint32>(50));
        // Exactly one call with the bytes unchanged, so the message was neither split nor cut at a
        // zero byte.
        QCOMPARE(erhalten, QList<QByteArray> { text });
    }

    void anUnsafeSocketIsRefused_data()
    {
        QTest::addColumn<QString>("art");
        QTest::newRow("socket open to everyone") << u"socket 0666"_s;
        QTest::newRow("socket open to the group") << u"socket 0660"_s;
        // The socket itself keeps its mode in this row, so the check must look at the folder as
        // well.
        QTest::newRow("folder open to others") << u"ordner 0755"_s;
        QTest::newRow("socket of another user") << u"fremd"_s;
        QTest::newRow("nothing listens") << u"fehlt"_s;
    }
    void anUnsafeSocketIsRefused()
    {
        QFETCH(QString, art);
        // Without root the chown() below would fail and the row would report an error that says
        // nothing about the socket check.
        if (art == u"fremd"_s && getuid() != 0)
            QSKIP("Only root can give a socket to another user.");
        // A socket path holds at most 107 bytes: the name stays short, whatever folder the build is in.
        const QString pfad = kalvero::privateSocketPath(u"privat-"_s + QString(art).replace(u' ', u'-'));
        int aufrufe = 0;
        kalvero::PrivateMessageServer server([&](const QByteArray &) {
            ++aufrufe;
            return quint32(50);
        });
        QVERIFY(server.listen(pfad));
        const QByteArray ordner = QFile::encodeName(kalvero::privateSocketFolder());
        const QByteArray datei = QFile::encodeName(pfad);
        // Runs on every return, including that of a failed comparison, so a folder left at 0755
        // cannot spoil later tests. Being declared after the server it runs before the server is
        // destroyed. In the row that removes the socket, chown() finds no file and changes
        // nothing.
        const auto zurueck = qScopeGuard([&] {
            chmod(ordner.constData(), 0700);
            chown(datei.constData(), getuid(), getgid());
        });
        if (art == u"socket 0666"_s)
            QCOMPARE(chmod(datei.constData(), 0666), 0);
        else if (art == u"socket 0660"_s)
            QCOMPARE(chmod(datei.constData(), 0660), 0);
        else if (art == u"ordner 0755"_s)
            QCOMPARE(chmod(ordner.constData(), 0755), 0);
        else if (art == u"fremd"_s)
            QCOMPARE(chown(datei.constData(), 65534, 65534), 0);
        else
            QVERIFY(QFile::remove(pfad));

        QVERIFY(!kalvero::socketIsPrivate(pfad));
        // Sending must refuse by itself, without the caller asking socketIsPrivate() first. The
        // callback still has to come, with no value, so that a sender is not left waiting.
        const Antwort antwort = sendenUndWarten(pfad, "KDNR1", this);
        QVERIFY(antwort.da);
        QCOMPARE(antwort.wert, std::nullopt);
        // The server object is still alive, so a count of zero shows that the message did not
        // reach its handler.
        QCOMPARE(aufrufe, 0);
    }

    void aServerDoesNotTakeOverAForeignPath()
    {
        const QString pfad = kalvero::privateSocketPath(u"privat-keinsocket"_s);
        // An ordinary file takes the place of the socket. listen() has to fail and leave it there,
        // unlike a leftover socket, which may be replaced.
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.close();
        kalvero::PrivateMessageServer server([](const QByteArray &) { return quint32(50); });
        QVERIFY(!server.listen(pfad));
        QVERIFY(QFileInfo::exists(pfad));
        QVERIFY(QFile::remove(pfad));
    }
};

QTEST_GUILESS_MAIN(TestPrivateSocket)
#include "tst_privatesocket.moc"
