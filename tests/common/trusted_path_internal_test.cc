// Trust in paths below a directory anyone may write to: only directories
// and files that root or this process's own user own, and that nobody else
// may change, are used; a symbolic link anywhere on the way is refused.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/trusted_path.h"
#include "test_support.h"

namespace {

using orvex_test::EnvChanges;
using orvex_test::TempDir;

// The anchor stands for /tmp; below it a chain a/b/c of mode 0755 and a
// file c/f of mode 0644.
class TrustedPath : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = anchor_.mkdir("a/b/c");
        file_ = anchor_.write("a/b/c/f", "rp");
        for (const char *rel : {"a", "a/b", "a/b/c"}) chmod(at(rel).c_str(), 0755);
        chmod(file_.c_str(), 0644);
    }
    std::string at(const std::string &rel) const { return anchor_.path() + "/" + rel; }
    int check_dir(const std::string &dir) const {
        return orvex::check_trusted_dir(anchor_.path().c_str(), dir.c_str());
    }

    TempDir anchor_;
    std::string dir_;
    std::string file_;
};

TEST_F(TrustedPath, OwnDirectoriesAndFilesWithoutWriteForOthersAreTrusted) {
    EXPECT_EQ(check_dir(dir_), 0);
    EXPECT_EQ(check_dir(dir_ + "/"), 0);
    EXPECT_EQ(orvex::check_trusted_file(file_.c_str()), 0);
    // The anchor itself is not checked: /tmp is writable by all.
    chmod(anchor_.path().c_str(), 01777);
    EXPECT_EQ(check_dir(dir_), 0);
}

TEST_F(TrustedPath, WriteForGroupOrOthersAnywhereOnThePathIsRefused) {
    const struct {
        const char *rel;
        mode_t mode;
    } cases[] = {{"a", 0777}, {"a/b", 0775}, {"a/b/c", 0757}, {"a/b/c", 01777}};
    for (const auto &c : cases) {
        chmod(at(c.rel).c_str(), c.mode);
        EXPECT_EQ(check_dir(dir_), EACCES) << c.rel << " " << std::oct << c.mode;
        chmod(at(c.rel).c_str(), 0755);
    }
    for (mode_t mode : {0666, 0646, 0664}) {
        chmod(file_.c_str(), mode);
        EXPECT_EQ(orvex::check_trusted_file(file_.c_str()), EACCES) << std::oct << mode;
    }
}

TEST_F(TrustedPath, SymbolicLinksAndWrongKindsAreRefused) {
    TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), at("link").c_str()), 0);
    EXPECT_EQ(check_dir(at("link")), ELOOP);
    ASSERT_EQ(symlink(dir_.c_str(), at("a/b/c2").c_str()), 0);
    EXPECT_EQ(check_dir(at("a/b/c2")), ELOOP);
    ASSERT_EQ(symlink(file_.c_str(), at("a/b/c/g").c_str()), 0);
    EXPECT_EQ(orvex::check_trusted_file(at("a/b/c/g").c_str()), ELOOP);
    EXPECT_EQ(check_dir(file_), ENOTDIR);
    EXPECT_EQ(orvex::check_trusted_file(dir_.c_str()), EINVAL);
    EXPECT_EQ(check_dir(at("a/none")), ENOENT);
    // Only paths below the anchor are judged.
    EXPECT_EQ(orvex::check_trusted_dir(anchor_.path().c_str(), "/etc"), EINVAL);
    EXPECT_EQ(orvex::check_trusted_dir(anchor_.path().c_str(), (anchor_.path() + "x").c_str()),
              EINVAL);
    EXPECT_EQ(orvex::check_trusted_dir(nullptr, dir_.c_str()), EINVAL);
}

TEST_F(TrustedPath, ForeignOwnerIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    constexpr uid_t kOtherUser = 4242;
    ASSERT_EQ(chown(at("a/b").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(check_dir(dir_), EPERM);
    ASSERT_EQ(chown(at("a/b").c_str(), 0, 0), 0);
    ASSERT_EQ(chown(file_.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(check_dir(dir_), 0);
    EXPECT_EQ(orvex::check_trusted_file(file_.c_str()), EPERM);
}

// The fixed paths below /tmp are judged below the sysroot's /tmp when a
// sysroot is set.
TEST_F(TrustedPath, FixedTmpPathsAreJudgedBelowTheSysrootTmp) {
    EnvChanges env;
    env.set("ORVEX_SYSROOT", anchor_.path().c_str());
    anchor_.mkdir("tmp/cc/propdir");
    chmod(at("tmp").c_str(), 01777);
    char path[512];
    EXPECT_EQ(orvex::trusted_tmp_dir("/tmp/cc/propdir", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), at("tmp/cc/propdir"));
    chmod(at("tmp/cc").c_str(), 0777);
    EXPECT_EQ(orvex::trusted_tmp_dir("/tmp/cc/propdir", path, sizeof path), EACCES);
    EXPECT_STREQ(path, "");
}

}  // namespace
