#include "supervisor/Whereabouts.h"

#include "support/Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <csignal>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace supervisor {

static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between processes");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");
static_assert(std::atomic<uintptr_t>::is_always_lock_free, "shared between processes");

template <std::size_t Size>
void SharedText<Size>::set(std::string_view text)
{
    const std::size_t length = text.size() < Size ? text.size() : Size;
    version_.fetch_add(1, std::memory_order_acq_rel);
    for (std::size_t i = 0; i < length; ++i)
        bytes_[i].store(text[i], std::memory_order_relaxed);
    length_.store(static_cast<uint32_t>(length), std::memory_order_relaxed);
    version_.fetch_add(1, std::memory_order_release);
}

template <std::size_t Size>
std::string SharedText<Size>::get() const
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint32_t before = version_.load(std::memory_order_acquire);
        if (before % 2 != 0)
            continue;
        std::size_t length = length_.load(std::memory_order_relaxed);
        if (length > Size)
            length = Size;
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = bytes_[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (version_.load(std::memory_order_relaxed) == before)
            return text;
    }
    return {};
}

namespace {

using detail::NameTableSize;
constexpr std::size_t CleanupCount = 16;
constexpr std::size_t PathSize = 4096;

struct RoutineName {
    std::atomic<uint32_t> ready{0};  // 1 once `text` is written
    SharedText<64> text;
};

struct CleanupPath {
    std::atomic<uint32_t> state{0}; // 0 free, 1 being written, 2 registered
    SharedText<PathSize> path;
};

} // namespace

// No thread: -1 is the main thread's slot.
constexpr int32_t NoWorker = INT32_MIN;

struct Page {
    SharedText<64> command;
    SharedText<256> pass;
    std::atomic<int32_t> entry{-1};
    SharedText<256> entryName;
    SharedText<InputTextSize> input;
    SharedText<PathSize> loading;
    std::atomic<int32_t> verdictPid{0};
    std::atomic<int32_t> verdictCode{0};
    std::atomic<int32_t> outputLost{0};
    SharedText<320> threadEnd;
    // The slot of the thread that called exit(), NoWorker until one did.
    std::atomic<int32_t> exitingWorker{NoWorker};
    CallSlot main;
    CallSlot workers[MaxWorkers];
    std::atomic<uintptr_t> nameKeys[NameTableSize]{}; // the names' addresses in the child
    RoutineName names[NameTableSize];
    CleanupPath cleanups[CleanupCount];
};

namespace detail {
constinit thread_local ThreadBinding binding;
} // namespace detail

namespace {
// The page of this process, inherited over fork.
Whereabouts* currentPage = nullptr;
} // namespace

