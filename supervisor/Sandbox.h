// A supervised child's sandbox: a private working directory, which is also
// its $TMPDIR and is removed afterwards, and a confinement that lets the
// child write nowhere else and reach no network.
//
// The confinement is the kernel's Landlock where it is available (writes
// allowed beneath the private directory and the directories named for the
// run, plus the harmless character devices; TCP refused on ABI 4 and later;
// signals and abstract sockets kept inside on ABI 6 and later). From ABI 6
// on a system call filter closes the rest of the network (every socket but
// a local one, io_uring); before it, a network namespace where one can be
// made. Without Landlock, a user
// and mount namespace shows the whole file system read-only but for those
// directories, with a network namespace of its own. Either way the process
// sets no_new_privs and, when it runs as root, gives up every capability.
// A child of a confined child is confined again, in its own directory.
//
// What the confinement does not cover: reading (the child may read what
// its user may), and changes to the attributes of files its user owns
// (chmod, utimes, extended attributes), which the kernel does not count as
// writes.
// POSIX only; no Qt, no engine.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace supervisor {

enum class Confinement {
    None,       // no confinement: --no-sandbox, or nothing available
    Landlock,
    Namespaces, // user and mount namespaces, the file system read-only
};

// The process-wide choice, made once at the start (--no-sandbox turns it
// off). `announce` (if any) gets one line naming the sandbox when the first
// child after this call starts.
void configureSandbox(bool enabled, std::ostream* announce);
bool sandboxEnabled();

// What this system offers, probed once: Landlock when the kernel has it,
// else namespaces when an unprivileged process may make them, else None.
Confinement availableConfinement();

// "sandbox: Landlock (ABI 6) ...": the line for the confinement in force.
std::string sandboxLine();

// Prints sandboxLine() to the configured stream, once per process.
void announceSandbox();

// The directory this process's children run in, one after the other: made
// in $TMPDIR (else /tmp) for each child, private to its user, and removed
// after it. It is made again under the same name where it can be, so that
// what depends on $TMPDIR agrees between the children of one run. A child
// that starts children of its own gets a directory of its own inside.
// Throws Failure when it cannot be made.
const std::string& runDirectory();
void removeRunDirectory();

// Removes `path` and everything beneath it without following links, also
// where the child took its own permissions away. Errors are ignored.
void removeTree(const std::string& path);

// In a freshly forked child, before any library code runs: makes
// `directory` the working directory and $TMPDIR, then confines the process
// by `how` so that it writes only beneath `directory` and `writable`.
// Returns the reason it failed (the child must then not go on), empty on
// success. With Confinement::None only the directory is entered.
std::string enterSandbox(Confinement how, const std::string& directory, const std::vector<std::string>& writable);

// Whether this process was confined by enterSandbox (inherited over fork).
bool insideSandbox();

// The directory enterSandbox gave this process; empty when none.
const std::string& ownDirectory();

} // namespace supervisor
