#include "testenv.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Tests of libraries without widgets: colours, fonts and images work, no
// widget can be made.
int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testenv::Initialise();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
