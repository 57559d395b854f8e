// The window's runs in these tests keep their undo records in a temporary
// folder of their own, never in the user's state folder.
#include "commands/MainCommands.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TUndoStoreHere : public testing::Environment {
public:
    void SetUp() override
    {
        FFolder = std::make_unique<TemporaryDirectory>();
        TMainCommands::StoreFolder = FFolder->Path() + "/undo";
    }
    void TearDown() override
    {
        TMainCommands::StoreFolder.clear();
        FFolder.reset();
    }

private:
    std::unique_ptr<TemporaryDirectory> FFolder;
};

testing::Environment* const UndoStoreHere = testing::AddGlobalTestEnvironment(new TUndoStoreHere);

} // namespace
