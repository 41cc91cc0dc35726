/*
 * Decides from lstat results whether a directory path or a file may be relied on, by owner, write
 * permission and type. The two tmp functions first have the platform place /tmp, then walk from
 * there down to the directory with check_trusted_dir. Files and path components share
 * check_owner_and_mode and differ only in the type they require. Results are errno values, which
 * trust_refusal_text turns into phrases for the trace.
 */
#include "common/trusted_path.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/errno_text.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr char kTmpDir[] = "/tmp";

bool owner_trusted(uid_t owner) { return owner == 0 || owner == geteuid(); }

// The part of the rule that files and directories share.
int check_owner_and_mode(const struct stat &st) {
    // The link test comes first because Linux reports mode 0777 for symbolic links, so the write
    // test below would answer EACCES and hide the real reason.
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (!owner_trusted(st.st_uid)) return EPERM;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return EACCES;
    return 0;
}

int check_component(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) return errno;
    if (const int err = check_owner_and_mode(st)) return err;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

int check_trusted_dir(const char *anchor, const char *dir) {
    if (anchor == nullptr || dir == nullptr) return EINVAL;
    const size_t anchor_len = strlen(anchor);
    const size_t dir_len = strlen(dir);
    // The slash test keeps "/tmpfoo" from counting as below "/tmp". The length test guarantees
    // that the copy below fits in prefix with its terminator.
    if (dir_len >= PATH_MAX || strncmp(dir, anchor, anchor_len) != 0 || dir[anchor_len] != '/')
        return EINVAL;
    char prefix[PATH_MAX];
    memcpy(prefix, dir, dir_len + 1);
    // Each component from the one below the anchor down, so that a link
    // or a foreign directory anywhere on the way is found.
    for (size_t end = anchor_len + 1; end <= dir_len; ++end) {
        // Only the end of a component is checked. For anchor "/tmp" and dir "/tmp/a/b", end starts
        // at 5 and checks happen at 6 ("/tmp/a") and 8 ("/tmp/a/b").
        if (dir[end] != '/' && dir[end] != '\0') continue;
        if (dir[end - 1] == '/') continue;  // empty component ("a//b", final "/")
        prefix[end] = '\0';
        const int err = check_component(prefix);
        // Puts back the slash cut off above; otherwise the next, longer prefix would still end
        // here.
        prefix[end] = dir[end];
        if (err != 0) return err;
    }
    return 0;
}

int check_trusted_file(const char *path) {
    if (path == nullptr) return EINVAL;
    struct stat st;
    if (lstat(path, &st) != 0) return errno;
    if (const int err = check_owner_and_mode(st)) return err;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

const char *trust_refusal_text(int err) {
    switch (err) {
        case ELOOP: return "it is a symbolic link";
        case EPERM: return "its owner is neither root nor this process's user";
        case EACCES: return "group or others may write it";
        case ENOTDIR: return "it is not a directory";
        case EINVAL: return "it is not a regular file";
        default: return orvex_errno_text(err);
    }
}

int trusted_tmp_dir(const char *fixed, char *buf, size_t len) {
    char anchor[PATH_MAX];
    int err = platform_fixed_path(kTmpDir, anchor, sizeof anchor);
    // Each step runs only if the one before succeeded, so err names the first failure.
    if (err == 0) err = platform_fixed_path(fixed, buf, len);
    if (err == 0) err = check_trusted_dir(anchor, buf);
    if (err == ENOENT) {
        SVC_DEBUG("Not using %s: %s", fixed, orvex_errno_text(err));
    } else if (err != 0) {
        // Someone else could have planted or changed it: say why it is passed over.
        SVC_WARN("Not using %s: %s (%d)", fixed, trust_refusal_text(err), err);
        if (buf != nullptr && len > 0) buf[0] = '\0';
    }
    return err;
}

int check_trusted_tmp_entry(const char *dir, const char *file) {
    char anchor[PATH_MAX];
    int err = platform_fixed_path(kTmpDir, anchor, sizeof anchor);
    if (err == 0) err = check_trusted_dir(anchor, dir);
    // The directory goes first: if others could write to it, they could replace the file after its
    // own check.
    if (err == 0 && file != nullptr) err = check_trusted_file(file);
    return err;
}

}  // namespace orvex
