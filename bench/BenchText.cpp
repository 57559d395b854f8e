/*
 * Builds the data the benchmarks run on: text of a chosen size with needles spread through it, and
 * a temporary directory to hold it as files. The text is the same for the same arguments, so runs
 * can be compared.
 */
#include "bench/BenchText.h"

#include "text/Exception.h"

#include <cstdlib>
#include <filesystem>

AnsiString MakeBenchText(std::size_t size, std::size_t occurrences, const AnsiString& lineBreak)
{
    static const char* const lines[] = {
        "<p class=\"row\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do</p>",
        "<td>eiusmod tempor incididunt ut labore et dolore magna aliqua 0123456789</td>",
        "<li><a href=\"page-17.htm\">Ut enim ad minim veniam, quis nostrud</a></li>",
        "<div>exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat</div>",
    };
    AnsiString text;
    // The extra room covers the needles, the line breaks of those appended at the end, and the
    // last line's overshoot past size.
    text.reserve(size + occurrences * (BenchNeedle.size() + 2) + 256);
    std::size_t placed = 0;
    for (std::size_t i = 0; text.size() < size; ++i) {
        // Occurrence k goes in once the text has reached k / occurrences of its size.
        if (placed < occurrences && text.size() * occurrences >= placed * size) {
            text += BenchNeedle;
            ++placed;
        }
        text += lines[i % 4];
        text += lineBreak;
    }
    // The loop above places at most one needle per line, so a short text with many occurrences
    // leaves some over; these follow on lines of their own.
    while (placed < occurrences) {
        text += BenchNeedle + lineBreak;
        ++placed;
    }
    return text;
}

TBenchDirectory::TBenchDirectory()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/swapster-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw Exception("Cannot create a directory under /tmp");
    FPath = pattern;
}

TBenchDirectory::~TBenchDirectory()
{
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

AnsiString TBenchDirectory::File(const AnsiString& name) const { return FPath + "/" + name; }
