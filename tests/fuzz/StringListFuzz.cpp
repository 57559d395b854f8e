// TStringList's text round trip on any bytes: setting Text splits at CR LF,
// LF and CR, reading it joins the lines with CR LF after each, setting that
// again changes nothing, and a save and load give the same text back.
#include "files/FileIO.h"
#include "text/StringList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The lines of text by the plain rule, each followed by CR LF.
AnsiString LinesJoined(const AnsiString& text)
{
    AnsiString result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        result.append(text, start, end - start);
        result += "\r\n";
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return result;
}

void Check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A directory of this process's own for the saved file, removed at exit.
AnsiString ScratchDirectory;

void RemoveScratch()
{
    ::unlink((ScratchDirectory + "/list.txt").c_str());
    ::rmdir(ScratchDirectory.c_str());
}

const AnsiString& ScratchFile()
{
    static const AnsiString name = [] {
        char pattern[] = "/tmp/swapster-fuzz-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        Check(dir != nullptr, "no scratch directory");
        ScratchDirectory = dir;
        std::atexit(RemoveScratch);
        return ScratchDirectory + "/list.txt";
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const AnsiString input(reinterpret_cast<const char*>(data), size);
    TStringList list;
    list.SetText(input);
    const AnsiString text = list.Text();
    Check(text == LinesJoined(input), "Text is not the lines joined with CR LF");

    // The same lines from bytes that an owner holds, as a mapped file's are.
    auto owner = std::make_shared<const AnsiString>(input);
    TStringList fromBytes;
    fromBytes.LoadFromBytes(*owner, owner);
    owner.reset();
    Check(fromBytes.View() == text, "LoadFromBytes gave other lines than SetText");
    // Every break is CR LF exactly when joining the lines changes nothing but
    // a missing final break.
    const bool endsWithBreak = input.empty() || input.back() == '\r' || input.back() == '\n';
    Check(TStringList::BreaksAreCrLf(input) == (text == (endsWithBreak ? input : input + "\r\n")),
          "BreaksAreCrLf disagrees with the lines");

    TStringList again;
    again.SetText(text);
    Check(again.Text() == text, "setting Text to its own value changed it");

    WriteWholeFile(ScratchFile(), list.View());
    Check(ReadWholeFile(ScratchFile()) == text, "the file does not hold exactly Text");
    TStringList loaded;
    loaded.SetText(ReadWholeFile(ScratchFile()));
    Check(loaded.Text() == text, "loading the saved file gave another text");
    list.Clear();
    Check(list.Text().empty(), "Clear left text behind");
    return 0;
}
