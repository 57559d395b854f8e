// The window's commands over a form without a toolkit, on every system: the
// enable rule, the Replace command's steps around a real run in a directory,
// its failures, the undo of a run, and the Help commands.
#include "commands/MainCommands.h"

#include "engine/ReadRules.h"
#include "support/ScopedOverride.h"
#include "support/TemporaryDirectory.h"
#include "support/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TSteps = std::vector<std::string>;

// A file as the window's run rewrites it: its line ends kept, or on Windows,
// where CR LF is the system's line end, made CR LF.
AnsiString Rewritten(const AnsiString& kept, const AnsiString& crLf)
{
    return SystemLineEnds == TLineEnds::Keep ? kept : crLf;
}

// Whether text is before, then one or more of the bytes of middle, then after.
bool Around(const std::string& text, const std::string& before, const std::string& after, const char* middle)
{
    if (text.size() <= before.size() + after.size() || !text.starts_with(before) || !text.ends_with(after))
        return false;
    const std::string between = text.substr(before.size(), text.size() - before.size() - after.size());
    return between.find_first_not_of(middle) == std::string::npos;
}

// Shows a run by recording it: the errors it reports, and when it goes.
class TRecordingView : public TRunView {
public:
    TRecordingView(TSteps& steps, std::function<void(const Exception&)> onError, const bool& stop)
        : FSteps(steps), FOnError(std::move(onError)), FStop(stop)
    {
    }
    ~TRecordingView() override { FSteps.push_back("view gone"); }

    bool StopRequested(std::size_t) override { return FStop; }

    void ReportError(const Exception& e) override
    {
        FSteps.push_back("error: " + e.Message());
        if (FOnError) FOnError(e);
    }

private:
    TSteps& FSteps;
    std::function<void(const Exception&)> FOnError;
    const bool& FStop;
};

// A file list whose directory is the current one already, and which records
// each repaint with its mask.
class TRecordingFileList : public TFileList {
public:
    explicit TRecordingFileList(TSteps& steps) : FSteps(steps) {}
    ~TRecordingFileList() override { StopReading(); }

    void Refresh() override { FSteps.push_back("mask " + Mask()); }

private:
    bool EnterDirectory(const AnsiString&) override { return true; }
    // No event loop: the names come when Items asks for them.
    void WakeUp() override {}

    TSteps& FSteps;
};

// A window of boxes that tests fill, with a file list that tests point at a
// directory, and which records every step that changes it.
class TFakeForm : public TMainForm {
public:
    AnsiString Search, Replacement, Mask = "*.htm";
    bool Backups = false;
    bool Button = false;
    bool MenuEntry = true;
    bool UndoEntry = false;
    bool PreviewEntry = true;
    // The settings of each preview shown.
    std::vector<TPreviewSettings> Previews;
    // What each question gets.
    bool Answer = true;
    TSteps Steps;
    TRecordingFileList Files{Steps};
    // How often the directory was checked, and what the check throws, if anything.
    int Checks = 0;
    std::function<void()> OnCheckDirectory;
    // What the run's view does with each error besides recording it.
    std::function<void(const Exception&)> OnError;
    // Whether the run's view asks it to stop (Cancel).
    bool Stop = false;

    AnsiString SearchText() const override { return Search; }
    AnsiString ReplaceText() const override { return Replacement; }
    AnsiString MaskText() const override { return Mask; }
    bool BackupsChecked() const override { return Backups; }
    bool ButtonEnabled() const override { return Button; }
    void SetButtonEnabled(bool enabled) override
    {
        Button = enabled;
        Steps.push_back(enabled ? "button on" : "button off");
    }
    void SetMenuEntryEnabled(bool enabled) override { MenuEntry = enabled; }
    void SetUndoEntryEnabled(bool enabled) override { UndoEntry = enabled; }
    void SetPreviewEntryEnabled(bool enabled) override { PreviewEntry = enabled; }
    void CheckDirectory() override
    {
        ++Checks;
        if (OnCheckDirectory) OnCheckDirectory();
    }
    TFileList& FileList() override { return Files; }
    void ShowMessage(const AnsiString& text, const AnsiString& caption) override
    {
        Steps.push_back("box " + caption + ": " + text);
    }
    bool AskYesNo(const AnsiString& text, const AnsiString& caption) override
    {
        Steps.push_back("ask " + caption + ": " + text);
        return Answer;
    }
    void OpenAddress(const AnsiString& address) override { Steps.push_back("open " + address); }
    void RunStarting() override { Steps.push_back("run starting"); }
    void RunEnded() override { Steps.push_back("run ended"); }
    std::unique_ptr<TRunView> ShowRun() override
    {
        Steps.push_back("show run");
        return std::make_unique<TRecordingView>(Steps, OnError, Stop);
    }
    void ShowPreview(const TPreviewSettings& settings) override
    {
        Steps.push_back("preview");
        Previews.push_back(settings);
    }
};

