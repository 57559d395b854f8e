/*
 * Checks TNameList, a list of names that is filled, sorted, merged and read by index, and
 * TNameReader, which reads a directory into such lists in batches. Expected orders are worked out
 * on plain vectors by ByFoldedCase or taken from ListFiles, so both are held to the order of the
 * full listing. Row numbers handed to Merge are rewritten there to follow their names.
 */
#include "files/NameList.h"

#include "files/Directory.h"
#include "files/ListFiles.h"
#include "files/NameReader.h"
#include "support/TemporaryDirectory.h"
#include "text/FileMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {

std::vector<AnsiString> All(const TNameList& list)
{
    std::vector<AnsiString> names;
    for (std::size_t i = 0; i < list.Count(); ++i) names.push_back(list.Name(i));
    return names;
}

// Add keeps the order of the calls; Sort puts the names in listing order, the state in which the
// Merge cases hand over both sides.
TNameList Sorted(const std::vector<AnsiString>& names)
{
    TNameList list;
    for (const AnsiString& name : names) list.Add(name);
    list.Sort();
    return list;
}

// The order ListFiles gives: folded, then by bytes.
std::vector<AnsiString> ByFoldedCase(std::vector<AnsiString> names)
{
    std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
        return std::make_pair(FoldCase(a), a) < std::make_pair(FoldCase(b), b);
    });
    return names;
}

TEST(NameList, SortsAsTheListingDoesWhateverTheBytes)
{
    const std::vector<AnsiString> names{
        "b",          "A",           "a",    "B",  "ab", "Ab", "a b", "\xC3\xA9",     "\xC3\x89",         "z",
        "caf\xE9",    "caf\xC3\xA9", "caf",  "_x", "10", "9",  "Z1",  "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3",
        "x\xC3\xA9y", "X\xC3\x89Y",  "\xFF",
    };
    EXPECT_EQ(All(Sorted(names)), ByFoldedCase(names));
}

TEST(NameList, KeepsEveryNameWholeAcrossItsBlocks)
{
    std::vector<AnsiString> names;
    for (int i = 0; i < 20000; ++i) names.push_back("name-" + std::to_string(i));
    // Longer than a block: one of its own, the names after it in the next.
    names.push_back(AnsiString(70000, 'q'));
    names.push_back("after");
    TNameList list;
    for (const AnsiString& name : names) list.Add(name);
    EXPECT_EQ(All(list), names);
    // Index 20000 is the long name, as the short ones take 0 to 19999.
    EXPECT_EQ(list.Strings(20000), names[20000]);
}

TEST(NameList, MergesABatchInPlaceAndMovesEachRowWithItsName)
{
    // clang-format off
    const struct {
        const char* what;
        std::vector<AnsiString> names, batch;
        // Rows before the merge and after it. Rows of the batch count on from the list's own: with
        // a, m and the batch b, z, row 2 is b and row 3 is z, and in a, b, m, z they become 1 and
        // 3. A row past both stays as it is, as 5 does here.
        std::vector<std::size_t> rows, moved;
    } cases[] = {
        {"into nothing",          {},              {"b", "a"},         {},        {}},
        {"all before",            {"x", "y"},      {"a", "b"},         {0, 1},    {2, 3}},
        {"all after",             {"a", "b"},      {"x", "y"},         {0, 1},    {0, 1}},
        {"between",               {"a", "m", "z"}, {"c", "n", "o"},    {0, 1, 2}, {0, 2, 5}},
        {"equal when folded",     {"M"},           {"m", "L"},         {0},       {1}},
        {"a row of the batch",    {"a", "m"},      {"b", "z"},         {2, 3},    {1, 3}},
        {"an empty batch",        {"a", "b"},      {},                 {1},       {1}},
        {"a row beyond the list", {"a"},           {"b"},              {5},       {5}},
    };
    // clang-format on
    for (const auto& c : cases) {
        TNameList list = Sorted(c.names);
        std::vector<std::size_t> rows = c.rows;
        list.Merge(Sorted(c.batch), rows);
        std::vector<AnsiString> both = c.names;
        both.insert(both.end(), c.batch.begin(), c.batch.end());
        EXPECT_EQ(All(list), ByFoldedCase(both)) << c.what;
        EXPECT_EQ(rows, c.moved) << c.what;
    }
}

TEST(NameList, RowsAppendedStayUntilAMergePutsThemInPlace)
{
    TNameList list = Sorted({"a", "c"});
    list.Append(Sorted({"b", "d"}));
    EXPECT_EQ(All(list), (std::vector<AnsiString>{"a", "c", "b", "d"}));
    std::vector<std::size_t> rows{1, 2};
    // An empty batch still makes Merge put the appended rows in place. Row 1 (c) becomes 2 and row
    // 2 (b) becomes 1, so the rows need not stay ascending.
    list.Merge(TNameList(), rows);
    EXPECT_EQ(All(list), (std::vector<AnsiString>{"a", "b", "c", "d"}));
    EXPECT_EQ(rows, (std::vector<std::size_t>{2, 1}));
}

// A directory read in batches: merged, they are the listing, under the mask.
TEST(NameReader, ItsBatchesMergedAreTheListingAndItTellsItsEnd)
{
    TemporaryDirectory dir;
    for (int i = 0; i < 1500; ++i)
        dir.Write((i % 3 ? "Page " : "page ") + std::to_string(i) + (i % 5 ? ".htm" : ".txt"), "");
    std::atomic<int> wakes = 0;
    TNameReader reader(std::make_unique<TDirectory>(dir.Path()), "*.htm", [&wakes] { ++wakes; });
    // Finish comes before Take, so that a single Take is expected to hold the whole listing.
    reader.Finish();
    EXPECT_GE(wakes.load(), 1);
    TNameReader::TBatches taken = reader.Take();
    EXPECT_FALSE(taken.failed);
    EXPECT_GE(taken.batches.size(), 2u);
    EXPECT_TRUE(reader.Done());
    TNameList names;
    std::vector<std::size_t> none;
    for (TNameList& batch : taken.batches) names.Merge(std::move(batch), none);
    EXPECT_EQ(All(names), ListFiles(dir.Path(), "*.htm"));
}

TEST(NameReader, EndsAtOnceWhenItsOwnerGoesMidway)
{
    TemporaryDirectory dir;
    for (int i = 0; i < 1500; ++i) dir.Write(std::to_string(i), "");
    for (int round = 0; round < 20; ++round) {
        // Destroyed at the end of each round without Finish or Take. Nothing is asserted: a crash
        // or a hang is the failure, and twenty rounds can vary the moment at which the reading is
        // cut short.
        const TNameReader reader(std::make_unique<TDirectory>(dir.Path()), "*.*", [] {});
    }
}

} // namespace
