// Loading of the services file: a read-only shared mapping that lives
// until the process ends, the per-FRU-type index of the current backends
// and the indexes of the lookups.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directory/image.h"
#include "common/trace.h"
#include "common/errno_text.h"
#include "directory/backend_tables.h"
#include "directory/sid_layout.h"
#include "directory/backends.h"

namespace orvex {
namespace {

// Written only by a backend's init (start-up runs it once, before any
// lookup); read lock-free afterwards.
SvcText g_text;
size_t g_file_size;
bool g_mapped;

constexpr orvex_fru_t kIndexedFrus[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC,
                                        ORVEX_FRU_BP};

[[noreturn]] void die_open(const ServicesPath &path, int err) {
    SVC_FATAL("Error opening services configuration file %s%s: %s", path.head, path.tail,
              orvex_errno_text(err));
}

void report_unserved_tail(const ServicesPath &path) {
    if (g_text.size < g_file_size)
        SVC_WARN("Services file %s%s holds a NUL byte at offset %zu: its text ends there",
                 path.head, path.tail, g_text.size);
    if (g_file_size > kSidMaxOffset)
        SVC_ERROR("Services file %s%s is %zu bytes: entries that start beyond offset %u cannot "
                  "be served",
                  path.head, path.tail, g_file_size, kSidMaxOffset);
}

}  // namespace

void services_image_map(const ServicesPath &path) {
    SVC_INFO("Using services file %s%s", path.head, path.tail);
    if (!path.fits) die_open(path, ENAMETOOLONG);

    const int fd = open(path.text, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die_open(path, errno);

    struct stat st;
    if (fstat(fd, &st) != 0)
        SVC_FATAL("Error fstating file %s: %s", path.text, orvex_errno_text(errno));

    const size_t size = static_cast<size_t>(st.st_size);
    void *base = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
        SVC_FATAL("Error doing mmap() for services conf file %s: %s", path.text,
                  orvex_errno_text(errno));
    if (mprotect(base, size, PROT_READ) != 0)
        SVC_FATAL("Error doing mprotect() on mmap'd services conf file: %s",
                  orvex_errno_text(errno));
    close(fd);  // the mapping stays valid without the descriptor

    // Searches and parses stop where the text ends, as if a NUL followed
    // it: at the file's end or at a NUL inside it.
    const char *data = static_cast<const char *>(base);
    const void *nul = memchr(data, '\0', size);
    g_text = SvcText{data, nul ? static_cast<size_t>(static_cast<const char *>(nul) - data) : size};
    g_file_size = size;
    g_mapped = true;
    report_unserved_tail(path);
    services_index_build(g_text);
    entry_cache_build(g_text);
    port_index_build(g_text);
}

const SvcText *services_image() { return g_mapped ? &g_text : nullptr; }

size_t services_image_file_size() { return g_file_size; }

uint16_t services_image_end() {
    return static_cast<uint16_t>(g_file_size > kSidMaxOffset ? kSidMaxOffset : g_file_size);
}

int current_services_init() {
    ServicesPath path;
    services_path_form(kServicesDefaultPath, &path);
    services_image_map(path);
    const uint16_t end = services_image_end();
    for (orvex_fru_t fru : kIndexedFrus) orvex_svc_fru_index[fru] = {0, end};
    return 0;
}

}  // namespace orvex
