// World of the services-file fuzz targets (white box): a process that has
// run start-up once, whose published services image is replaced by one
// built from each input. A real process loads its file once for its whole
// life; the targets swap the image themselves (single-threaded) and
// release the previous one.
#pragma once

#include <string.h>

#include <string>

#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/image.h"
#include "directory/image_builder.h"
#include "directory/sid_layout.h"
#include "fuzz_support.h"
#include "orvex_platform.h"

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

// The text a load keeps of `data`: at most what identifiers can serve, up
// to its first NUL, in a buffer the image then owns. An empty file stops
// start-up, so it is not offered.
inline bool loaded_text(const uint8_t *data, size_t size, orvex::LoadedText *out) {
    if (size == 0) return false;
    const size_t kept = size < orvex::kServedFileBytes ? size : orvex::kServedFileBytes;
    char *copy = static_cast<char *>(__tavlok_malloc(kept, "fuzz_text", "fuzz"));
    FUZZ_CHECK(copy != nullptr);
    memcpy(copy, data, kept);
    *out = orvex::LoadedText{copy, strnlen(copy, kept), size};
    return true;
}

// Makes `data` the services file of the current backends.
inline const orvex::ServiceImage *load_services(const uint8_t *data, size_t size) {
    (void)services_world();
    orvex::LoadedText text;
    if (!loaded_text(data, size, &text)) return nullptr;
    const orvex::ServiceImage *image = orvex::build_service_image(text);
    FUZZ_CHECK(image != nullptr);
    orvex::release_service_image(orvex::swap_service_image_for_tests(image));
    return image;
}

// The same for the legacy backend.
inline const orvex::LegacyImage *load_legacy_services(const uint8_t *data, size_t size) {
    (void)services_world();
    orvex::LoadedText text;
    if (!loaded_text(data, size, &text)) return nullptr;
    const orvex::LegacyImage *image = orvex::build_legacy_image(text);
    FUZZ_CHECK(image != nullptr);
    orvex::release_legacy_image(orvex::swap_legacy_image_for_tests(image));
    return image;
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

// Counts every trace of level `max_level` or below into trace_tally()
// (FNV-1a over level and text).
inline int &tallied_level() {
    static int level = TRACE_LEVEL_DEBUG;
    return level;
}
inline void count_traces() {
    constexpr uint64_t kFnvBasis = 1469598103934665603ULL;
    constexpr uint64_t kFnvPrime = 1099511628211ULL;
    trace_sim_set_capture(
        [](const char *, int level, const char *message, void *) {
            if (level > tallied_level()) return;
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

// Calls check(text, pos, pick, reverse) at each line start checked of the
// text `text`.
template <typename Check>
void check_each_line(const orvex::SvcText &text, const uint8_t *data, size_t size, Check check) {
    Picker pick(data, size);
    size_t lines = 0;
    for (size_t pos = 0; pos < text.size && lines < kMaxLinesPerInput; ++lines) {
        check(text, pos, pick, lines < kReverseLookupsPerInput);
        pos = orvex::svc_find_char(text, pos, '\n') + 1;
    }
}

}  // namespace orvex_fuzz
