#pragma once
// Cases that need root's powers: a file or a process of another user, a small file
// system of their own to fill up or to make read-only. Run as root they run here. Run by
// an ordinary user, the case runs itself again (this binary, this one test) as the root
// of a user and mount namespace of its own (`unshare --user --map-root-user --mount`),
// where it may mount a tmpfs that nobody else sees; with a second user (uid and gid
// 65534, "nobody") the namespace also maps the user's subordinate ids from /etc/subuid
// and /etc/subgid through newuidmap and newgidmap. The case's outcome there is its
// outcome here: passed, failed with its output, or skipped with its reason. Where the
// system cannot give the namespace, the case is skipped with the reason (a failure
// with QUORVANE_NO_SKIPS set), never counted as passed. A kernel that refuses user
// namespaces (a chroot, user.max_user_namespaces=0, a seccomp filter) is asked first, by a
// child of our own, so that such a case says so at once: unshare, refused after it has
// started the helper that waits to run newuidmap, would leave that helper waiting for
// ever on our pipe.
//
//   TEST(Suite, Case) {
//       RUN_AS_ROOT(qvtest::Needs::SecondUser);   // first thing in the test's body
//       ...                                       // from here on geteuid() == 0
//   }
//
// The other way round, for a case about what a user may not do (write a 0444 file):
// RUN_WITHOUT_ROOT() runs it here for a user, and for root runs it again in a user
// namespace that maps no id (`unshare --user`), where root's powers over the files
// outside are gone (uid 65534 seen from inside, the permission bits apply).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

enum class Needs { Root, SecondUser, NoRoot };

enum class AsRootOutcome { RunHere, Passed, Failed, Skipped };