Whereabouts::Whereabouts()
{
    void* memory = mmap(nullptr, sizeof(Page), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw Failure(std::string("Cannot make the page shared with the checking process: ") + std::strerror(errno));
    page_ = new (memory) Page;
}

Whereabouts::~Whereabouts()
{
    if (currentPage == this)
        currentPage = nullptr;
    page_->~Page();
    munmap(page_, sizeof(Page));
}

Whereabouts* Whereabouts::current() { return currentPage; }
void Whereabouts::makeCurrent() { currentPage = this; }

void Whereabouts::setCommand(std::string_view command) { page_->command.set(command); }
void Whereabouts::setPass(std::string_view pass) { page_->pass.set(pass); }
void Whereabouts::setEntry(int32_t index, std::string_view name)
{
    page_->entryName.set(index < 0 ? std::string_view() : name);
    page_->entry.store(index, std::memory_order_release);
}
void Whereabouts::setInput(std::string_view text) { page_->input.set(text); }
void Whereabouts::setLoading(std::string_view library) { page_->loading.set(library); }

CallSlot* Whereabouts::slot(int worker) const
{
    if (worker == -1)
        return &page_->main;
    if (worker < 0 || worker >= MaxWorkers)
        return nullptr;
    return &page_->workers[worker];
}

void Whereabouts::bindThisThread(int worker)
{
    CallSlot* target = slot(worker);
    if (target != nullptr)
        target->inUse.store(1, std::memory_order_release);
    if (target == nullptr) {
        detail::binding = {};
        return;
    }
    target->thread.store(static_cast<int32_t>(gettid()), std::memory_order_relaxed);
    detail::binding = {target, this, page_->nameKeys, 0, worker};
}

void Whereabouts::unbindThisThread() { detail::binding = {}; }

uint32_t Whereabouts::routineIndex(const char* name)
{
    if (name == nullptr)
        return CallSlot::NoRoutine;
    const auto key = reinterpret_cast<uintptr_t>(name);
    std::size_t index = detail::nameHash(key);
    for (std::size_t probe = 0; probe < NameTableSize; ++probe, index = (index + 1) & (NameTableSize - 1)) {
        RoutineName& entry = page_->names[index];
        std::atomic<uintptr_t>& slotKey = page_->nameKeys[index];
        uintptr_t seen = slotKey.load(std::memory_order_acquire);
        if (seen == key)
            return static_cast<uint32_t>(index);
        if (seen != 0)
            continue;
        if (slotKey.compare_exchange_strong(seen, key, std::memory_order_acq_rel)) {
            entry.text.set(name);
            entry.ready.store(1, std::memory_order_release);
            return static_cast<uint32_t>(index);
        }
        if (seen == key)
            return static_cast<uint32_t>(index);
    }
    return CallSlot::NoRoutine;
}

void Whereabouts::markCall(int worker, const char* name)
{
    CallSlot* target = slot(worker);
    if (target == nullptr)
        return;
    target->inUse.store(1, std::memory_order_release);
    const bool inside = target->calls.load(std::memory_order_relaxed) % 2 != 0;
    if (inside)
        target->leave();
    if (name != nullptr) {
        target->thread.store(static_cast<int32_t>(gettid()), std::memory_order_relaxed);
        target->enter(routineIndex(name));
    }
}

std::string Whereabouts::routineName(uint32_t index) const
{
    if (index >= NameTableSize || page_->names[index].ready.load(std::memory_order_acquire) == 0)
        return {};
    return page_->names[index].text.get();
}

int Whereabouts::addCleanup(std::string_view path)
{
    for (std::size_t i = 0; i < CleanupCount; ++i) {
        CleanupPath& entry = page_->cleanups[i];
        uint32_t state = 0;
        if (entry.state.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
            entry.path.set(path);
            entry.state.store(2, std::memory_order_release);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Whereabouts::dropCleanup(int id)
{
    if (id >= 0 && static_cast<std::size_t>(id) < CleanupCount)
        page_->cleanups[id].state.store(0, std::memory_order_release);
}

void Whereabouts::reachVerdict(int code)
{
    page_->verdictCode.store(code, std::memory_order_relaxed);
    page_->verdictPid.store(static_cast<int32_t>(getpid()), std::memory_order_release);
}

void Whereabouts::noteThreadEnd(std::string_view text)
{
    const detail::ThreadBinding& b = detail::binding;
    Whereabouts* where = b.where != nullptr ? b.where : currentPage;
    if (where == nullptr)
        return;
    std::string line(text);
    if (b.slot != nullptr && b.worker >= 0)
        line += " on worker " + std::to_string(b.worker);
    where->page_->threadEnd.set(line);
}

std::string Whereabouts::threadEnd() const { return page_->threadEnd.get(); }

void Whereabouts::noteExitingThread()
{
    const detail::ThreadBinding& b = detail::binding;
    if (b.where == nullptr || b.slot == nullptr)
        return;
    int32_t none = NoWorker;
    b.where->page_->exitingWorker.compare_exchange_strong(none, b.worker, std::memory_order_acq_rel);
}

void Whereabouts::noteOutputLost() { page_->outputLost.store(1, std::memory_order_release); }
bool Whereabouts::outputLost() const { return page_->outputLost.load(std::memory_order_acquire) != 0; }

std::string Whereabouts::command() const { return page_->command.get(); }
std::string Whereabouts::pass() const { return page_->pass.get(); }
int32_t Whereabouts::entry() const { return page_->entry.load(std::memory_order_acquire); }
std::string Whereabouts::entryName() const { return page_->entryName.get(); }
std::string Whereabouts::input() const { return page_->input.get(); }
std::string Whereabouts::loading() const { return page_->loading.get(); }

std::optional<int> Whereabouts::verdict(pid_t child) const
{
    if (page_->verdictPid.load(std::memory_order_acquire) != static_cast<int32_t>(child))
        return std::nullopt;
    return page_->verdictCode.load(std::memory_order_relaxed);
}

std::vector<CallInProgress> Whereabouts::callsInProgress() const
{
    std::vector<CallInProgress> calls;
    for (int worker = -1; worker < MaxWorkers; ++worker) {
        const CallSlot& s = *slot(worker);
        if (s.inUse.load(std::memory_order_acquire) == 0)
            continue;
        const uint64_t count = s.calls.load(std::memory_order_acquire);
        if (count % 2 != 0)
            calls.push_back({worker, routineName(s.routine.load(std::memory_order_relaxed)), count,
                             static_cast<pid_t>(s.thread.load(std::memory_order_relaxed))});
    }
    // The thread that ended the process goes first: the others went on
    // calling while the exit handlers ran.
    const int32_t exiting = page_->exitingWorker.load(std::memory_order_acquire);
    std::stable_partition(calls.begin(), calls.end(), [&](const CallInProgress& c) { return c.worker == exiting; });
    return calls;
}

pid_t Whereabouts::mainThread() const { return static_cast<pid_t>(slot(-1)->thread.load(std::memory_order_relaxed)); }

std::optional<std::string> Whereabouts::routineInProgress(int worker) const
{
    const CallSlot* s = slot(worker);
    if (s == nullptr || s->calls.load(std::memory_order_acquire) % 2 == 0)
        return std::nullopt;
    return routineName(s->routine.load(std::memory_order_relaxed));
}

std::vector<std::string> Whereabouts::cleanups() const
{
    std::vector<std::string> paths;
    for (const CleanupPath& entry : page_->cleanups)
        if (entry.state.load(std::memory_order_acquire) == 2)
            paths.push_back(entry.path.get());
    return paths;
}

void Whereabouts::clearCleanups()
{
    for (CleanupPath& entry : page_->cleanups)
        entry.state.store(0, std::memory_order_release);
}

RemovedIfLeft::RemovedIfLeft(std::string_view path)
{
    if (Whereabouts* where = Whereabouts::current())
        id_ = where->addCleanup(path);
}

RemovedIfLeft::~RemovedIfLeft()
{
    if (Whereabouts* where = Whereabouts::current())
        where->dropCleanup(id_);
}

static_assert(sizeof(sigset_t) <= 128, "room for the saved mask");

InterruptsHeld::InterruptsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }

PassUnderWay::PassUnderWay(std::string_view pass)
{
    if (Whereabouts* where = Whereabouts::current())
        where->setPass(pass);
}

PassUnderWay::~PassUnderWay()
{
    if (Whereabouts* where = Whereabouts::current())
        where->setPass({});
}

} // namespace supervisor
