/*
 * Drives the global Application object through real Qt events and checks how it reports failures,
 * tracks its main window and ends its loop. An Exception that escapes a handler becomes one error
 * box and the loop carries on, while a failure of another type ends Run and is thrown out of it.
 * MessageBoxRecorder collects the boxes so that their text, buttons and owner can be compared
 * afterwards. The tests share one Application, whose terminated state outlasts a single test, so
 * the two that need a fresh loop skip themselves once it is set.
 */
#include "widgets/Application.h"

#include "support/MessageBoxRecorder.h"
#include "text/Exception.h"
#include "widgets/MessageBox.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

TEST(Application, AnExceptionEscapingAHandlerGivesOneErrorBoxAndTheLoopGoesOn)
{
    MessageBoxRecorder boxes;
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        // The click is delivered synchronously, so the throw has been dealt with and its box
        // recorded by the time mouseClick returns.
        throw Exception("Cannot open file \"a.htm\": Permission denied");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Swapster");
    EXPECT_EQ(boxes.Boxes()[0].Text, "Cannot open file \"a.htm\": Permission denied");
    EXPECT_EQ(boxes.Boxes()[0].Buttons, QMessageBox::Ok);
    EXPECT_TRUE(boxes.Boxes()[0].Modal);

    // Inside a running loop: the timer that throws is reported and the loop
    // still delivers the next event.
    QEventLoop loop;
    bool later = false;
    QTimer::singleShot(0, [] { throw Exception("second"); });
    // Due after the throwing timer, this one is also what ends the loop, so exec returns only if
    // the loop outlived the exception.
    QTimer::singleShot(10, [&] {
        later = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(later);
    EXPECT_EQ(boxes.Texts(), (std::vector<AnsiString>{"Cannot open file \"a.htm\": Permission denied", "second"}));
    // The button's connection survives the earlier throw: a second click runs the handler again
    // and adds the third box, after the first click's and the timer's.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(boxes.Boxes().size(), 3u);
}

TEST(Application, ShowExceptionShowsTheMessageAsPlainTextOverTheMainWindow)
{
    MessageBoxRecorder boxes;
    QWidget* main = nullptr;
    Application->CreateForm(main);
    ASSERT_EQ(Application->Handle(), main);
    // Markup, an ampersand, quotes and a CR LF pair must all come through unchanged; the empty
    // message after it must still give a box.
    Application->ShowException(Exception("<b>not bold</b> & \"x\"\r\nnext"));
    Application->ShowException(Exception(""));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "<b>not bold</b> & \"x\"\r\nnext");
    EXPECT_EQ(boxes.Boxes()[0].Owner, main);
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Boxes()[1].Text, "");
    EXPECT_EQ(boxes.Boxes()[1].Caption, "Swapster");
    delete main;
    // Deleting the main window must clear the handle, or later boxes would be given a dangling
    // owner.
    EXPECT_EQ(Application->Handle(), nullptr);
}

TEST(Application, TheTitleIsNoDisplayNameThatOtherCaptionsWouldGet)
{
    // X appends an application's own display name to the caption of every
    // window ("About — Swapster"); the title must not be one. Without one,
    // the display name follows the application's name.
    ASSERT_EQ(Application->Title(), "Swapster");
    // Changing the application's name exposes a display name that was set explicitly: it would
    // stay as it was, whereas an unset one follows to "probe". The old name is put back before the
    // checks, so a failed one leaves nothing changed for later tests.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("probe");
    const QString displayName = QGuiApplication::applicationDisplayName();
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(displayName, "probe");
    EXPECT_EQ(Application->Title(), "Swapster");
}

TEST(Application, MessageBoxAWithMbOkHasNoIconAndOneOkButton)
{
    MessageBoxRecorder boxes;
    EXPECT_EQ(MessageBoxA(nullptr, "Memory allocation error!", "Error", MB_OK), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Error");
    EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes.Boxes()[0].Buttons, QMessageBox::Ok);
}

TEST(Application, RunEndsWhenTheMainWindowClosesButNotWhenABoxCloses)
{
    MessageBoxRecorder boxes;
    QWidget* main = nullptr;
    Application->CreateForm(main);
    QTimer::singleShot(0, [] { Application->ShowException(Exception("box")); });
    // The box comes up at 0 ms and the window closes at 20 ms. Had the box's closing ended the
    // loop, Run would return with the window still visible and the next check would fail.
    QTimer::singleShot(20, main, [main] { main->close(); });
    Application->Run();
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(boxes.Texts(), std::vector<AnsiString>{"box"});
    EXPECT_TRUE(Application->Terminated());
    delete main;
}

TEST(Application, TerminateEndsRunOnceTheCurrentEventIsHandled)
{
    // Once terminated, Run returns at once, so the timers below would never fire. An earlier test
    // that ended the application in the same process therefore rules this one out.
    if (Application->Terminated()) GTEST_SKIP() << "an earlier test of this process has ended the application";
    QWidget* main = nullptr;
    Application->CreateForm(main);
    bool handled = false;
    QTimer::singleShot(0, [&] {
        Application->Terminate();
        // Set after the call to show that Terminate returns to its caller and lets the handler
        // finish.
        handled = true;
    });
    QTimer::singleShot(5000, [] { std::abort(); });
    Application->Run();
    EXPECT_TRUE(handled);
    // Run after Terminate returns at once.
    Application->Run();
    delete main;
}

TEST(Application, AFailureOfAnotherKindEscapingAHandlerEndsRunAndComesOutOfIt)
{
    if (Application->Terminated()) GTEST_SKIP() << "an earlier test of this process has ended the application";
    MessageBoxRecorder boxes;
    QWidget* main = nullptr;
    Application->CreateForm(main);
    bool later = false;
    // std::runtime_error stands for any type other than Exception; it must reach the caller of Run
    // instead of being shown in a box.
    QTimer::singleShot(0, [] { throw std::runtime_error("not an Exception"); });
    QTimer::singleShot(50, [&] { later = true; });
    QTimer::singleShot(5000, [] { std::abort(); });
    EXPECT_THROW(Application->Run(), std::runtime_error);
    EXPECT_FALSE(later) << "the loop ended at the failure";
    EXPECT_TRUE(boxes.Boxes().empty()) << "the program's last resort shows it, not the handler's display";
    delete main;
}

} // namespace
