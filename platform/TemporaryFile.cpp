#include "platform/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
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

void RemoveInFlight(int signal)
{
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

AnsiString RandomName()
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    AnsiString name = Prefix + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 6; ++i) name += Letters[arc4random_uniform(sizeof Letters - 1)];
    return name;
}

// The process id in a temporary's name, or 0 when the name is not one of ours.
pid_t OwnerProcess(const char* name)
{
    if (std::strncmp(name, Prefix, sizeof Prefix - 1) != 0) return 0;
    const char* digits = name + sizeof Prefix - 1;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

} // namespace

TTemporaryFile::TTemporaryFile(int dirFd, mode_t mode) : FDirFd(dirFd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        FName = RandomName();
        // Registered before it exists, so that no moment leaves it unknown
        // to the signal handler.
        FSlot = TakeSlot(dirFd, FName);
        FFd = TDescriptor(::openat(dirFd, FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (FFd.Get() >= 0) {
            FLinked = true;
            return;
        }
        FError = errno;
        FreeSlot(std::exchange(FSlot, -1));
        if (FError != EEXIST) return;
    }
}

TTemporaryFile::~TTemporaryFile()
{
    if (FLinked) ::unlinkat(FDirFd, FName.c_str(), 0);
    FreeSlot(FSlot);
}

int TTemporaryFile::RenameTo(const AnsiString& target)
{
    if (::renameat(FDirFd, FName.c_str(), FDirFd, target.c_str()) != 0) return errno;
    FLinked = false;
    FreeSlot(std::exchange(FSlot, -1));
    return 0;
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
        const pid_t pid = OwnerProcess(entry->d_name);
        if (pid == 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == user) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}
