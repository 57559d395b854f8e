/*
 * Maps a file for reading and keeps the process running when the file shrinks under the mapping.
 * The constructor claims a slot in a fixed table and publishes the mapping's address range there.
 * On SIGBUS the handler looks up the faulting address in the table, lays zero pages over the lost
 * part and sets the slot's flag, which Cut reads. The two sides share atomics alone, since the
 * handler may interrupt a thread at any point.
 */
#include "platform/MappedFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The mappings in use, for the signal handler, which may run on any thread
// and may take no lock.
struct TSlot {
    std::atomic<std::uintptr_t> first{0};
    std::atomic<std::uintptr_t> last{0}; // one past the last page
    std::atomic<bool> cut{false};
    std::atomic<bool> taken{false};
};
constexpr int Slots = 32;
TSlot slots[Slots];
std::uintptr_t pageSize = 4096;
struct sigaction previous;

void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TSlot& slot : slots) {
        const std::uintptr_t first = slot.first.load(std::memory_order_acquire);
        const std::uintptr_t last = slot.last.load(std::memory_order_acquire);
        if (first == 0 || at < first || at >= last) continue;
        // The pages from here on read as zeros; the faulting read is retried.
        const std::uintptr_t page = at & ~(pageSize - 1);
        // mmap may change errno, which the interrupted code may be about to read.
        const int saved = errno;
        // MAP_FIXED replaces the pages where they are, so pointers into the mapping stay good.
        // With 4096-byte pages, a fault 5000 bytes in puts zeros from byte 4096 up to last.
        void* zeros = ::mmap(reinterpret_cast<void*>(page), last - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        errno = saved;
        if (zeros == MAP_FAILED) break;
        slot.cut.store(true, std::memory_order_release);
        return;
    }
    // Not one of ours: as it would have gone without this handler.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // Returning retries the access, which now ends the process.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
}

void InstallHandler()
{
    // Once only: a second sigaction would store OnBusError itself in previous, and a fault outside
    // the table would then call it without end.
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous);
    });
}

} // namespace

TMappedFile::TMappedFile(int fd, std::size_t size)
{
    if (size == 0) return;
    InstallHandler();
    for (int i = 0; i < Slots; ++i) {
        bool expected = false;
        if (slots[i].taken.compare_exchange_strong(expected, true)) {
            FSlot = i;
            break;
        }
    }
    if (FSlot < 0) {
        errno = EMFILE;
        return;
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        const int error = errno;
        slots[FSlot].taken.store(false);
        FSlot = -1;
        errno = error;
        return;
    }
    FData = static_cast<char*>(data);
    FSize = size;
    TSlot& slot = slots[FSlot];
    const auto first = reinterpret_cast<std::uintptr_t>(FData);
    slot.cut.store(false);
    // last is stored before first, because the handler takes a nonzero first to mean that the
    // range is complete. A size of 5000 with 4096-byte pages gives first + 8192.
    slot.last.store(first + ((size + pageSize - 1) & ~(pageSize - 1)), std::memory_order_release);
    slot.first.store(first, std::memory_order_release);
}

TMappedFile::~TMappedFile()
{
    if (FSlot < 0) return;
    TSlot& slot = slots[FSlot];
    // The range is withdrawn before munmap, or the handler could lay zeros over whatever is mapped
    // at these addresses next. taken is cleared last, so no constructor claims the slot before
    // that.
    slot.first.store(0, std::memory_order_release);
    slot.last.store(0, std::memory_order_release);
    if (FData) ::munmap(FData, FSize);
    slot.taken.store(false, std::memory_order_release);
}

std::string_view TMappedFile::Bytes() const { return {FData, FSize}; }

bool TMappedFile::Cut() const { return FSlot >= 0 && slots[FSlot].cut.load(std::memory_order_acquire); }
