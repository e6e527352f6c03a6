#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QtTest>

namespace vortest {

// Gives this test process its own temporary HOME, XDG folders (config, data, cache, state,
// runtime) and applications root, and selects the offscreen platform. Runs before the
// application object exists; the folders are removed when the process ends.
void setUpProcess();

// The private HOME of this process.
QString homeDir();

// Empties the private HOME and makes its XDG folders again, for cases that need a clean disk.
void freshFolders();

// Puts the process-wide configuration back to its start-up defaults. Tests call it from init().
void resetEnvironment();

} // namespace vortest

#define VOR_TEST_MAIN(TestObject)                                                                            \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        vortest::setUpProcess();                                                                             \
        QApplication app(argc, argv);                                                                        \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#define VOR_TEST_GUILESS_MAIN(TestObject)                                                                    \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        vortest::setUpProcess();                                                                             \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
