// The one-copy lock where other users share the machine: only a lock that another copy
// of this user holds means "already running"; anything else is a failure with a reason,
// and the private folder in the shared temporary folder is never someone else's.
#include "app/SingleInstance.h"
#include "support/AsRoot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

bool root() { return ::geteuid() == 0; }
// The user the lock is taken for: "nobody" when the tests run as root (a user's run is
// root of a namespace of its own where a case needs another user).
uid_t lockUser() { return root() ? kNobody : ::getuid(); }

// What tryAcquire() says for that user, in a forked child: 0 acquired, 1 held by
// another copy, 2 failed with a reason, other values: the child could not run.
int lockInChild(const QString& runtimeDir, const QString& sharedTemp, bool secondCopy = false) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (root() && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(10);
        if (runtimeDir.isEmpty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir).constData(), 1);
        SingleInstance first(QStringLiteral("Quorvane"));
        first.setSharedTempDir(sharedTemp);
        if (secondCopy && first.tryAcquire() != SingleInstance::Lock::Acquired) ::_exit(11);
        SingleInstance lock(QStringLiteral("Quorvane"));
        lock.setSharedTempDir(sharedTemp);
        const SingleInstance::Lock got = lock.tryAcquire();
        if (got == SingleInstance::Lock::Failed && lock.error().isEmpty()) ::_exit(12);  // no reason given
        ::_exit(got == SingleInstance::Lock::Acquired ? 0 : got == SingleInstance::Lock::HeldByAnotherCopy ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SharedTemp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ::chmod(QFile::encodeName(tmp.path()).constData(), 01777);  // as /tmp is
    }
    QString own() const { return QStringLiteral("%1/quorvane-%2").arg(tmp.path()).arg(lockUser()); }
    QByteArray ownBytes() const { return QFile::encodeName(own()); }
    // In /tmp itself, as the program's own fallback is: a private TMPDIR (pam_tmpdir's
    // /tmp/user/UID, 0700) would keep the other user out of every folder below it.
    QTemporaryDir tmp{QStringLiteral("/tmp/qv-shared-temp-XXXXXX")};
};

