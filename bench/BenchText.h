#pragma once

#include "text/AnsiString.h"

#include <cstddef>

// The text that the benchmarks search: HTML-like lines ended by CR LF,
// none of which holds BenchNeedle.
inline const AnsiString BenchNeedle = "<b>SWAPSTER-NEEDLE</b>";
inline const AnsiString BenchReplacement = "<i>the replacement text</i>";

// About size bytes of such lines with occurrences copies of BenchNeedle
// spread evenly over them; lineBreak ends every line.
AnsiString MakeBenchText(std::size_t size, std::size_t occurrences, const AnsiString& lineBreak = "\r\n");

// A directory under /tmp that is removed with everything in it when this
// object goes.
class TBenchDirectory {
public:
    TBenchDirectory();
    TBenchDirectory(const TBenchDirectory&) = delete;
    TBenchDirectory& operator=(const TBenchDirectory&) = delete;
    ~TBenchDirectory();

    // The directory's path followed by "/" and name.
    AnsiString File(const AnsiString& name) const;

private:
    AnsiString FPath;
};
