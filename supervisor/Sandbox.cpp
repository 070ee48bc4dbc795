#include "supervisor/Sandbox.h"

#include "support/Failure.h"
#include "support/FileDescriptor.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include <cstddef>

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace supervisor {

namespace {

// ---- Landlock, from the kernel's interface (linux/landlock.h) ----

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif
#ifndef SYS_mount_setattr
#define SYS_mount_setattr 442
#endif

constexpr uint32_t RulesetVersion = 1U << 0;
constexpr int RulePathBeneath = 1;
constexpr int RuleNetPort = 2;

// The ruleset's attributes as of ABI 6; older kernels take a prefix.
struct RulesetAttributes {
    uint64_t handledFs = 0;
    uint64_t handledNet = 0;
    uint64_t scoped = 0;
};

struct __attribute__((packed)) PathBeneath {
    uint64_t allowed;
    int32_t parentFd;
};

namespace fs_access {
constexpr uint64_t WriteFile = 1ULL << 1;
constexpr uint64_t RemoveDir = 1ULL << 4;
constexpr uint64_t RemoveFile = 1ULL << 5;
constexpr uint64_t MakeChar = 1ULL << 6;
constexpr uint64_t MakeDir = 1ULL << 7;
constexpr uint64_t MakeReg = 1ULL << 8;
constexpr uint64_t MakeSock = 1ULL << 9;
constexpr uint64_t MakeFifo = 1ULL << 10;
constexpr uint64_t MakeBlock = 1ULL << 11;
constexpr uint64_t MakeSym = 1ULL << 12;
constexpr uint64_t Refer = 1ULL << 13;    // ABI 2
constexpr uint64_t Truncate = 1ULL << 14; // ABI 3
} // namespace fs_access

constexpr uint64_t NetBindTcp = 1ULL << 0;    // ABI 4
constexpr uint64_t NetConnectTcp = 1ULL << 1; // ABI 4
constexpr uint64_t ScopeAbstractUnix = 1ULL << 0; // ABI 6
constexpr uint64_t ScopeSignal = 1ULL << 1;       // ABI 6

int landlockAbi()
{
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, RulesetVersion);
    return version < 0 ? 0 : static_cast<int>(version);
}

// Every right that changes the file system, as far as this ABI knows them.
uint64_t writeRights(int abi)
{
    using namespace fs_access;
    uint64_t rights = WriteFile | RemoveDir | RemoveFile | MakeChar | MakeDir | MakeReg | MakeSock | MakeFifo | MakeBlock
        | MakeSym;
    if (abi >= 2)
        rights |= Refer;
    if (abi >= 3)
        rights |= Truncate;
    return rights;
}

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string allowBeneath(int ruleset, const std::string& path, uint64_t rights)
{
    const FileDescriptor target(open(path.c_str(), O_PATH | O_CLOEXEC));
    if (target.get() < 0)
        return failed("cannot open " + path + " for the sandbox");
    PathBeneath rule{rights, target.get()};
    if (syscall(SYS_landlock_add_rule, ruleset, RulePathBeneath, &rule, 0) != 0)
        return failed("cannot allow writing in " + path);
    return {};
}

// Devices a library may write to without harm.
constexpr const char* HarmlessDevices[] = {"/dev/null", "/dev/zero", "/dev/full"};

std::string confineByLandlock(const std::vector<std::string>& writable)
{
    const int abi = landlockAbi();
    RulesetAttributes attributes;
    attributes.handledFs = writeRights(abi);
    std::size_t size = sizeof(uint64_t);
    if (abi >= 4) {
        attributes.handledNet = NetBindTcp | NetConnectTcp;
        size = 2 * sizeof(uint64_t);
    }
    if (abi >= 6) {
        attributes.scoped = ScopeAbstractUnix | ScopeSignal;
        size = sizeof attributes;
    }
    const FileDescriptor ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
    if (ruleset.get() < 0)
        return failed("cannot make the Landlock ruleset");
    for (const std::string& path : writable)
        if (std::string why = allowBeneath(ruleset.get(), path, attributes.handledFs); !why.empty())
            return why;
    const uint64_t deviceRights = fs_access::WriteFile | (abi >= 3 ? fs_access::Truncate : 0);
    for (const char* device : HarmlessDevices) {
        struct stat info{};
        if (stat(device, &info) == 0 && S_ISCHR(info.st_mode))
            if (std::string why = allowBeneath(ruleset.get(), device, deviceRights); !why.empty())
                return why;
    }
    if (syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        return failed("cannot confine the process with Landlock");
    return {};
}

// ---- the network, closed by a system call filter ----

#if defined(__x86_64__)
constexpr uint32_t NativeArch = AUDIT_ARCH_X86_64;
constexpr bool FilterKnowsTheArch = true;
#elif defined(__aarch64__)
constexpr uint32_t NativeArch = AUDIT_ARCH_AARCH64;
constexpr bool FilterKnowsTheArch = true;
#else
constexpr uint32_t NativeArch = 0;
constexpr bool FilterKnowsTheArch = false;
#endif

// Whether the filter below closes the network in place of a network
// namespace: Landlock keeps abstract sockets and signals inside from ABI 6
// on, and the filter knows this architecture's calls.
bool filterClosesTheNetwork(int abi) { return FilterKnowsTheArch && abi >= 6; }

// Refuses every socket but a local (AF_UNIX) one, io_uring (which makes
// sockets of its own), and every call through another entry than the
// process's own (the 32-bit one, x32): what a network namespace leaves
// unreachable, for a filter's price instead of a namespace's.
std::string closeTheNetwork()
{
    constexpr uint32_t Refuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, Refuse),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1), // the x32 calls
        BPF_STMT(BPF_RET | BPF_K, Refuse),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, Refuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 2),
        // The family is an int: the kernel reads the argument's low word,
        // which comes first (both architectures are little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, Refuse),
    };
    const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
        return failed("cannot close the network");
    return {};
}

