#include "testenv.h"
#include "app/ui/widgetboxes.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Tests of window libraries: a widget application with the program's boxes.
int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testenv::Initialise();
    QApplication app(argc, argv);
    InstallWidgetBoxes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
