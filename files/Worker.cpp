#include "files/Worker.h"

#include <algorithm>
#include <csignal>
#include <thread>
#include <utility>
#if !defined(_WIN32)
#include <sched.h>
#endif

namespace {

constexpr std::size_t StackSize = 256 * 1024;

} // namespace

TWorker::~TWorker() { Join(); }

bool TWorker::Start(std::function<void()> work)
{
    FWork = std::move(work);
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    ::pthread_attr_setstacksize(&attributes, StackSize);
#if defined(_WIN32)
    FRunning = ::pthread_create(&FThread, &attributes, &TWorker::Main, this) == 0;
#else
    // The signals that end a run go to the run's own thread, whose handler
    // can then wait for the helpers.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    FRunning = ::pthread_create(&FThread, &attributes, &TWorker::Main, this) == 0;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    ::pthread_attr_destroy(&attributes);
    return FRunning;
}

void TWorker::Join()
{
    if (FRunning) ::pthread_join(FThread, nullptr);
    FRunning = false;
}

void* TWorker::Main(void* self)
{
    static_cast<TWorker*>(self)->FWork();
    return nullptr;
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
