#include "testregistry.h"

#include <QFileInfo>
#include <QMap>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#endif

#include <cstdio>
#include <memory>

namespace kalvero::test {

namespace {

struct Eintrag
{
    Anwendungsart art;
    Testlauf lauf;
};

// By the test's name: the file name without "tst_" and ".cpp".
QMap<QString, Eintrag> &registry()
{
    static QMap<QString, Eintrag> tests;
    return tests;
}

std::unique_ptr<QCoreApplication> anwendung(Anwendungsart art, int &argc, char **argv)
{
    if (art == Anwendungsart::OhneGui)
        return std::make_unique<QCoreApplication>(argc, argv);
#if defined(QT_WIDGETS_LIB)
    auto app = std::make_unique<QApplication>(argc, argv);
#elif defined(QT_GUI_LIB)
    auto app = std::make_unique<QGuiApplication>(argc, argv);
#else
    auto app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    return app;
}

} // namespace

bool registriereTest(const char *quelldatei, Anwendungsart art, Testlauf lauf)
{
    QString name = QFileInfo(QString::fromLocal8Bit(quelldatei)).completeBaseName();
    if (name.startsWith(QLatin1String("tst_")))
        name = name.mid(4);
    registry().insert(name, Eintrag { art, std::move(lauf) });
    return true;
}

} // namespace kalvero::test

// Usage: <program> <test name> [QtTest arguments]
int main(int argc, char **argv)
{
    using namespace kalvero::test;
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto it = registry().constFind(name);
    if (it == registry().cend()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest arguments]; tests:", argv[0]);
        for (const QString &bekannt : registry().keys())
            std::fprintf(stderr, " %s", qPrintable(bekannt));
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The test sees its own name as the program name, as when it was a program of its own.
    argv[1] = argv[0];
    int restArgc = argc - 1;
    char **restArgv = argv + 1;
    const auto app = anwendung(it->art, restArgc, restArgv);
    // Tests of one program run side by side: names derived from the application
    // name (test databases on the shared server) must differ per test.
    QCoreApplication::setApplicationName(QCoreApplication::applicationName() + u'_' + name);
    return it->lauf(restArgc, restArgv);
}
