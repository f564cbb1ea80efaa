#pragma once

#include <QtTest>

// The data rows of a letter test that runs the same body on both engines.
inline void beideMotoren()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgres") << true;
}
