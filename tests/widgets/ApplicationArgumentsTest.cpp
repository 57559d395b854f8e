// The application object made with Qt's own command-line options among the
// arguments, as "swapster -reverse" would: the program takes no options, and
// Qt's are not obeyed either.
#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <QStyle>
#include <QWidget>

#include <vector>

namespace {

TEST(ApplicationArguments, QtsOwnOptionsAreNotObeyed)
{
    // -platform minimal would have replaced the offscreen platform that the
    // environment asks for.
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_NE(QApplication::style()->name(), "windows");
    QWidget window;
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(window.styleSheet().isEmpty());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    static char reverse[] = "-reverse", style[] = "-style", windows[] = "windows", platform[] = "-platform",
                minimal[] = "minimal", styleSheet[] = "-stylesheet", sheet[] = "/nonexistent.qss";
    std::vector<char*> arguments{argv[0], reverse, style, windows, platform, minimal, styleSheet, sheet, nullptr};
    int count = static_cast<int>(arguments.size()) - 1;
    TApplication application(count, arguments.data());
    application.Initialize();
    application.SetTitle("Swapster");
    return RUN_ALL_TESTS();
}
