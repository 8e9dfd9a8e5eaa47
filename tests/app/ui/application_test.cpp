#include "app/ui/application.h"
#include "boxes.h"

#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(ApplicationObject, ExceptionFromAHandlerIsShownAndDeliveryGoesOn)
{
    BoxRecorder boxes;
    EXPECT_TRUE(GuardedDelivery([] { return true; }));
    EXPECT_FALSE(GuardedDelivery([]() -> bool { throw std::runtime_error("handler failed"); }));
    EXPECT_FALSE(GuardedDelivery([]() -> bool { throw 42; }));
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests()[0].caption, "Error");
    EXPECT_TRUE(boxes.Requests()[0].text.contains("handler failed"));
    EXPECT_TRUE(boxes.Requests()[1].text.contains("Unknown exception"));
}

TEST(ApplicationObject, NameOnceInTitlesAndTheProgramIcon)
{
    const QString name = QCoreApplication::applicationName();
    const QIcon icon = QApplication::windowIcon();
    SetUpApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), "Tabrix");
    // No display name of its own: the platform appends one, when set, to
    // every window title, which would name the program twice.
    QCoreApplication::setApplicationName("Probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Probe");
    // The program's own icon, from the program's resources.
    ASSERT_FALSE(ProgramIcon().isNull());
    EXPECT_FALSE(ProgramIcon().pixmap(32).isNull());
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), ProgramIcon().pixmap(32).toImage());
    QCoreApplication::setApplicationName(name);
    QApplication::setWindowIcon(icon);
}