namespace detail {

inline bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((d + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The first range of subordinate ids of this user, long enough to hold 65534.
inline bool subordinateIds(const char* file, const std::string& name, uid_t uid, unsigned long& first,
                           unsigned long& count) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string who = line.substr(0, a);
        if (who != name && who != std::to_string(uid)) continue;
        first = std::strtoul(line.c_str() + a + 1, nullptr, 10);
        count = std::strtoul(line.c_str() + b + 1, nullptr, 10);
        if (count >= 65534) return true;
    }
    return false;
}

// Empty when this process may make a user namespace (with a mount namespace if asked) and
// map its own id in it; else what the kernel said. Asked in a child, which ends at once.
inline std::string userNamespaceRefused(bool withMount) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string("pipe failed: ") + std::strerror(errno);
    // Made before the fork: the child of a process with threads allocates nothing.
    const std::string map = "0 " + std::to_string(::getuid()) + " 1\n";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("fork failed: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(fds[0]);
        const char* step = "unshare";
        int err = 0;
        if (::unshare(CLONE_NEWUSER | (withMount ? CLONE_NEWNS : 0)) != 0) {
            err = errno;
        } else {
            const int f = ::open("/proc/self/uid_map", O_WRONLY);
            if (f < 0 || ::write(f, map.data(), map.size()) != ssize_t(map.size())) {
                err = errno;
                step = "writing /proc/self/uid_map";
            }
            if (f >= 0) ::close(f);
        }
        if (err) {
            char said[256];
            const int n = std::snprintf(said, sizeof said, "%s: %s", step, std::strerror(err));
            if (n > 0 && ::write(fds[1], said, std::min(size_t(n), sizeof said - 1)) < 0) {
            }
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            said.append(buf, size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(fds[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return said;
}

// What the inner run printed as the reason of its skip.
inline std::string skipReason(const std::string& out) {
    const size_t at = out.find("Skipped\n");
    if (at == std::string::npos) return {};
    const size_t end = out.find('\n', at + 8);
    return out.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
}

}  // namespace detail

inline AsRootOutcome asRoot(Needs needs, std::string& why) {
    const bool root = ::geteuid() == 0;
    if (needs == Needs::NoRoot ? !root : root) return AsRootOutcome::RunHere;
    if (std::getenv("QUORVANE_AS_ROOT_INNER")) {
        why = needs == Needs::NoRoot ? "the namespace left root's powers" : "the namespace gave no root";
        return AsRootOutcome::Failed;
    }
    if (!detail::onPath("unshare")) {
        why = "unshare (util-linux) is not installed: no user namespace for a case that needs root";
        return AsRootOutcome::Skipped;
    }
    const passwd* pw = ::getpwuid(::getuid());
    const std::string name = pw ? pw->pw_name : std::to_string(::getuid());
    std::vector<std::string> args = {"unshare", "--user", "--map-root-user", "--mount"};
    if (needs == Needs::NoRoot) args = {"unshare", "--user"};
    if (needs == Needs::SecondUser) {
        unsigned long uid0 = 0, uids = 0, gid0 = 0, gids = 0;
        if (!detail::onPath("newuidmap") || !detail::onPath("newgidmap")) {
            why = "no second user: newuidmap/newgidmap (package uidmap) are not installed";
            return AsRootOutcome::Skipped;
        }
        if (!detail::subordinateIds("/etc/subuid", name, ::getuid(), uid0, uids) ||
            !detail::subordinateIds("/etc/subgid", name, ::getgid(), gid0, gids)) {
            why = "no second user: " + name + " has no range of 65534 subordinate ids in /etc/subuid and /etc/subgid";
            return AsRootOutcome::Skipped;
        }
        args.push_back("--map-users=" + std::to_string(uid0) + ",1," + std::to_string(uids));
        args.push_back("--map-groups=" + std::to_string(gid0) + ",1," + std::to_string(gids));
    }
    const std::string refused = detail::userNamespaceRefused(needs != Needs::NoRoot);
    if (!refused.empty()) {
        why = "this machine refuses a user namespace (" + refused +
              ": a chroot, user.max_user_namespaces=0 or a seccomp filter), a property of the system that "
              "no package gives";
        return AsRootOutcome::Skipped;
    }
    char self[PATH_MAX];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        why = "cannot find this test's own binary";
        return AsRootOutcome::Failed;
    }
    self[len] = '\0';
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    args.push_back("--");
    args.push_back(self);
    args.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());

    int out[2];
    if (::pipe(out) != 0) {
        why = "pipe failed";
        return AsRootOutcome::Failed;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = "fork failed";
        return AsRootOutcome::Failed;
    }
    if (pid == 0) {
        ::setpgid(0, 0);  // with whatever unshare starts, ended together below
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("QUORVANE_AS_ROOT_INNER", "1", 1);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run unshare: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    ::setpgid(pid, pid);
    // Read until the pipe closes; once unshare itself has ended, whatever of its group still
    // holds the pipe a few seconds later (a helper left waiting) is ended with it.
    std::string output;
    char buf[4096];
    int status = 0;
    bool ended = false;
    int afterEnd = 0;
    for (;;) {
        if (!ended) {
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            ended = w == pid || (w < 0 && errno != EINTR);
        }
        pollfd p = {out[0], POLLIN, 0};
        const int r = ::poll(&p, 1, 500);
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n == 0) break;
            if (n > 0) output.append(buf, size_t(n));
            else if (errno != EINTR) break;
            continue;
        }
        if (r < 0) break;
        if (ended && ++afterEnd >= 6) {
            ::kill(-pid, SIGKILL);
            output += "(what unshare left running still held the output three seconds after it ended: ended)\n";
            break;
        }
    }
    ::close(out[0]);
    while (!ended && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool ran = output.find("[ RUN      ]") != std::string::npos;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const char* as = needs == Needs::NoRoot ? "without root's powers, in a user namespace" : "as root of a user namespace";
    std::printf("-- run again %s: %s\n%s-- end of the namespace's run\n", as, args.back().c_str(), output.c_str());
    if (!ran) {
        // unshare itself failed: the system gives no user namespace to this user.
        why = "no user namespace here (" + output.substr(0, output.find('\n')) + ")";
        return AsRootOutcome::Skipped;
    }
    if (ok && output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        why = "in the namespace: " + detail::skipReason(output);
        return AsRootOutcome::Skipped;
    }
    if (ok && output.find("[  PASSED  ] 1 test") != std::string::npos) return AsRootOutcome::Passed;
    why = std::string("the case failed when run again ") + as + " (output above)";
    return AsRootOutcome::Failed;
}

}  // namespace qvtest

// First thing in a test's body; see above.
#define RUN_WITHOUT_ROOT() RUN_AS_ROOT(::qvtest::Needs::NoRoot)
#define RUN_AS_ROOT(needs)                                                                                \
    do {                                                                                                  \
        std::string asRootWhy_;                                                                           \
        switch (::qvtest::asRoot(needs, asRootWhy_)) {                                                    \
        case ::qvtest::AsRootOutcome::RunHere: break;                                                     \
        case ::qvtest::AsRootOutcome::Passed: return;                                                     \
        case ::qvtest::AsRootOutcome::Failed: FAIL() << asRootWhy_;                                       \
        case ::qvtest::AsRootOutcome::Skipped: {                                                          \
            const char* noSkips_ = std::getenv("QUORVANE_NO_SKIPS");                                      \
            if (noSkips_ && *noSkips_) FAIL() << asRootWhy_ << " (QUORVANE_NO_SKIPS is set)";             \
            GTEST_SKIP() << asRootWhy_;                                                                   \
        }                                                                                                 \
        }                                                                                                 \
    } while (0)
