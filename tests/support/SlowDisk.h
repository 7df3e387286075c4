#pragma once
// Cases about a slow disk (a USB stick, a network home, a busy disk): the case runs itself
// again (this binary, this one test) under strace, which makes each fsync and fdatasync of
// the process take 0.4 s, without any change to the program. The outcome there is the
// case's outcome: passed, or failed with its output. Without strace the case fails (a case
// that did not run is no pass); scripts/deps.sh installs it.
//
//   TEST_F(Suite, Case) {
//       RUN_ON_A_SLOW_DISK();   // first thing in the test's body
//       ...                     // from here on every fsync takes 0.4 s
//   }
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

// Milliseconds each fsync is held.
constexpr int kSlowFsyncMs = 400;

// True: run the case here (already on the slow disk). False: it ran again; why says how.
inline bool onASlowDisk(std::string& why, bool& passed) {
    if (std::getenv("QUORVANE_SLOW_DISK_INNER")) return true;
    passed = false;
    char self[PATH_MAX];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        why = "cannot find this test's own binary";
        return false;
    }
    self[len] = '\0';
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string delay = std::to_string(kSlowFsyncMs * 1000);
    std::vector<std::string> args = {"strace", "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null",
                                     "-e", "trace=fsync,fdatasync",
                                     "-e", "inject=fsync,fdatasync:delay_exit=" + delay,
                                     self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    int out[2];
    if (::pipe(out) != 0) {
        why = "pipe failed";
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = "fork failed";
        return false;
    }
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("QUORVANE_SLOW_DISK_INNER", "1", 1);
        // LeakSanitizer cannot run under ptrace: the slow run goes without its leak check
        // (the same code is leak-checked by the other cases).
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run strace: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            output.append(buf, size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::printf("-- run again with each fsync taking %d ms: %s\n%s-- end of the slow run\n", kSlowFsyncMs,
                args.back().c_str(), output.c_str());
    passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos;
    if (!passed) why = "the case failed on the slow disk (output above)";
    return false;
}

}  // namespace qvtest

#define RUN_ON_A_SLOW_DISK()                                                 \
    do {                                                                     \
        std::string slowWhy_;                                                \
        bool slowPassed_ = false;                                            \
        if (!::qvtest::onASlowDisk(slowWhy_, slowPassed_)) {                 \
            if (!slowPassed_) FAIL() << slowWhy_;                            \
            return;                                                          \
        }                                                                    \
    } while (0)
