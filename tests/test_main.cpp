// The test programs' main: googletest's and googlemock's flags, the tests,
// then an exit that no thread still starting can turn into a crash.
//
// Googletest starts a watcher thread for each thread that first touches one
// of its thread-locals (a SCOPED_TRACE, a result recorded from a new thread),
// and a test of a millisecond returns while that thread is still starting.
// Wine's process exit ends the other threads by a signal; one that is still
// in its first wineserver call, before wine has set its thread data, takes
// the 32-bit loader down with it (SIGSEGV in the signal handler), after every
// test has passed. So before it exits, main waits until each other thread of
// the process has run its attach callbacks, by which time wine's start of it
// is over.
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <gmock/gmock.h>

namespace {

// Threads past their attach callbacks and not yet at their detach. A fixed
// table with no constructor: the loader calls in before main and statics.
constexpr int kSlots = 256;
std::atomic<DWORD> g_started[kSlots];

void Record(DWORD from, DWORD to)
{
    for (auto& slot : g_started) {
        DWORD expected = from;
        if (slot.compare_exchange_strong(expected, to))
            return;
    }
}

bool HasStarted(DWORD id)
{
    for (const auto& slot : g_started)
        if (slot.load() == id)
            return true;
    return false;
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH)
        Record(0, ::GetCurrentThreadId());
    else if (reason == DLL_THREAD_DETACH)
        Record(::GetCurrentThreadId(), 0);
}

// Not in the platform's headers: ntdll's walk through one process's threads,
// a handle at a time, milliseconds cheaper under wine than a snapshot of
// every process.
extern "C" LONG NTAPI NtGetNextThread(HANDLE process, HANDLE thread, ACCESS_MASK access,
                                      ULONG attributes, ULONG flags, PHANDLE next);

// A thread that has ended is done with. One that has left its detach
// callbacks but not yet ended counts as still starting: it is waited for too.
// A walk that finds not even this thread has failed, and proves nothing.
bool EveryOtherThreadHasStarted()
{
    const DWORD self = ::GetCurrentThreadId();
    bool all = true;
    bool selfSeen = false;
    HANDLE thread = nullptr;
    HANDLE next = nullptr;
    while (all && NtGetNextThread(::GetCurrentProcess(), thread, SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION,
                                  0, 0, &next) == 0) {
        if (thread != nullptr)
            ::CloseHandle(thread);
        thread = next;
        const DWORD id = ::GetThreadId(thread);
        if (id == self)
            selfSeen = true;
        else if (::WaitForSingleObject(thread, 0) == WAIT_TIMEOUT)
            all = HasStarted(id);
    }
    if (thread != nullptr)
        ::CloseHandle(thread);
    return all && selfSeen;
}

void WaitForThreadsStarting()
{
    constexpr ULONGLONG kBoundMs = 5000;
    const ULONGLONG deadline = ::GetTickCount64() + kBoundMs;
    while (!EveryOtherThreadHasStarted()) {
        if (::GetTickCount64() >= deadline) {
            std::fprintf(stderr, "test main: a thread was still starting after %llu ms\n", kBoundMs);
            return;
        }
        ::Sleep(1);
    }
}

} // namespace

// The runtime's TLS directory lists the pointers in the .CRT$XL? sections,
// and the loader calls each on every thread's attach and detach. The
// pointer's type holds the calling convention.
extern "C" __attribute__((used, section(".CRT$XLT"))) const PIMAGE_TLS_CALLBACK orv_test_thread_event = &OnThreadEvent;

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    WaitForThreadsStarting();
    return result;
}
