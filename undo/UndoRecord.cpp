/*
 * Writes the undo record of a run as lines of text and reads them back. Header gives the fixed
 * first lines, Line adds one entry, and later lines amend the last entry of a name or say where
 * the record stops covering the run, so a record can grow by appending alone. Parse goes through
 * the lines in that order, strict about the first ones and lenient after them. The writers and the
 * parser share the order and number of fields, so a change to one needs the same change in the
 * other.
 */
#include "undo/UndoRecord.h"

#include "text/Exception.h"

#include <charconv>
#include <cstdio>
#include <string_view>

// A record is text, one item a line, its fields separated by spaces; the
// fields that hold texts or names escape '%', spaces, control bytes and DEL
// as %HH, so that any name or text fits on its line.
namespace {

// Header writes this one, while Parse takes either.
constexpr const char* Magic = "swapster-undo 2";
// What runs of before the originals' digests wrote.
constexpr const char* FirstMagic = "swapster-undo 1";

// The text "a b%" becomes "a%20b%25". The byte is compared unsigned, as bytes from 0x80 up would
// be negative in a signed char and be escaped as if they were control bytes.
AnsiString Escaped(std::string_view text)
{
    AnsiString out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes Escaped. False where a '%' lacks two hexadecimal digits after it; out then holds only
// what came before.
bool Unescape(std::string_view field, AnsiString& out)
{
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        unsigned value = 0;
        // In "%41" the index is 0 and the size 3, so both digits are there; "%4" fails here.
        if (i + 2 >= field.size()) return false;
        const auto [end, error] = std::from_chars(field.data() + i + 1, field.data() + i + 3, value, 16);
        // A field such as "%4G" parses one digit without an error, so the end is checked too.
        if (error != std::errc() || end != field.data() + i + 3) return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// The line "search " gives "search" and "", which is how an empty search text still makes two
// fields. The fields are views into line and last no longer than its text.
std::vector<std::string_view> Fields(std::string_view line)
{
    // An empty text is an empty last field.
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos) return fields;
        line.remove_prefix(space + 1);
    }
}

// The whole field must be a number that fits T: an empty one, one too large or one with anything
// after its digits fails.
template <typename T>
bool Number(std::string_view field, T& value)
{
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

// Read as octal, as ModeText writes it: "0644" gives 420. Values above 07777 are refused.
bool Mode(std::string_view field, std::uint32_t& mode)
{
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), mode, 8);
    return error == std::errc() && end == field.data() + field.size() && mode <= 07777;
}

AnsiString ModeText(std::uint32_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Two fields, not one, which the field counts in Parse and ParseEntry include.
AnsiString KeyText(const TFileKey& key) { return std::to_string(key.device) + " " + std::to_string(key.file); }

const char* KindName(TUndoEntry::TKind kind)
{
    switch (kind) {
    case TUndoEntry::TKind::Replaced:
        return "replaced";
    case TUndoEntry::TKind::Created:
        return "created";
    case TUndoEntry::TKind::Removed:
        return "removed";
    }
    return "";
}

// Takes the fields by value because it may erase one. An entry can be partly filled when this
// returns false, so the caller must discard it.
bool ParseEntry(std::vector<std::string_view> f, TUndoEntry& entry)
{
    // The original's digest stands before the mode where the record has it.
    if (f.size() == 14) {
        // Line writes 14 fields, with the original's digest at 10 and the mode at 11. Taking the
        // digest out moves the mode to 10, "name" to 11 and the name itself to 12, where the 13
        // fields of a line without that digest have them.
        entry.originalDigest = f[10] == "-" ? AnsiString() : AnsiString(f[10]);
        f.erase(f.begin() + 10);
    }
    if (f.size() != 13 || (f[0] != "file" && f[0] != "backup")) return false;
    entry.backup = f[0] == "backup";
    if (f[1] == "replaced") entry.kind = TUndoEntry::TKind::Replaced;
    else if (f[1] == "created") entry.kind = TUndoEntry::TKind::Created;
    else if (f[1] == "removed") entry.kind = TUndoEntry::TKind::Removed;
    else return false;
    entry.kept = f[2] == "-" ? AnsiString() : AnsiString(f[2]);
    entry.copied = f[4] == "copied";
    entry.digest = f[9] == "-" ? AnsiString() : AnsiString(f[9]);
    // The name is unescaped last and may not be empty, since later lines find their entry by it.
    return Number(f[3], entry.size) && (f[4] == "copied" || f[4] == "linked") && Number(f[5], entry.original.device) &&
           Number(f[6], entry.original.file) && Number(f[7], entry.left.device) && Number(f[8], entry.left.file) &&
           Mode(f[10], entry.mode) && f[11] == "name" && Unescape(f[12], entry.name) && !entry.name.empty();
}

// The last entry of name, where a line after it tells more of it.
TUndoEntry* LastOf(std::vector<TUndoEntry>& entries, const AnsiString& name)
{
    // A name may have several entries; searching from the end finds the latest.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->name == name) return &*entry;
    return nullptr;
}

} // namespace

std::size_t TUndoRecord::Files() const
{
    std::size_t files = 0;
    for (const TUndoEntry& entry : entries)
        if (!entry.backup && !entry.dropped) ++files;
    return files;
}

