#pragma once
// Checks of permission refusals that hold for root too. The test command
// runs as root, whom file permissions do not stop, so a check that a
// read-only folder refuses a write would pass only by being skipped. Here
// root runs the check in a child process that has become nobody (65534):
// the folder the check works in is handed to nobody first and back to root
// after, and the child's failed expectations fail the test. A user other
// than root runs the check as it is.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace aurelune::test {

inline void handFolderTo(const std::string& folder, uid_t user, gid_t group) {
    std::error_code ignored;
    (void)!::lchown(folder.c_str(), user, group);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        (void)!::lchown(it->path().c_str(), user, group);
}

inline void asUnprivileged(const std::string& folder, const std::function<void()>& check) {
    if (::geteuid() != 0) {
        check();
        return;
    }
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    handFolderTo(folder, kNobody, kNoGroup);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork";
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        check();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    handFolderTo(folder, 0, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the check as nobody ended by a signal";
    EXPECT_NE(WEXITSTATUS(status), 3) << "could not become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check as nobody failed (its messages are above)";
}

}  // namespace aurelune::test
