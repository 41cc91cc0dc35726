// World of the services-file fuzz targets (white box): a process that has
// run start-up once, whose mapped services file is replaced by each input.
// A real process maps its file once for its whole life; the targets unmap
// the previous image themselves before the backend's init maps the next,
// so that millions of inputs do not exhaust the address space.
#pragma once

#include <string.h>
#include <sys/mman.h>

#include <string>

#include "fuzz_support.h"
#include "orvex_platform.h"
#include "directory/service_entry.h"
#include "directory/image.h"
#include "directory/sid_layout.h"
#include "directory/backends.h"
#include "directory/backend_tables.h"

namespace orvex_fuzz {

// Geometry the placement arithmetic reads: 2 RP, 2 FP, 6 CC of 4 bays,
// 4 FC; 16 slots reserved per chassis.
constexpr const char *kFuzzPexa =
    "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_RP 2\n"
    "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FP 2\n"
    "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC 6\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_SLOT_CC 5\n"
    "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC_LOGICAL 6\n"
    "PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FC 4\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_RP_PF 2\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FP_PF 2\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF 8\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FC_PF 4\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT 1\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_RP 2\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_FP 1\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_CC 4\n"
    "PEXAKEY_CHASSIS_ATTRS_MAX_BAYS_PER_FC 1\n";

constexpr const char *kFuzzFirstServices = "hub__ripc ripc 7000 : OPROC_NRD fixed rp : : :\n";

struct ServicesWorld {
    std::string path;
    orvex_svcs_handle_t *handle = nullptr;
};

// Runs start-up over a first, valid file; returns the world.
inline ServicesWorld &services_world() {
    static ServicesWorld world = [] {
        ServicesWorld w;
        isolate_platform();
        scratch().write("pexa.conf", reinterpret_cast<const uint8_t *>(kFuzzPexa),
                        strlen(kFuzzPexa));
        w.path =
            scratch().write("services.conf", reinterpret_cast<const uint8_t *>(kFuzzFirstServices),
                            strlen(kFuzzFirstServices));
        setenv("ORVEX_SRVCONF_PATH", w.path.c_str(), 1);
        FUZZ_CHECK(orvex_services_init(&w.handle, nullptr, 0) == 0);
        return w;
    }();
    return world;
}

// Makes `data` the mapped services file, loaded by `init` (a backend's
// slot 0) as start-up would: index cleared first. An empty file cannot be
// mapped (start-up stops the process on it), so it is not offered.
inline bool load_services(const uint8_t *data, size_t size, int (*init)()) {
    if (size == 0) return false;
    ServicesWorld &w = services_world();
    if (const orvex::SvcText *old = orvex::services_image())
        munmap(const_cast<char *>(old->data), orvex::services_image_file_size());
    scratch().write("services.conf", data, size);
    memset(orvex_svc_fru_index, 0, sizeof orvex_svc_fru_index);
    FUZZ_CHECK(init() == 0);
    (void)w;
    return true;
}

// Whether ORVEX_FUZZ_VERBOSE=1 keeps every trace (isolate_platform): a
// target then leaves the trace level alone.
inline bool verbose_traces() {
    static const bool verbose = [] {
        const char *v = getenv("ORVEX_FUZZ_VERBOSE");
        return v && strcmp(v, "1") == 0;
    }();
    return verbose;
}

// Traces emitted since the last reset, as a count and a hash of their
// levels and texts: two paths that must trace alike are compared by it.
struct TraceTally {
    size_t count = 0;
    uint64_t hash = 0;
    bool operator==(const TraceTally &o) const { return count == o.count && hash == o.hash; }
};

inline TraceTally &trace_tally() {
    static TraceTally tally;
    return tally;
}

// Counts every trace into trace_tally() (FNV-1a over level and text).
inline void count_traces() {
    constexpr uint64_t kFnvBasis = 1469598103934665603ULL;
    constexpr uint64_t kFnvPrime = 1099511628211ULL;
    trace_sim_set_capture(
        [](const char *, int level, const char *message, void *) {
            TraceTally &t = trace_tally();
            uint64_t h = t.hash ? t.hash : kFnvBasis;
            h = (h ^ static_cast<uint64_t>(level)) * kFnvPrime;
            for (const char *c = message; *c; ++c)
                h = (h ^ static_cast<unsigned char>(*c)) * kFnvPrime;
            ++t.count;
            t.hash = h;
        },
        nullptr);
}

// Drops the lookup-by-name index and the entry cache of the mapped text,
// as start-up does without memory for them: lookups then walk the lines
// and parse every entry they read.
inline void use_plain_lookups(const orvex::SvcText &text) {
    tavlok_sim_fail_after(0);
    orvex::services_index_build(text);
    orvex::entry_cache_build(text);
    tavlok_sim_fail_after(-1);
}

// Checks common to every port record the library hands out.
inline void check_port_record(const orvex_svc_port_t &rec) {
    FUZZ_CHECK(memchr(rec.portname, '\0', sizeof rec.portname) != nullptr);
    FUZZ_CHECK(memchr(rec.grp, '\0', sizeof rec.grp) != nullptr);
}

// Offset of the entry an identifier names, checked to be a line start of
// the text; false for the built-in services, which name no entry.
inline bool identifier_offset(const orvex::SvcText &text, orvex_sid_t sid, uint32_t *offset) {
    if (orvex::sid_is_reserved(sid)) {
        FUZZ_CHECK(sid == ORVEX_SID_RESERVED_NRD || sid == ORVEX_SID_RESERVED_ZEP_QUERY);
        return false;
    }
    *offset = orvex::kSidOffset.get(sid);
    FUZZ_CHECK(*offset < text.size && (*offset == 0 || text.data[*offset - 1] == '\n'));
    return true;
}

// Line starts a target checks per input: the first 64 lines; the
// name-by-port walk reads the whole file, so only the first few lines get
// one (an input's cost stays linear in its size).
constexpr size_t kMaxLinesPerInput = 64;
constexpr size_t kReverseLookupsPerInput = 6;

// Loads `data` with `init` and calls check(text, pos, pick, reverse) at
// each line start checked.
template <typename Check>
void check_each_line(const uint8_t *data, size_t size, int (*init)(), Check check);

// Small deterministic numbers drawn from the input.
class Picker {
public:
    Picker(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    unsigned next(unsigned bound) {
        if (size_ == 0 || bound == 0) return 0;
        const unsigned v = data_[at_++ % size_];
        return v % bound;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

template <typename Check>
void check_each_line(const uint8_t *data, size_t size, int (*init)(), Check check) {
    if (!load_services(data, size, init)) return;
    const orvex::SvcText &text = *orvex::services_image();
    Picker pick(data, size);
    size_t lines = 0;
    for (size_t pos = 0; pos < text.size && lines < kMaxLinesPerInput; ++lines) {
        check(text, pos, pick, lines < kReverseLookupsPerInput);
        pos = orvex::svc_find_char(text, pos, '\n') + 1;
    }
}

}  // namespace orvex_fuzz
