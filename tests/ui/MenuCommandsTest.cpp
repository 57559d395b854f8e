// Exit, Homepage, E-mail and About.
#include "ui/Main.h"

#include "support/MessageBoxRecorder.h"
#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <memory>

// Stands in for the user's browser and mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<AnsiString> Urls;

public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot
    // taking one QUrl; renaming it means changing the string in the test as well.
    void Open(const QUrl& url) { Urls.push_back(url.toString().toStdString()); }
};

namespace {

TEST(MenuCommands, AboutShowsFourLinesCaptionedAboutWithOnlyOk)
{
    MessageBoxRecorder boxes;
    auto form = std::make_unique<TfrmMain>();
    form->mnuAbout->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const TRecordedBox& box = boxes.Boxes()[0];
    EXPECT_EQ(box.Caption, "About");
    // The third of the four lines is the empty one, made by the doubled line break before the
    // homepage.
    EXPECT_EQ(box.Text,
              AnsiString("Swapster v1.00\nWritten by the Swapster developers.\n\n") + SWAPSTER_HOMEPAGE + "\n");
    EXPECT_EQ(box.Text.find('\r'), AnsiString::npos);
    EXPECT_EQ(box.Buttons, QMessageBox::Ok);
    EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
    EXPECT_TRUE(box.Modal);
}

TEST(MenuCommands, HomepageAndEmailHandTheirAddressesToTheSystem)
{
    UrlCatcher catcher;
    // Handlers are registered for the whole process and point at a local object, so they are unset
    // again before the test ends.
    for (const char* scheme : {"http", "https", "mailto"}) QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    MessageBoxRecorder boxes;
    auto form = std::make_unique<TfrmMain>();
    form->mnuHomepage->trigger();
    form->mnuEmail->trigger();
    for (const char* scheme : {"http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(catcher.Urls, (std::vector<AnsiString>{SWAPSTER_HOMEPAGE, SWAPSTER_EMAIL}));
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(AnsiString(SWAPSTER_EMAIL).rfind("mailto:", 0), 0u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(MenuCommands, ExitEndsTheEventLoopWithoutAnyBox)
{
    MessageBoxRecorder boxes;
    TfrmMain* form = nullptr;
    Application->CreateForm(form);
    bool stillRunning = false;
    QTimer::singleShot(0, form, [form] { form->mnuExit->trigger(); });
    QTimer::singleShot(0, form, [&] { stillRunning = true; });
    // Run returns only once the loop ends; if Exit failed to end it, this stops the process after
    // five seconds instead of letting it hang.
    QTimer::singleShot(5000, [] { std::abort(); });
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(boxes.Boxes().empty());
    delete form;
    (void)stillRunning;
}

} // namespace

#include "MenuCommandsTest.moc"