TEST_F(SharedTemp, WithoutARuntimeFolderAPrivateFolderIsMadeAndChecked) {
    EXPECT_EQ(lockInChild({}, tmp.path()), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(ownBytes().constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, lockUser());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another copy of the same user holding it: "already running".
    EXPECT_EQ(lockInChild({}, tmp.path(), /*secondCopy=*/true), 1);
}

TEST_F(SharedTemp, WhatAnotherUserPutInItsPlaceIsRefused) {
    RUN_AS_ROOT(qvtest::Needs::SecondUser);  // two of the cases are another user's
    QDir().mkdir(tmp.path() + "/target");
    ::chown(QFile::encodeName(tmp.path() + "/target").constData(), lockUser(), gid_t(-1));
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a folder of another user", [&] { ::mkdir(ownBytes().constData(), 0700); }},
        {"a plain file", [&] { QFile f(own()); f.open(QIODevice::WriteOnly); }},
        {"a link to a folder of the user's",
         [&] { ::symlink(QFile::encodeName(tmp.path() + "/target").constData(), ownBytes().constData()); }},
        {"the user's folder open to everyone",
         [&] {
             ::mkdir(ownBytes().constData(), 0777);
             ::chmod(ownBytes().constData(), 0777);
             ::chown(ownBytes().constData(), lockUser(), gid_t(-1));
         }},
        {"the user's folder with another user's lock file",
         [&] {
             ::mkdir(ownBytes().constData(), 0700);
             QFile f(own() + "/Quorvane.lock");
             f.open(QIODevice::WriteOnly);
             f.close();
             ::chmod(QFile::encodeName(own() + "/Quorvane.lock").constData(), 0666);
             ::chown(ownBytes().constData(), lockUser(), gid_t(-1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(QFile::encodeName(own() + "/Quorvane.lock").constData());
        ::rmdir(ownBytes().constData());
        ::unlink(ownBytes().constData());
        c.plant();
        EXPECT_EQ(lockInChild({}, tmp.path()), 2);
        // Nothing was made through the link.
        EXPECT_TRUE(QDir(tmp.path() + "/target").isEmpty());
    }
}

TEST_F(SharedTemp, ARuntimeFolderTheUserCannotUseIsAFailureNotAnotherCopy) {
    RUN_AS_ROOT(qvtest::Needs::SecondUser);  // the runtime folder of another user
    // After su: the runtime folder named is another user's.
    const QString theirs = tmp.path() + "/theirs";
    ASSERT_EQ(::mkdir(QFile::encodeName(theirs).constData(), 0700), 0);
    EXPECT_EQ(lockInChild(theirs, tmp.path()), 2);
    // The user's own, but not writable.
    const QString locked = tmp.path() + "/locked";
    ASSERT_EQ(::mkdir(QFile::encodeName(locked).constData(), 0500), 0);
    ::chown(QFile::encodeName(locked).constData(), lockUser(), gid_t(-1));
    EXPECT_EQ(lockInChild(locked, tmp.path()), 2);
    // And a usable one, for comparison.
    const QString fine = tmp.path() + "/fine";
    ASSERT_EQ(::mkdir(QFile::encodeName(fine).constData(), 0700), 0);
    ::chown(QFile::encodeName(fine).constData(), lockUser(), gid_t(-1));
    EXPECT_EQ(lockInChild(fine, tmp.path()), 0);
}

// A later start in a child process: 0 the running copy showed its strip, 1 it ended and
// this start may run, 2 no answer, 3 this start took the lock (a second copy), 4 failed.
pid_t laterStart(const QString& runtimeDir, const QString& sharedTemp, int timeoutMs,
                 const QString& notesList = "/notes/quorvane.ini") {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (runtimeDir.isEmpty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir).constData(), 1);
    SingleInstance later(QStringLiteral("Quorvane"));
    later.setSharedTempDir(sharedTemp);
    later.setSharedKey(notesList);
    switch (later.tryAcquire()) {
    case SingleInstance::Lock::Acquired: ::_exit(3);
    case SingleInstance::Lock::Failed: ::_exit(4);
    case SingleInstance::Lock::HeldByAnotherCopy: break;
    }
    switch (later.askRunningCopyToShow(timeoutMs)) {
    case SingleInstance::Answer::Shown: ::_exit(0);
    case SingleInstance::Answer::Ended: ::_exit(1);
    case SingleInstance::Answer::NoAnswer: ::_exit(2);
    }
    ::_exit(4);
}

// Runs the events until the child has ended; its exit status, or -1.
int waitWithEvents(pid_t pid, int ms) {
    int status = 0;
    QElapsedTimer t;
    t.start();
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (t.elapsed() > ms) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QTest::qWait(20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RunningCopy : public SharedTemp {
protected:
    void SetUp() override {
        SharedTemp::SetUp();
        const QByteArray was = qgetenv("XDG_RUNTIME_DIR");
        hadRuntime_ = !was.isNull();
        runtime_ = was;
        for (const char* d : {"/a", "/b"}) ::mkdir(QFile::encodeName(tmp.path() + d).constData(), 0700);
    }
    void TearDown() override {
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", runtime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    void setRuntime(const QString& dir) {
        if (dir.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    }
    bool hadRuntime_ = false;
    QByteArray runtime_;
};

// Whatever runtime folder each start was given (none after su or from cron, or another
// one), a later start finds the running copy and its strip opens: never a second copy.
TEST_F(RunningCopy, ALaterStartFindsItWhateverRuntimeFolderEachWasGiven) {
    const struct {
        const char* what;
        QString first, later;
    } cases[] = {
        {"running with one, started without", tmp.path() + "/a", QString()},
        {"running without, started with one", QString(), tmp.path() + "/a"},
        {"each with its own", tmp.path() + "/a", tmp.path() + "/b"},
        {"both with the same", tmp.path() + "/a", tmp.path() + "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setRuntime(c.first);
        SingleInstance running(QStringLiteral("Quorvane"));
        running.setSharedTempDir(tmp.path());
        running.setSharedKey("/notes/quorvane.ini");
        ASSERT_EQ(running.tryAcquire(), SingleInstance::Lock::Acquired) << running.error().toStdString();
        ASSERT_TRUE(running.listen()) << running.error().toStdString();
        int shown = 0;
        QObject::connect(&running, &SingleInstance::anotherStart, [&] { ++shown; });
        EXPECT_EQ(waitWithEvents(laterStart(c.later, tmp.path(), 5000), 10000), 0);
        EXPECT_EQ(shown, 1);
        // A copy on another notes list, with a runtime folder of its own, is a copy of its own.
        if (c.later != c.first && !c.later.isEmpty() && !c.first.isEmpty()) {
            EXPECT_EQ(waitWithEvents(laterStart(c.later, tmp.path(), 5000, "/other/quorvane.ini"), 10000), 3);
        }
        running.release();
    }
}

// The running copy is ending (its exit question has been up a long while): a later start
// waits for as long as that takes, past any deadline of its own, and then starts; if the
// user chose to stay, the strip opens instead.
TEST_F(RunningCopy, ALaterStartDuringALongExitWaitsAsLongAsTheExitTakes) {
    for (const bool stays : {false, true}) {
        SCOPED_TRACE(stays ? "the user stays" : "the copy ends");
        setRuntime(tmp.path() + "/a");
        SingleInstance running(QStringLiteral("Quorvane"));
        running.setSharedTempDir(tmp.path());
        running.setSharedKey("/notes/quorvane.ini");
        ASSERT_EQ(running.tryAcquire(), SingleInstance::Lock::Acquired);
        ASSERT_TRUE(running.listen());
        bool ending = true;
        running.setTakesRequests([&] { return !ending; });
        int shown = 0;
        QObject::connect(&running, &SingleInstance::anotherStart, [&] { ++shown; });
        QElapsedTimer t;
        t.start();
        const pid_t later = laterStart(tmp.path() + "/a", tmp.path(), /*timeoutMs=*/1000);
        QTest::qWait(3000);  // three times the later start's own patience
        int status = 0;
        EXPECT_EQ(::waitpid(later, &status, WNOHANG), 0) << "the later start gave up while the exit went on";
        if (stays)
            ending = false;
        else
            running.release();
        EXPECT_EQ(waitWithEvents(later, 5000), stays ? 0 : 1);
        EXPECT_GE(t.elapsed(), 3000);
        EXPECT_EQ(shown, stays ? 1 : 0);
        running.release();
    }
}

}  // namespace