AnsiString TUndoRecord::Id() const
{
    // The folder "r0012" gives "12" and "r000" gives "0", while "r" and "r12a" are given back
    // unchanged.
    if (folder.size() > 1 && folder[0] == 'r' && folder.find_first_not_of("0123456789", 1) == AnsiString::npos) {
        const std::size_t digits = folder.find_first_not_of('0', 1);
        return digits == AnsiString::npos ? AnsiString("0") : folder.substr(digits);
    }
    return folder;
}

std::uint64_t TUndoRecord::KeptBytes() const
{
    std::uint64_t bytes = 0;
    // Dropped entries and backups count here, unlike in Files.
    for (const TUndoEntry& entry : entries) bytes += entry.size;
    return bytes;
}

AnsiString TUndoRecord::Header() const
{
    // Parse finds these five lines by their position, so their order is fixed. The sixth is
    // written only for a record that undoes another.
    return AnsiString(Magic) + "\ndirectory " + KeyText(directoryKey) + " " + Escaped(directory) + "\ntime " +
           std::to_string(time) + "\nsearch " + Escaped(search) + "\nreplace " + Escaped(replace) + "\n" +
           (undoes.empty() ? AnsiString() : "undoes " + Escaped(undoes) + "\n");
}

AnsiString TUndoRecord::Line(const TUndoEntry& entry)
{
    // An empty kept name or digest is written as "-", which ParseEntry turns back into an empty
    // text.
    return AnsiString(entry.backup ? "backup " : "file ") + KindName(entry.kind) + " " +
           (entry.kept.empty() ? AnsiString("-") : entry.kept) + " " + std::to_string(entry.size) +
           (entry.copied ? " copied " : " linked ") + KeyText(entry.original) + " " + KeyText(entry.left) + " " +
           (entry.digest.empty() ? AnsiString("-") : entry.digest) + " " +
           (entry.originalDigest.empty() ? AnsiString("-") : entry.originalDigest) + " " + ModeText(entry.mode) +
           " name " + Escaped(entry.name) + "\n";
}

AnsiString TUndoRecord::EndLine(bool whole) { return whole ? "end\n" : "end stopped\n"; }

AnsiString TUndoRecord::DroppedLine(const AnsiString& name) { return "dropped " + Escaped(name) + "\n"; }

AnsiString TUndoRecord::RewrittenLine(const AnsiString& name) { return "rewritten " + Escaped(name) + "\n"; }

AnsiString TUndoRecord::StopsLine(const AnsiString& name, const AnsiString& reason)
{
    return "stops " + Escaped(name) + " " + Escaped(reason) + "\n";
}

// Folder, readable and modified are left at their defaults, as the text does not tell them.
TUndoRecord TUndoRecord::Parse(const AnsiString& text, const AnsiString& path)
{
    TUndoRecord record;
    const Exception notRecord("Not an undo record: \"" + path + "\"");
    // The lines and their fields are views into text; what the record keeps is copied out of them.
    std::string_view rest = text;
    std::vector<std::string_view> lines;
    while (true) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    // A last line without its break was cut by a kill: what it told never
    // took effect, as a save takes its name only once its line is whole.
    if (lines.size() < 5 || (lines[0] != Magic && lines[0] != FirstMagic)) throw notRecord;
    const auto directory = Fields(lines[1]);
    const auto time = Fields(lines[2]);
    const auto search = Fields(lines[3]);
    const auto replace = Fields(lines[4]);
    if (directory.size() != 4 || directory[0] != "directory" || !Number(directory[1], record.directoryKey.device) ||
        !Number(directory[2], record.directoryKey.file) || !Unescape(directory[3], record.directory) ||
        time.size() != 2 || time[0] != "time" || !Number(time[1], record.time) || search.size() != 2 ||
        search[0] != "search" || !Unescape(search[1], record.search) || replace.size() != 2 ||
        replace[0] != "replace" || !Unescape(replace[1], record.replace))
        throw notRecord;
    std::size_t i = 5;
    // Optional, but where it is there it must be well formed: a bad one throws instead of counting
    // as damage.
    if (i < lines.size() && lines[i].starts_with("undoes ")) {
        const auto undoes = Fields(lines[i]);
        if (undoes.size() != 2 || !Unescape(undoes[1], record.undoes)) throw notRecord;
        ++i;
    }
    // Reading ends at the end line, so anything after it is neither read nor counted. Without an
    // end line both complete and whole stay false. A "dropped" or "rewritten" line whose name has
    // no entry yet falls through to ParseEntry, which refuses its two fields, and counts as
    // damaged. The "stops" branch has no body because its condition already unescapes both texts
    // into the record.
    for (; i < lines.size() && !record.complete; ++i) {
        const auto f = Fields(lines[i]);
        AnsiString name;
        TUndoEntry entry;
        if (lines[i] == "end" || lines[i] == "end stopped") {
            record.complete = true;
            record.whole = lines[i] == "end";
        } else if (f.size() == 2 && (f[0] == "dropped" || f[0] == "rewritten") && Unescape(f[1], name) &&
                   LastOf(record.entries, name)) {
            (f[0] == "dropped" ? LastOf(record.entries, name)->dropped : LastOf(record.entries, name)->rewritten) =
                true;
        } else if (f.size() == 3 && f[0] == "stops" && Unescape(f[1], record.stopsAt) &&
                   Unescape(f[2], record.stopReason)) {
        } else if (ParseEntry(f, entry)) {
            record.entries.push_back(std::move(entry));
        } else {
            // One bad line costs only itself; the entries around it are kept.
            ++record.damaged;
        }
    }
    return record;
}