TEST(MainCommands, ButtonIsEnabledExactlyWhenSearchTextAndMaskAreNonEmpty)
{
    const struct {
        const char* search;
        const char* mask;
        bool enabled;
    } cases[] = {
        // clang-format off
        {"", "*.htm", false},
        {" ", "*.htm", true},
        {"\r\n", "*.htm", true},
        {"x", "", false},
        {"", "", false},
        {"x", "a", true},
        // clang-format on
    };
    for (const auto& c : cases) {
        for (const bool before : {false, true}) {
            TFakeForm form;
            TMainCommands commands(form);
            form.Search = c.search;
            form.Mask = c.mask;
            form.Button = before;
            commands.SearchOrMaskChanged();
            EXPECT_EQ(form.Button, c.enabled) << "'" << c.search << "' '" << c.mask << "'";
            // The File menu shows the button's state when it opens.
            commands.FileMenuOpening();
            EXPECT_EQ(form.MenuEntry, c.enabled);
            EXPECT_EQ(form.PreviewEntry, c.enabled);
        }
    }
}

class ReplaceCommandSteps : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(workingDirectory.Enter(dir.Path()));
        form.Files.SetDirectory(dir.Path());
        dir.Write("a.htm", "old\r\n");
        dir.Write("b.htm", "old\n");
        dir.Write("c.txt", "old\r\n");
        form.Search = "old";
        form.Replacement = "new";
        form.Button = true;
    }

    TWorkingDirectoryGuard workingDirectory;
    TemporaryDirectory dir;
    // The undo records of the runs, out of the user's own state folder.
    TemporaryDirectory state;
    TScopedOverride<AnsiString> store{TMainCommands::StoreFolder, state.Path() + "/undo"};
    TFakeForm form;
    TMainCommands commands{form};
};

TEST_F(ReplaceCommandSteps, RunsOverTheMaskedListAndPutsTheWindowBackInOrder)
{
    form.Backups = true;
    commands.Replace();
    EXPECT_EQ(form.Steps, (TSteps{"run starting", "button off", "show run", "mask *.htm", "view gone", "mask *.*",
                                  "button on", "run ended"}));
    EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
    EXPECT_EQ(dir.Read("a.htm.BAK"), "old\r\n");
    EXPECT_EQ(dir.Read("b.htm"), Rewritten("new\n", "new\r\n"));
    EXPECT_EQ(dir.Read("c.txt"), "old\r\n");
    EXPECT_FALSE(dir.Exists("c.txt.BAK"));
    // Between runs the list shows every file.
    EXPECT_EQ(Names(form.Files.Items()),
              (std::vector<AnsiString>{"a.htm", "a.htm.BAK", "b.htm", "b.htm.BAK", "c.txt"}));
}

TEST_F(ReplaceCommandSteps, PreviewOpensOverTheShownDirectoryAndTheBoxesAsTheyStand)
{
    form.Backups = true;
    form.Mask = "*.txt";
    commands.Preview();
    ASSERT_EQ(form.Previews.size(), 1u);
    const TPreviewSettings& settings = form.Previews[0];
    EXPECT_EQ(settings.directory, dir.Path());
    EXPECT_EQ(settings.search, "old");
    EXPECT_EQ(settings.replace, "new");
    EXPECT_EQ(settings.mask, "*.txt");
    EXPECT_TRUE(settings.backups);
    // The list is read anew for what the preview's Replace made.
    EXPECT_EQ(form.Steps, (TSteps{"preview", "mask *.*"}));
    EXPECT_EQ(form.Checks, 1);

    // Not without a search text or a mask, as the button.
    for (const auto& [search, mask] : {std::pair{"", "*.htm"}, std::pair{"old", ""}}) {
        form.Search = search;
        form.Mask = mask;
        commands.Preview();
    }
    EXPECT_EQ(form.Previews.size(), 1u);
}

