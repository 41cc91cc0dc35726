// Copies a directory store into the store of the selected backend: how a
// simulated chassis's stores reach a Redis server (orvexctl store load,
// the test fixtures).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvex_platform.h"
#include "platform_internal.h"
#include "propdir_backend.h"

namespace orvex {
namespace {

// Walks a directory tree depth first and replays it through the backend's function table, so the
// same code fills a directory store or a Redis one. The load entry point opens the target and
// hands it down in a Loader; each directory becomes an object, and each regular file with a valid
// property name is read whole and set on it. The first error ends the walk and is returned,
// leaving what was already copied in place.
constexpr size_t kLoadValueMax = 1u << 20;
constexpr size_t kLoadChunk = 4096;

struct Loader {
    const PropdirBackend *backend;
    PropdirStore *store;
};

int read_bounded(const char *path, std::string *out) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) return -fd;
    out->clear();
    char chunk[kLoadChunk];
    int rc = 0;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) rc = errno;
        if (n <= 0) break;
        out->append(chunk, static_cast<size_t>(n));
        // Checked after the append, so exactly 1048576 bytes still pass and one more gives EFBIG;
        // the string outgrows the bound by at most one chunk.
        if (out->size() > kLoadValueMax) {
            rc = EFBIG;
            break;
        }
    }
    close(fd);
    return rc;
}

// The names in `dir`, sorted: 0, or the error that kept them from being
// read (a store loaded in part must not pass for loaded). A directory gone
// meanwhile has no names.
int sorted_entries(const std::string &dir, std::vector<std::string> *names) {
    DIR *d = opendir(dir.c_str());
    if (!d) return errno == ENOENT ? 0 : errno;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared first and saved before closedir can change it.
    errno = 0;
    while (const dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (strncmp(e->d_name, kFilesTempPrefix, strlen(kFilesTempPrefix)) == 0) continue;
        names->emplace_back(e->d_name);
    }
    const int err = errno;
    closedir(d);
    std::sort(names->begin(), names->end());
    return err;
}

// "." with "fp" gives "fp", and "fp" with "0" gives "fp/0": the store's own name never becomes a
// prefix.
std::string child_object(const std::string &object, const std::string &name) {
    return object == kStoreObject ? name : object + "/" + name;
}

int load_object(const Loader &loader, const std::string &dir, const std::string &object) {
    // Made before the entries are read, so a directory without properties still becomes an object.
    int rc = loader.backend->create_object(loader.store, object.c_str());
    std::vector<std::string> names;
    if (!rc) rc = sorted_entries(dir, &names);
    for (const std::string &name : names) {
        if (rc) break;
        const std::string path = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link is neither file nor directory here and
        // is skipped; a link to a parent cannot make the recursion endless.
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) rc = errno;  // else gone meanwhile
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            rc = load_object(loader, path, child_object(object, name));
        } else if (S_ISREG(st.st_mode) && propdir_valid_property(name.c_str())) {
            std::string value;
            rc = read_bounded(path.c_str(), &value);
            if (!rc)
                rc = loader.backend->set(loader.store, object.c_str(), name.c_str(), value.data(),
                                         value.size(), SetMode::kCreateObject);
        }
    }
    return rc;
}

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" int propdir_sim_global_store_dir(char *buf, size_t len) {
    if (!buf || len == 0) return EINVAL;
    return propdir_global_store_dir(buf, len);
}

extern "C" int propdir_sim_load(const char *dir, const char *store) {
    if (!dir) return EINVAL;
    struct stat st;
    if (stat(dir, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    const char *url = nullptr;
    Loader loader{propdir_selected_backend(&url), nullptr};
    // A null `store` selects the global store. Properties already in the target that `dir` lacks
    // are kept, since loading only sets.
    int rc = loader.backend->open(url, store, true, &loader.store);
    if (rc) return rc;
    rc = load_object(loader, dir, kStoreObject);
    loader.backend->close(loader.store);
    return rc;
}
