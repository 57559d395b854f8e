#include "files/posix/TemporaryFile.h"

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char Prefix[] = ".swapster-";

// The temporaries in flight, for the signal handler, which may only read
// plain memory: a slot holds its directory once its name is in place.
struct TSlot {
    std::atomic<int> dirFd{-1};
    char name[64];
};
constexpr int SlotCount = 256;
TSlot Slots[SlotCount];
std::mutex SlotsLock;

// Threads between registering a name and making it exist, which the handler
// waits for; once the program is ending no thread starts another.
std::atomic<int> Naming = 0;
std::atomic<bool> Ending = false;
thread_local bool NamingHere = false;

// Marks the calling thread as making a name; parks it for good when the
// program is already ending, so that nothing is named after the handler's sweep.
void BeginNaming()
{
    for (;;) {
        ++Naming;
        if (!Ending) break;
        --Naming;
        for (;;) ::pause();
    }
    NamingHere = true;
}

void EndNaming()
{
    NamingHere = false;
    --Naming;
}

void RemoveInFlight(int signal)
{
    Ending = true;
    // Another thread halfway through making a name finishes it first.
    while (Naming.load() > (NamingHere ? 1 : 0)) {
    }
    for (TSlot& slot : Slots) {
        const int dirFd = slot.dirFd.load();
        if (dirFd >= 0) ::unlinkat(dirFd, slot.name, 0);
    }
    // The handler was reset on entry; the signal now ends the program as it
    // would have without us.
    ::raise(signal);
}

// Takes SIGINT, SIGTERM and SIGHUP where nobody else has: a program that
// handles them itself (to stop between files) keeps its own handling.
void InstallHandlers()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveInFlight;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

int TakeSlot(int dirFd, const AnsiString& name)
{
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    const std::lock_guard lock(SlotsLock);
    for (int i = 0; i < SlotCount; ++i) {
        if (Slots[i].dirFd.load() != -1) continue;
        std::memcpy(Slots[i].name, name.c_str(), name.size() + 1);
        Slots[i].dirFd.store(dirFd);
        return i;
    }
    return -1;
}

void FreeSlot(int slot)
{
    if (slot >= 0) Slots[slot].dirFd.store(-1);
}

// A short tag of text, for the host's name and its boot's id.
AnsiString TagOf(const AnsiString& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
    return tag;
}

// This host's tag, then its boot's: a process id means something only on
// the host, and during the boot, that gave it.
const AnsiString& HostTag()
{
    static const AnsiString tag = [] {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return TagOf(host);
    }();
    return tag;
}

const AnsiString& BootTag()
{
    static const AnsiString tag = [] {
        AnsiString id;
        if (std::FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, file)) id = line;
            std::fclose(file);
        }
        return TagOf(id);
    }();
    return tag;
}

AnsiString RandomName()
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    AnsiString name = Prefix + std::to_string(::getpid()) + "-" + HostTag() + BootTag() + "-";
    unsigned char random[6];
    arc4random_buf(random, sizeof random);
    for (const unsigned char byte : random) name += Letters[byte % (sizeof Letters - 1)];
    return name;
}

// Whether the temporary of that name belongs to a process that is gone: one
// of this host whose boot has ended, or whose process is no longer there
// (a temporary of an earlier version carries no tag: its process id is
// taken as this host's). Another host's is never judged.
bool OwnerGone(const char* name)
{
    if (std::strncmp(name, Prefix, sizeof Prefix - 1) != 0) return false;
    const char* digits = name + sizeof Prefix - 1;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0 || pid == ::getpid()) return false;
    const char* tag = end + 1;
    const char* tagEnd = std::strchr(tag, '-');
    if (tagEnd && tagEnd - tag == 16) {
        if (std::string_view(tag, 8) != HostTag()) return false;
        if (std::string_view(tag + 8, 8) != BootTag()) return true;
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

TTemporaryFile::TTemporaryFile(int dirFd) : FDir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)), FDirFd(FDir.Get()) {}