TEST_F(ReplaceCommandSteps, AFileThatFailsIsReportedThroughTheViewAndTheRunGoesOn)
{
    form.Backups = true;
    dir.MakeDirectory("a.htm.BAK");
    commands.Replace();
    ASSERT_EQ(form.Steps.size(), 9u);
    EXPECT_EQ(form.Steps[4].rfind("error: ", 0), 0u);
    EXPECT_NE(form.Steps[4].find("a.htm"), std::string::npos) << form.Steps[4];
    EXPECT_EQ(dir.Read("a.htm"), "old\r\n");
    EXPECT_EQ(dir.Read("b.htm"), Rewritten("new\n", "new\r\n"));
    EXPECT_TRUE(form.Button);
}

// A stopped run says, once the window is back, how far it got: the failure
// of b.htm settles a.htm before the stop, which d.htm never sees.
TEST_F(ReplaceCommandSteps, AStoppedRunSaysHowFarItGotInOneBox)
{
    form.Backups = true;
    dir.MakeDirectory("b.htm.BAK");
    dir.Write("d.htm", "old\r\n");
    form.OnError = [this](const Exception&) { form.Stop = true; };
    commands.Replace();
    ASSERT_FALSE(form.Steps.empty());
    EXPECT_EQ(form.Steps.back(), "box Swapster: Stopped after 2 of 3 files: 1 changed, 1 failed");
    EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
    EXPECT_EQ(dir.Read("d.htm"), "old\r\n");
}

// One box once the window is back names the binary files that held the text,
// ten of them and how many more, and the files stay as they were.
TEST_F(ReplaceCommandSteps, BinaryFilesThatHeldTheTextAreNamedInOneBoxAfterTheRun)
{
    const struct {
        std::size_t binary;
        const char* named;
    } cases[] = {
        // clang-format off
        {0, nullptr},
        {1, "This file holds the search text but was left alone because it holds binary data:\n\nbin00.htm\n"},
        {12, "These files hold the search text but were left alone because they hold binary data:\n\nbin00.htm\n"
             "bin01.htm\nbin02.htm\nbin03.htm\nbin04.htm\nbin05.htm\nbin06.htm\nbin07.htm\nbin08.htm\nbin09.htm\n"
             "and 2 more\n"},
        // clang-format on
    };
    const AnsiString binary("\x89PNG\0old\n", 9);
    auto name = [](std::size_t i) { return "bin" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".htm"; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binary);
        for (std::size_t i = 0; i < c.binary; ++i) dir.Write(name(i), binary);
        dir.Write("a.htm", "old\r\n");
        form.Steps.clear();
        commands.Replace();
        TSteps steps{"run starting", "button off", "show run",  "mask *.htm",
                     "view gone",    "mask *.*",   "button on", "run ended"};
        if (c.named) steps.push_back(AnsiString("box Swapster: ") + c.named);
        EXPECT_EQ(form.Steps, steps);
        EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
        for (std::size_t i = 0; i < c.binary; ++i) EXPECT_EQ(dir.Read(name(i)), binary);
    }
}