// ---- namespaces ----

bool writeFile(const std::string& path, const std::string& text)
{
    const FileDescriptor file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return file.get() >= 0 && ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A new user namespace (with `more` namespaces) in which this process keeps
// its own user and group.
std::string enterUserNamespace(int more)
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | more) != 0)
        return failed("cannot make a user namespace");
    if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
        || !writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return failed("cannot map the user into its namespace");
    return {};
}

struct MountAttributes {
    uint64_t set;
    uint64_t clear;
    uint64_t propagation;
    uint64_t userns;
};
constexpr uint64_t MountReadOnly = 0x00000001;
constexpr uint64_t MountNoDevices = 0x00000004;
constexpr unsigned AtRecursive = 0x8000;

int mountSetattr(const char* path, unsigned flags, uint64_t set, uint64_t clear)
{
    MountAttributes attributes{set, clear, 0, 0};
    return static_cast<int>(syscall(SYS_mount_setattr, AT_FDCWD, path, flags, &attributes, sizeof attributes));
}

std::string confineByNamespaces(const std::vector<std::string>& writable)
{
    if (std::string why = enterUserNamespace(CLONE_NEWNS | CLONE_NEWNET); !why.empty())
        return why;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("cannot make the mounts private");
    // Devices are written whatever the mount says: none opens, but the
    // harmless ones.
    if (mountSetattr("/", AtRecursive, MountReadOnly | MountNoDevices, 0) != 0)
        return failed("cannot make the file system read-only");
    for (const std::string& path : writable)
        if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 || mountSetattr(path.c_str(), 0, 0, MountReadOnly) != 0)
            return failed("cannot make " + path + " writable");
    for (const char* device : HarmlessDevices)
        if (struct stat info{}; stat(device, &info) == 0 && S_ISCHR(info.st_mode))
            if (mount(device, device, nullptr, MS_BIND, nullptr) != 0 || mountSetattr(device, 0, 0, MountNoDevices) != 0)
                return failed(std::string("cannot let ") + device + " be written");
    // The capabilities that could change the mounts again go next.
    return {};
}

