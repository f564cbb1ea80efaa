#pragma once

// The test programs hold every test class of one folder. This header is included
// before each test source, so that QTEST_MAIN and QTEST_GUILESS_MAIN register the
// class under its file's name instead of defining main(); testmain.cpp then runs
// the class named by the first argument.
#include <QtTest>
#include <functional>

namespace kalvero::test {

enum class Anwendungsart { Gui, OhneGui };

using Testlauf = std::function<int(int argc, char **argv)>;

// Registers the test of the source file (its path as __FILE__ gives it); returns true.
bool registriereTest(const char *quelldatei, Anwendungsart art, Testlauf lauf);

} // namespace kalvero::test

#undef QTEST_MAIN
#undef QTEST_GUILESS_MAIN
#define KALVERO_REGISTER_TEST(TestObject, art)                                                               \
    namespace {                                                                                              \
    const bool registered##TestObject                                                                        \
        = kalvero::test::registriereTest(__FILE__, art, [](int argc, char **argv) {                          \
              TestObject tc;                                                                                 \
              return QTest::qExec(&tc, argc, argv);                                                          \
          });                                                                                                \
    }
#define QTEST_MAIN(TestObject) KALVERO_REGISTER_TEST(TestObject, kalvero::test::Anwendungsart::Gui)
#define QTEST_GUILESS_MAIN(TestObject)                                                                       \
    KALVERO_REGISTER_TEST(TestObject, kalvero::test::Anwendungsart::OhneGui)