TEST_F(ReplaceCommandSteps, WhatStopsARunBeforeItStartsChangesNothing)
{
    const auto noMemory = []() -> std::unique_ptr<TStringList> { throw std::bad_alloc(); };
    const struct {
        const char* name;
        bool memory;
        bool directory;
        TSteps steps;
    } cases[] = {
        // clang-format off
        {"no memory for the working list", false, true,  {"box Error: Memory allocation error!"}},
        {"a directory that has gone",      true,  false, {"thrown: Cannot open directory"}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TScopedOverride memory(NewWorkingList, c.memory ? NewWorkingList : decltype(NewWorkingList)(noMemory));
        TFakeForm once;
        once.Search = "old";
        once.Button = true;
        if (!c.directory) once.OnCheckDirectory = [] { throw Exception("Cannot open directory"); };
        try {
            TMainCommands(once).Replace();
        } catch (const Exception& e) {
            once.Steps.push_back("thrown: " + e.Message());
        }
        EXPECT_EQ(once.Steps, c.steps);
        EXPECT_TRUE(once.Button);
        EXPECT_EQ(dir.Read("a.htm"), "old\r\n");
    }
}

TEST_F(ReplaceCommandSteps, AFailureOfAnotherKindStillPutsTheWindowBack)
{
    dir.MakeDirectory("a.htm.BAK");
    form.Backups = true;
    form.OnError = [](const Exception&) { throw std::runtime_error("not an Exception"); };
    EXPECT_THROW(commands.Replace(), std::runtime_error);
    ASSERT_GE(form.Steps.size(), 4u);
    EXPECT_EQ(TSteps(form.Steps.end() - 4, form.Steps.end()),
              (TSteps{"view gone", "mask *.*", "button on", "run ended"}));
    EXPECT_EQ(dir.Read("b.htm"), "old\n");
}

// Activation checks the shown directory, except during a run, which opens its
// files by name there; however the run ended, the next activation checks again.
TEST_F(ReplaceCommandSteps, ActivationChecksTheDirectoryOnlyOutsideARun)
{
    dir.MakeDirectory("a.htm.BAK");
    form.Backups = true;
    for (const bool escapes : {false, true}) {
        SCOPED_TRACE(escapes);
        // The run checks once as it starts.
        const int before = form.Checks + 1;
        std::vector<int> duringRun;
        form.OnError = [&](const Exception&) {
            commands.WindowActivated();
            duringRun.push_back(form.Checks);
            if (escapes) throw std::runtime_error("not an Exception");
        };
        try {
            commands.Replace();
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(duringRun, std::vector<int>{before});
        commands.WindowActivated();
        EXPECT_EQ(form.Checks, before + 1);
    }
}

TEST_F(ReplaceCommandSteps, UndoEntryIsEnabledWhereTheShownDirectoryHasARecord)
{
    commands.FileMenuOpening();
    EXPECT_FALSE(form.UndoEntry) << "no run yet";
    form.Steps.clear();
    commands.UndoLastRun();
    EXPECT_EQ(form.Steps, (TSteps{"box Swapster: No run over this directory that changed a file is kept to undo."}));
    form.Search = "absent";
    commands.Replace();
    commands.FileMenuOpening();
    EXPECT_FALSE(form.UndoEntry) << "a run that changed nothing keeps no record";
    form.Search = "old";
    commands.Replace();
    commands.FileMenuOpening();
    EXPECT_TRUE(form.UndoEntry);
    // Another directory shown: only its own runs count.
    const TemporaryDirectory other;
    ASSERT_TRUE(workingDirectory.Enter(other.Path()));
    form.Files.SetDirectory(other.Path());
    commands.FileMenuOpening();
    EXPECT_FALSE(form.UndoEntry);
}

// Files beyond what the records may keep (a sparse one of 3 GiB, which the
// run leaves alone as binary) are told before the run starts: No leaves
// every file as it was, Yes runs without a record.
TEST_F(ReplaceCommandSteps, ARunTooBigForTheRecordsAsksWhetherToGoOnWithoutUndo)
{
    dir.Write("huge.htm", "");
    std::filesystem::resize_file(std::filesystem::path(dir.Path()) / "huge.htm", std::uintmax_t{3} << 30);
    form.Answer = false;
    commands.Replace();
    ASSERT_EQ(form.Steps.size(), 9u) << ::testing::PrintToString(form.Steps);
    EXPECT_EQ(TSteps(form.Steps.begin(), form.Steps.begin() + 4),
              (TSteps{"run starting", "button off", "show run", "mask *.htm"}));
    EXPECT_TRUE(Around(form.Steps[4], "ask Swapster: The files hold 3.1 GiB, more than the undo records may keep (",
                       "): this run keeps no undo record.\n\nGo on without undo?", "0123456789. KMGiB"))
        << form.Steps[4];
    EXPECT_EQ(TSteps(form.Steps.begin() + 5, form.Steps.end()),
              (TSteps{"view gone", "mask *.*", "button on", "run ended"}));
    EXPECT_EQ(dir.Read("a.htm"), "old\r\n");

    form.Answer = true;
    commands.Replace();
    EXPECT_EQ(dir.Read("a.htm"), "new\r\n");
    EXPECT_EQ(dir.Read("b.htm"), Rewritten("new\n", "new\r\n"));
    commands.FileMenuOpening();
    EXPECT_FALSE(form.UndoEntry) << "the run kept no record";
}

TEST_F(ReplaceCommandSteps, UndoAsksOnceNamingTheRunThenRestoresItAsARunOfItsOwn)
{
    // No final line break: the bytes come back as they were, not as a
    // backup holds them.
    dir.Write("d.htm", "old");
    form.Backups = true;
    commands.Replace();
    ASSERT_EQ(dir.Read("d.htm"), Rewritten("new", "new\r\n"));
    dir.Write("a.htm", "later work\n");

    form.Steps.clear();
    form.Answer = false;
    commands.UndoLastRun();
    ASSERT_EQ(form.Steps.size(), 1u);
    // The time of day, or the day and time for a run of another day.
    EXPECT_TRUE(Around(form.Steps[0], "ask Swapster: Undo the run of ", " that replaced \"old\" by \"new\" in 3 files?",
                       "0123456789:- "))
        << form.Steps[0];
    EXPECT_EQ(dir.Read("b.htm"), Rewritten("new\n", "new\r\n")) << "No leaves the run as it is";

    form.Steps.clear();
    form.Answer = true;
    commands.UndoLastRun();
    ASSERT_EQ(form.Steps.size(), 11u) << ::testing::PrintToString(form.Steps);
    EXPECT_EQ(TSteps(form.Steps.begin() + 1, form.Steps.begin() + 4),
              (TSteps{"run starting", "button off", "show run"}));
    EXPECT_NE(form.Steps[4].find("a.htm: changed since the run: left as it is"), std::string::npos) << form.Steps[4];
    // Its backup holds what it held before the run: it stays with it.
    EXPECT_NE(form.Steps[5].find("a.htm.BAK: the backup of a file left as it is"), std::string::npos) << form.Steps[5];
    EXPECT_EQ(TSteps(form.Steps.begin() + 6, form.Steps.end()),
              (TSteps{"view gone", "mask *.*", "button on", "run ended",
                      "box Swapster: Restored 2 files; 1 changed since the run was left as it is"}));
    EXPECT_EQ(dir.Read("a.htm"), "later work\n");
    EXPECT_EQ(dir.Read("b.htm"), "old\n");
    EXPECT_EQ(dir.Read("d.htm"), "old");
    // The backups of the files restored are gone.
    EXPECT_EQ(Names(form.Files.Items()), (std::vector<AnsiString>{"a.htm", "a.htm.BAK", "b.htm", "c.txt", "d.htm"}));

    // The undo kept its own record: undone, the run's changes are back.
    commands.FileMenuOpening();
    EXPECT_TRUE(form.UndoEntry);
    form.Steps.clear();
    commands.UndoLastRun();
    EXPECT_NE(form.Steps.front().find("replaced \"new\" by \"old\" in 2 files?"), std::string::npos)
        << form.Steps.front();
    EXPECT_EQ(dir.Read("b.htm"), Rewritten("new\n", "new\r\n"));
    EXPECT_EQ(dir.Read("d.htm"), Rewritten("new", "new\r\n"));
}

TEST(MainCommands, HelpCommandsShowTheAboutBoxAndHandOverTheAddresses)
{
    TFakeForm form;
    TMainCommands commands(form);
    commands.About();
    commands.OpenHomepage();
    commands.OpenEmail();
    EXPECT_EQ(form.Steps, (TSteps{"box About: Swapster v1.00\nWritten by the Swapster developers.\n\n" +
                                      TMainCommands::Homepage + "\n",
                                  "open " + TMainCommands::Homepage, "open " + TMainCommands::Email}));
    EXPECT_EQ(TMainCommands::Email.rfind("mailto:", 0), 0u);
}

} // namespace