// A network namespace with nothing in it but a loopback that is down.
std::string leaveTheNetwork()
{
    if (geteuid() == 0 && unshare(CLONE_NEWNET) == 0)
        return {};
    return enterUserNamespace(CLONE_NEWNET);
}

// Root keeps its user but none of its powers; a process in a user
// namespace of its own gives up those it has there.
std::string dropCapabilities()
{
    const bool root = geteuid() == 0;
    for (int capability = 0; capability <= 63; ++capability)
        if (prctl(PR_CAPBSET_READ, capability) == 1 && prctl(PR_CAPBSET_DROP, capability) != 0 && root)
            return failed("cannot drop capability " + std::to_string(capability));
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    if (syscall(SYS_capset, &header, none) != 0)
        return failed("cannot drop the capabilities");
    return {};
}

// Runs `attempt` in a short-lived child: whether this system lets a process do it.
bool possibleInChild(bool (*attempt)())
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(attempt() ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool networkNamespacePossible()
{
    return possibleInChild([] { return leaveTheNetwork().empty(); });
}

bool namespacesPossible()
{
    return possibleInChild([] { return enterUserNamespace(CLONE_NEWNS | CLONE_NEWNET).empty(); });
}

struct Probe {
    Confinement confinement = Confinement::None;
    int abi = 0;
    bool networkNamespace = false;
    bool networkFilter = false; // sockets closed by a filter: no namespace needed
};

const Probe& probe()
{
    static const Probe probed = [] {
        Probe p;
        p.abi = landlockAbi();
        if (p.abi >= 1) {
            p.confinement = Confinement::Landlock;
            p.networkFilter = filterClosesTheNetwork(p.abi);
            p.networkNamespace = !p.networkFilter && networkNamespacePossible();
        } else if (namespacesPossible()) {
            p.confinement = Confinement::Namespaces;
            p.networkNamespace = true;
        }
        return p;
    }();
    return probed;
}

// Whether the sandbox is off, or this process is confined already, is kept
// in the environment: every copy of this code in the process (a module
// linked with it) and every child sees it.
constexpr const char* SandboxVariable = "TARNWELL_SANDBOX";

bool variableIs(const char* value)
{
    const char* set = std::getenv(SandboxVariable);
    return set != nullptr && std::strcmp(set, value) == 0;
}

// What only the program's own copy needs.
struct State {
    std::ostream* announce = nullptr;
    bool announced = false;
    std::string directory;
};
State state;

void removeEntry(int parent, const char* name)
{
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return;
    // A directory, perhaps one the child made unreadable.
    fchmodat(parent, name, S_IRWXU, 0);
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = fdopendir(fd)) {
            while (const dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    removeEntry(fd, entry->d_name);
            closedir(dir);
        } else {
            ::close(fd);
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

void configureSandbox(bool enabled, std::ostream* announce)
{
    if (!enabled)
        setenv(SandboxVariable, "off", 1);
    else if (variableIs("off"))
        unsetenv(SandboxVariable);
    state.announce = announce;
    state.announced = false;
}

bool sandboxEnabled() { return !variableIs("off"); }

Confinement availableConfinement() { return probe().confinement; }

bool insideSandbox() { return variableIs("confined"); }

const std::string& ownDirectory() { return state.directory; }

std::string sandboxLine()
{
    if (!sandboxEnabled())
        return "sandbox: off (--no-sandbox): children write and connect wherever their user may";
    const Probe& p = probe();
    const std::string network = p.networkFilter      ? "no network (sockets refused but local ones)"
        : p.networkNamespace                         ? "no network (a network namespace of its own)"
        : p.abi >= 4                                ? "no TCP (Landlock's network rules; no network namespace here)"
                                                    : "network as the user has it (no network namespace here)";
    switch (p.confinement) {
    case Confinement::Landlock:
        return "sandbox: Landlock (ABI " + std::to_string(p.abi) + "): each child writes only in its own directory; "
            + network;
    case Confinement::Namespaces:
        return "sandbox: user and mount namespaces (no Landlock here): each child sees the file system read-only but "
               "for its own directory; "
            + network;
    case Confinement::None: break;
    }
    return "sandbox: none available (no Landlock, no user namespaces): each child runs in its own directory, unconfined";
}

void announceSandbox()
{
    if (state.announced || state.announce == nullptr)
        return;
    state.announced = true;
    *state.announce << "tarnwell-check: " << sandboxLine() << '\n' << std::flush;
}

namespace {

// The run directory of this process. Its name comes from the process id,
// so that every copy of this code in the process (a module linked with it)
// finds the same one; a child's differs from its parent's. A name taken by
// something that is not a private directory of this user gives way to a
// random one.
class RunDirectory {
public:
    ~RunDirectory() { remove(); }
    const std::string& path()
    {
        const std::string wanted = temporaryBase() + "tarnwell-run-" + std::to_string(getpid());
        if (path_ == wanted && ours(path_))
            return path_;
        if (mkdir(wanted.c_str(), S_IRWXU) == 0 || (errno == EEXIST && ours(wanted))) {
            path_ = wanted;
            owner_ = getpid();
            return path_;
        }
        std::string pattern = temporaryBase() + "tarnwell-run-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw Failure("Cannot make the checking process's directory in " + temporaryBase() + ": " + std::strerror(errno));
        path_ = pattern;
        owner_ = getpid();
        return path_;
    }
    void remove()
    {
        if (!path_.empty() && owner_ == getpid())
            removeTree(path_);
    }

private:
    static std::string temporaryBase()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        if (base.back() != '/')
            base += '/';
        return base;
    }
    static bool ours(const std::string& path)
    {
        struct stat info{};
        return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()
            && (info.st_mode & 077) == 0;
    }

    std::string path_;
    pid_t owner_ = 0;
};

RunDirectory& theRunDirectory()
{
    static RunDirectory directory;
    return directory;
}

} // namespace

const std::string& runDirectory() { return theRunDirectory().path(); }
void removeRunDirectory() { theRunDirectory().remove(); }

void removeTree(const std::string& path)
{
    if (!path.empty())
        removeEntry(AT_FDCWD, path.c_str());
}

std::string enterSandbox(Confinement how, const std::string& directory, const std::vector<std::string>& writable)
{
    if (chdir(directory.c_str()) != 0)
        return failed("cannot enter " + directory);
    setenv("TMPDIR", directory.c_str(), 1);
    state.directory = directory;
    if (how == Confinement::None)
        return {};
    std::vector<std::string> allowed{directory};
    allowed.insert(allowed.end(), writable.begin(), writable.end());
    // A confined parent's network namespace is inherited already.
    std::string why;
    if (how == Confinement::Landlock && !insideSandbox() && probe().networkNamespace)
        why = leaveTheNetwork();
    if (why.empty() && how == Confinement::Namespaces)
        why = confineByNamespaces(allowed);
    if (why.empty())
        why = dropCapabilities();
    if (why.empty() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        why = failed("cannot set no_new_privs");
    if (why.empty() && how == Confinement::Landlock)
        why = confineByLandlock(allowed);
    // A confined parent's filter is inherited already.
    if (why.empty() && how == Confinement::Landlock && !insideSandbox() && probe().networkFilter)
        why = closeTheNetwork();
    if (!why.empty())
        return why;
    // Mounts made in the parent's namespace are not seen again from here.
    if (chdir(directory.c_str()) != 0)
        return failed("cannot enter " + directory);
    setenv(SandboxVariable, "confined", 1);
    return {};
}

} // namespace supervisor
