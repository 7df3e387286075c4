// The one-copy lock where other users share the machine: only a lock that another copy
// of this user holds means "already running"; anything else is a failure with a reason,
// and the private folder in the shared temporary folder is never someone else's.
#include "app/SingleInstance.h"
#include "support/AsRoot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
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

}  // namespace
