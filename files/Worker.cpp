#include "files/Worker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#if !defined(_WIN32)
#include <sched.h>
#endif

// A thread that runs workers' work one after another.
struct TWorkerSeat {
    std::condition_variable wake;
    TWorker* job = nullptr;
};

namespace {

constexpr std::size_t StackSize = 256 * 1024;
// How long a thread whose work has ended waits for more before it ends.
constexpr auto Parked = std::chrono::seconds(2);

struct TSeats {
    std::mutex lock;
    // Tells Join that a worker's work has ended.
    std::condition_variable done;
    std::vector<TWorkerSeat*> idle;
};

TSeats* Current = nullptr;

// Never destroyed: threads left waiting still use it as the program ends.
TSeats& Seats()
{
    static const bool made = [] {
        Current = new TSeats;
#if !defined(_WIN32)
        // A child of fork has none of the threads that wait here, and may
        // find the lock held by one of them: it starts with seats of its own.
        ::pthread_atfork(nullptr, nullptr, [] { Current = new TSeats; });
#endif
        return true;
    }();
    (void)made;
    return *Current;
}

} // namespace

TWorker::~TWorker() { Join(); }

bool TWorker::Start(std::function<void()> work)
{
    Join();
    FWork = std::move(work);
    FDone = false;
    TSeats& seats = Seats();
    {
        const std::lock_guard lock(seats.lock);
        if (!seats.idle.empty()) {
            TWorkerSeat* seat = seats.idle.back();
            seats.idle.pop_back();
            seat->job = this;
            FRunning = true;
            seat->wake.notify_one();
            return true;
        }
    }
    auto* seat = new TWorkerSeat;
    seat->job = this;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        delete seat;
        return false;
    }
    ::pthread_attr_setstacksize(&attributes, StackSize);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
#if defined(_WIN32)
    FRunning = ::pthread_create(&thread, &attributes, &TWorker::Main, seat) == 0;
#else
    // The signals that end a run go to the run's own thread, whose handler
    // can then wait for the helpers.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    FRunning = ::pthread_create(&thread, &attributes, &TWorker::Main, seat) == 0;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    ::pthread_attr_destroy(&attributes);
    if (!FRunning) delete seat;
    return FRunning;
}

void TWorker::Join()
{
    if (!FRunning) return;
    TSeats& seats = Seats();
    std::unique_lock lock(seats.lock);
    seats.done.wait(lock, [this] { return FDone; });
    FRunning = false;
}

void* TWorker::Main(void* self)
{
    auto* seat = static_cast<TWorkerSeat*>(self);
    TSeats& seats = Seats();
    for (;;) {
        seat->job->FWork();
        std::unique_lock lock(seats.lock);
        // The worker may be gone as soon as it is told.
        seat->job->FDone = true;
        seat->job = nullptr;
        seats.done.notify_all();
        seats.idle.push_back(seat);
        if (!seat->wake.wait_for(lock, Parked, [seat] { return seat->job != nullptr; })) {
            seats.idle.erase(std::find(seats.idle.begin(), seats.idle.end(), seat));
            lock.unlock();
            delete seat;
            return nullptr;
        }
    }
}

unsigned TWorker::Cores()
{
#if !defined(_WIN32)
    // A process pinned to a few cores (taskset, a container's share) gets no
    // more threads than they can run.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}