TTemporaryFile::TTemporaryFile(int dirFd, mode_t mode) : TTemporaryFile(dirFd)
{
    if (FDirFd < 0) {
        FError = errno;
        return;
    }
    // Without a name until it is complete, so that a run killed outright
    // leaves nothing behind; linking it needs /proc.
    if (AnonymousAllowed()) {
        FFd = TDescriptor(::openat(FDirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (FFd.Get() >= 0) return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            FError = errno;
            return;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Registered before it exists, so that no moment leaves it unknown
        // to the signal handler.
        BeginNaming();
        Name();
        FFd = TDescriptor(::openat(FDirFd, FName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        EndNaming();
        if (FFd.Get() >= 0) return;
        FError = errno;
        Unname();
        if (FError != EEXIST) return;
        FError = 0;
    }
    FError = EEXIST;
}

bool TTemporaryFile::AnonymousAllowed()
{
    static const bool allowed = ::access("/proc/self/fd", X_OK) == 0;
    return allowed;
}

std::unique_ptr<TTemporaryFile> TTemporaryFile::Anonymous(int dirFd, mode_t mode)
{
    if (!AnonymousAllowed()) return nullptr;
    std::unique_ptr<TTemporaryFile> file(new TTemporaryFile(dirFd));
    if (file->FDirFd < 0) return nullptr;
    file->FFd = TDescriptor(::openat(file->FDirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (file->FFd.Get() < 0) return nullptr;
    return file;
}

TTemporaryFile::~TTemporaryFile()
{
    if (!FName.empty()) ::unlinkat(FDirFd, FName.c_str(), 0);
    Unname();
}

void TTemporaryFile::Name()
{
    FName = RandomName();
    FSlot = TakeSlot(FDirFd, FName);
}

void TTemporaryFile::Unname()
{
    FreeSlot(std::exchange(FSlot, -1));
    FName.clear();
}

int TTemporaryFile::RenameTo(const AnsiString& target)
{
    if (const int error = Hide()) return error;
    if (::renameat(FDirFd, FName.c_str(), FDirFd, target.c_str()) != 0) return errno;
    FName.clear();
    Unname();
    return 0;
}

int TTemporaryFile::RenameNew(const AnsiString& target)
{
    if (const int error = Hide()) return error;
    if (::renameat2(FDirFd, FName.c_str(), FDirFd, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without it: a link never replaces a name either.
        if (::linkat(FDirFd, FName.c_str(), FDirFd, target.c_str(), 0) != 0) return errno;
        ::unlinkat(FDirFd, FName.c_str(), 0);
    }
    FName.clear();
    Unname();
    return 0;
}

int TTemporaryFile::Hide()
{
    if (FName.empty()) {
        // An anonymous file gets a temporary name of its own first: a link
        // cannot take the place of an existing name.
        const std::string proc = "/proc/self/fd/" + std::to_string(FFd.Get());
        for (int attempt = 0;; ++attempt) {
            BeginNaming();
            Name();
            const bool linked = ::linkat(AT_FDCWD, proc.c_str(), FDirFd, FName.c_str(), AT_SYMLINK_FOLLOW) == 0;
            const int error = errno;
            EndNaming();
            if (linked) break;
            Unname();
            if (error != EEXIST || attempt == 100) return error;
        }
    }
    if (FFd.Get() >= 0) {
        if (const int error = FFd.Close()) return error;
    }
    return 0;
}

int TTemporaryFile::SwapWith(const AnsiString& target, const std::function<TSwapped(const char* hidden)>& decide,
                             bool& kept)
{
    kept = false;
    if (const int error = Hide()) return error;
    // Between the two exchanges the hidden name holds another program's file:
    // the signal handler, which removes the hidden names, waits meanwhile.
    BeginNaming();
    int error = 0;
    if (::renameat2(FDirFd, FName.c_str(), FDirFd, target.c_str(), RENAME_EXCHANGE) != 0) {
        error = errno;
    } else if (decide(FName.c_str()) == TSwapped::Keep) {
        ::unlinkat(FDirFd, FName.c_str(), 0);
        kept = true;
    } else if (::renameat2(FDirFd, FName.c_str(), FDirFd, target.c_str(), RENAME_EXCHANGE) != 0) {
        // The other file stays hidden rather than be removed with this one.
        error = errno;
        kept = true;
    }
    if (kept) {
        FName.clear();
        Unname();
    }
    EndNaming();
    return error;
}

void TTemporaryFile::RemoveStale(int dirFd)
{
    const int fd = ::dup(dirFd);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // The copy shares its position with the run's descriptor.
    ::rewinddir(dir);
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!OwnerGone(entry->d_name)) continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == user) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}
