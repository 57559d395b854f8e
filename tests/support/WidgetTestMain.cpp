// The entry of the widget tests: the application object of the program, on
// the platform that CTest chooses (offscreen).
#include "widgets/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time needs no display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle("Swapster");
    return RUN_ALL_TESTS();
}
