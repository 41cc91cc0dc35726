// Service identifiers: the layout, the reserved names, the order of the
// refusals, the entry keys and the first-match rule, and what the handle
// keeps of the last request.
#include <errno.h>
#include <strings.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/handle.h"
#include "services_world.h"

namespace {

using orvex_test::Capture;
using orvex_test::loc_of;
using orvex_test::offset_of;
using orvex_test::ServicesWorld;

constexpr int kDebug = TRACE_LEVEL_DEBUG;
constexpr int kError = TRACE_LEVEL_ERROR;
// Failure needs a value of its own because 0 is a real identifier: RP 0/0 over LIPC with its entry
// at offset 0 encodes to 0, as the tests below rely on.
constexpr orvex_sid_t kInvalid = ORVEX_SID_INVALID;

// The entry of hub on FP at offset 0x123, after a comment that fills the
// bytes before it.
std::string hub_at_0x123() {
    // The '#', 0x121 dashes and the newline make 1 + 289 + 1 = 291 = 0x123 bytes, so the entry
    // starts exactly there. Another filler length would shift the offset in the identifiers that
    // LayoutOfAnEntryIdentifier expects.
    return "#" + std::string(0x123 - 2, '-') + "\n" + "hub-fp__ripc ripc 7000 : : : :\n";
}

TEST(GetSid, LayoutOfAnEntryIdentifier) {
    ServicesWorld world;
    world.use_text(hub_at_0x123());
    orvex_svcs_handle_t *h = world.handle();
    ASSERT_NE(h, nullptr);
    const orvex_loc_t fp = loc_of(ORVEX_FRU_FP, 2, 1);
    struct Case {
        int peer;
        orvex_sid_t expected;
        int err;
    };
    const Case cases[] = {
        {-1, 0x0000012310812000ULL, 0}, {5, 0x0045012310812000ULL, 0},
        {63, 0x007F012310812000ULL, 0}, {64, kInvalid, EINVAL},
        {-2, kInvalid, EINVAL},
    };
    for (const Case &c : cases) {
        int err = -1;
        const orvex_sid_t sid =
            orvex_get_sid_ext(&fp, "hub", ORVEX_IPCT_RIPC, static_cast<int8_t>(c.peer), h, &err);
        EXPECT_EQ(sid, c.expected) << "peer " << c.peer;
        EXPECT_EQ(err, c.err) << "peer " << c.peer;
        EXPECT_EQ(h->last_sid, c.expected) << "peer " << c.peer;
    }
    // Slot and bay beyond their 6 bits are refused: cut, slot 64 bay 65
    // would name slot 0 bay 1 and answer its port.
    for (const orvex_loc_t &wide : {loc_of(ORVEX_FRU_FP, 64, 1), loc_of(ORVEX_FRU_FP, 2, 65)}) {
        int err = 0;
        EXPECT_EQ(orvex_get_sid(&wide, "hub", ORVEX_IPCT_RIPC, h, &err), kInvalid);
        EXPECT_EQ(err, EINVAL);
    }
    const orvex_loc_t edge = loc_of(ORVEX_FRU_FP, 63, 63);
    EXPECT_EQ(orvex_get_sid(&edge, "hub", ORVEX_IPCT_RIPC, h, nullptr), 0x000001231FFF2000ULL);
}

TEST(GetSid, ReservedNamesNeedNoEntryNorLocation) {
    ServicesWorld world;
    world.use_text("hub__lipc lipc hubsock : : : :\n");
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    // An ordinary request first puts a known identifier in the handle, so that the check of
    // last_sid further down has something to compare with.
    ASSERT_EQ(orvex_get_sid(&rp, "hub", ORVEX_IPCT_LIPC, h, nullptr), 0ULL);
    const orvex_sid_t before = h->last_sid;

    Capture capture;
    // This location would be refused for an ordinary name. Getting the reserved identifier all the
    // same shows that the name is tested before the location.
    const orvex_loc_t nowhere = loc_of(ORVEX_FRU_NONE, 99, 99);
    int err = -1;
    EXPECT_EQ(orvex_get_sid(&nowhere, "resv-zep-query", ORVEX_IPCT_NATIVE, h, &err),
              ORVEX_SID_RESERVED_ZEP_QUERY);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(orvex_get_sid(ORVEX_LOC_LOCAL, "resv-nrd", ORVEX_IPCT_RIPC, h, &err),
              ORVEX_SID_RESERVED_NRD);
    // Reserved identifiers are returned without being recorded: last_sid still belongs to the
    // request for hub.
    EXPECT_EQ(h->last_sid, before);
    EXPECT_EQ(capture.count_trace(kDebug, "[srvc-e] resv-nrd is a reserved service name"), 1);
    EXPECT_EQ(capture.count_trace(kDebug, "[srvc-s] resv_idx = -1"), 0);
}

TEST(GetSid, RefusalsComeInTheirOrder) {
    ServicesWorld world;
    world.use_text("hub__lipc lipc hubsock : : : :\n");
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    ASSERT_EQ(orvex_get_sid(&rp, "hub", ORVEX_IPCT_LIPC, h, nullptr), 0ULL);

    struct Case {
        const char *name;
        bool handle;
        orvex_ipct_t ipct;
        const char *trace;
    };
    // Each row breaks several rules at once, and the trace tells which check ran first. With no
    // name, no handle and transport 99 the name is reported; with a name given, the handle; with
    // both given, the transport.
    const Case cases[] = {
        {nullptr, false, 99, "No service name provided"},
        {"", false, 99, "No service name provided"},
        {"hub", false, 99, "No service handle provided"},
        {"hub", true, ORVEX_IPCT_NOT_FOUND, "Invalid transport: 8"},
    };
    for (const Case &c : cases) {
        // A new Capture for each row keeps the expected count at 1, as two rows share the same
        // trace text.
        Capture capture;
        int err = 0;
        EXPECT_EQ(orvex_get_sid(&rp, c.name, c.ipct, c.handle ? h : nullptr, &err), kInvalid);
        EXPECT_EQ(err, EINVAL) << c.trace;
        EXPECT_EQ(capture.count_trace(kError, c.trace), 1) << c.trace;
        // Refused before the backend: the handle keeps its last identifier.
        EXPECT_EQ(h->last_sid, 0ULL) << c.trace;
    }
    // A FRU type that is none is refused without a trace, before the backend.
    Capture capture;
    // Name, handle and transport are all valid here, which leaves the FRU type as the only reason
    // to refuse.
    const orvex_loc_t none = loc_of(ORVEX_FRU_NONE, 0, 0);
    int err = 0;
    EXPECT_EQ(orvex_get_sid(&none, "hub", ORVEX_IPCT_LIPC, h, &err), kInvalid);
    EXPECT_EQ(err, EINVAL);
    EXPECT_EQ(h->last_sid, 0ULL);
    EXPECT_EQ(capture.count_trace_containing(kError, ""), 0);
}

// The get_sid slots are reachable through the exported tables, where
// nothing has resolved the local sentinel: they refuse it as they refuse
// a missing record.
TEST(GetSid, BackendSlotsRefuseTheLocalSentinel) {
    ServicesWorld world;
    world.use_text("hub__ripc ripc 7000 : : : :\n");
    orvex_svcs_handle_t *h = world.handle();
    ASSERT_NE(h, nullptr);
    // Both tables are called directly, without orvex_get_sid in front, so each backend has to make
    // this check itself.
    for (const orvex_services_vft_t *table : {orvex_services_vft, &legacy_services_vft}) {
        // The casts give both list elements the same pointer type; without them the braced list
        // has no single type to deduce.
        for (const orvex_loc_t *loc : {static_cast<const orvex_loc_t *>(nullptr),
                                       static_cast<const orvex_loc_t *>(ORVEX_LOC_LOCAL)}) {
            // Zero replaces what the previous round left, so finding kInvalid afterwards proves
            // that this very call wrote it.
            h->last_sid = 0;
            int err = 0;
            EXPECT_EQ(table->get_sid(loc, "hub", ORVEX_IPCT_RIPC, -1, h, &err), kInvalid);
            EXPECT_EQ(err, EINVAL);
            EXPECT_EQ(h->last_sid, kInvalid);
        }
    }
}

// orvex_get_sid_ext answers what the backend's get_sid returns, not
// whatever the handle happens to hold.
TEST(GetSid, AnswersWhatTheBackendReturns) {
    ServicesWorld world;
    world.use_text("hub__ripc ripc 7000 : : : :\n");
    orvex_svcs_handle_t *h = world.handle();
    ASSERT_NE(h, nullptr);
    constexpr orvex_sid_t kReturned = 0x0000000010000000ULL;
    // Work on a copy, so that the other slots keep their real functions and the exported table
    // itself is not changed.
    orvex_services_vft_t table = *orvex_services_vft;
    // The lambda captures nothing, which lets it convert to the plain function pointer of the
    // slot; kReturned is usable inside because it is constexpr. It leaves kInvalid in the handle
    // but returns another value, so the two possible sources of the answer differ.
    table.get_sid = [](const orvex_loc_t *, const char *, orvex_ipct_t, int8_t,
                       orvex_svcs_handle_t *handle, int *err) -> orvex_sid_t {
        handle->last_sid = ORVEX_SID_INVALID;
        if (err) *err = 0;
        return kReturned;
    };
    const orvex_services_vft_t *saved = orvex_services_vft;
    orvex_services_vft = &table;
    const orvex_loc_t fp = loc_of(ORVEX_FRU_FP, 0, 0);
    const orvex_sid_t sid = orvex_get_sid(&fp, "hub", ORVEX_IPCT_RIPC, h, nullptr);
    // Restore the pointer before checking anything: table is a local, and later tests would
    // otherwise call through a dangling pointer.
    orvex_services_vft = saved;
    EXPECT_EQ(sid, kReturned);
}

TEST(GetSid, EntryKeysAndFirstMatch) {
    // The lines before each expected answer are near misses: a comment, a key inside a longer
    // word, a key with a trailing letter, and the right key limited to the wrong FRU type. The
    // lines after it are duplicates that must lose to the first match.
    const std::string text =
        "#hub__lipc lipc commented : : : :\n"
        "xhub__lipc lipc suffix : : : :\n"
        "hub__lipcx lipc longer : : : :\n"
        "hub-fp__ripc ripc 7000 : OPROC_NRD fixed rp : wrong fru : :\n"
        "hub__lipc lipc hubsock : OPROC_NRD fixed rp : : :\n"
        "hub-bp__lipc lipc bpsock : : : :\n"
        "hub-fp__ripc ripc 7010 : OPROC_NRD fixed fp : : :\n"
        "hub-fp__ripc ripc 7020 : OPROC_NRD fixed fp : later : :\n"
        "hub__lipc lipc second : : : :\n";
    ServicesWorld world;
    world.use_text(text);
    orvex_svcs_handle_t *h = world.handle();
    struct Case {
        orvex_loc_t loc;
        orvex_ipct_t ipct;
        const char *line;  // beginning of the answering line
    };
    // An RP request looks for the bare name, other types for the name with their suffix. On FP the
    // 7000 line has the right key but is limited to rp, so the 7010 line answers, ahead of 7020.
    const Case cases[] = {
        {loc_of(ORVEX_FRU_RP, 0, 0), ORVEX_IPCT_LIPC, "hub__lipc lipc hubsock"},
        {loc_of(ORVEX_FRU_BP, 0, 0), ORVEX_IPCT_LIPC, "hub-bp__lipc"},
        {loc_of(ORVEX_FRU_FP, 1, 0), ORVEX_IPCT_RIPC, "hub-fp__ripc ripc 7010"},
    };
    for (const Case &c : cases) {
        const orvex_sid_t sid = orvex_get_sid(&c.loc, "hub", c.ipct, h, nullptr);
        ASSERT_NE(sid, kInvalid) << c.line;
        // These requests name no peer, so the upper half of the identifier is the line's offset
        // and nothing else.
        EXPECT_EQ(sid >> 32, offset_of(text, c.line)) << c.line;
    }

    // Occurrences that begin a line but do not answer are traced, in file
    // order, up to the match; the comment and the suffix are no occurrences.
    Capture capture;
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    ASSERT_NE(orvex_get_sid(&rp, "hub", ORVEX_IPCT_LIPC, h, nullptr), kInvalid);
    std::vector<std::string> occurrences;
    for (const auto &t : capture.traces())
        if (t.message.find(": conversions:") != std::string::npos) occurrences.push_back(t.message);
    // Only hub__lipcx is listed: it begins with the key, and it stands before the match. The line
    // with "second" has the exact key but comes after the match, where the search has already
    // stopped.
    EXPECT_EQ(occurrences, std::vector<std::string>{
                               "orvex_get_sid_ext: conversions: 4, line: hub__lipcx lipc longer "
                               ": : : :"});
    EXPECT_EQ(capture.count_trace(kDebug, "Look for service hub__lipc"), 1);
    EXPECT_EQ(capture.count_trace_containing(kDebug, "Service entry for 'hub__lipc' is a match @("),
              1);

    // An entry limited to another FRU type never answers.
    const orvex_loc_t cc = loc_of(ORVEX_FRU_CC, 0, 0);
    int err = 0;
    EXPECT_EQ(orvex_get_sid(&cc, "hub", ORVEX_IPCT_RIPC, h, &err), kInvalid);
    EXPECT_EQ(err, EINVAL);
    // A search that finds nothing replaces the identifier left by the successful request above.
    EXPECT_EQ(h->last_sid, kInvalid);
}

TEST(GetSid, NameAndKeyLengths) {
    ServicesWorld world;
    const std::string name34(34, 'a');
    // This entry shares the first 35 characters of the wanted key, so a key silently cut to that
    // length would still find text to match.
    world.use_text(name34 + "_x lipc ok : : : :\n");
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    Capture capture;
    int err = 0;
    // 36 characters: refused without a trace.
    EXPECT_EQ(orvex_get_sid(&rp, std::string(36, 'a').c_str(), ORVEX_IPCT_LIPC, h, &err), kInvalid);
    EXPECT_EQ(err, EINVAL);
    EXPECT_EQ(capture.count_trace_containing(kError, ""), 0);
    // A name that fits whose key does not.
    EXPECT_EQ(orvex_get_sid(&rp, name34.c_str(), ORVEX_IPCT_LIPC, h, &err), kInvalid);
    // The reported 40 is the full length of the key: 34 for the name, 2 for the underscores and 4
    // for "lipc".
    EXPECT_EQ(capture.count_trace(kError,
                                  "unable to copy transport type to service " + name34 + ", rc 40"),
              1);
}

TEST(GetSid, LocalLocationThroughTheHandle) {
    ServicesWorld world;
    world.use_text("hub-cc__ripc ripc 7100 : : : :\n");
    world.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_CC");
    world.set_env("ORVEX_SLOT_LOCAL", "3");
    world.set_env("ORVEX_BAY_LOCAL", "1");
    orvex_svcs_handle_t *h = world.handle();
    int err = -1;
    const orvex_sid_t sid = orvex_get_sid(ORVEX_LOC_LOCAL, "hub", ORVEX_IPCT_RIPC, h, &err);
    EXPECT_EQ(err, 0);
    // The entry is at offset 0, so only the location and transport remain: CC 2 << 28, slot 3 <<
    // 22 = 0xC00000, bay 1 << 16 and 0x2000.
    EXPECT_EQ(sid, 0x0000000020C12000ULL);

    // The same handle succeeded a moment ago. Its failure after this change shows that the local
    // location is resolved again on each request and not kept from the first one.
    world.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_XX");
    Capture capture;
    EXPECT_EQ(orvex_get_sid(ORVEX_LOC_LOCAL, "hub", ORVEX_IPCT_RIPC, h, &err), kInvalid);
    EXPECT_EQ(err, EINVAL);
    EXPECT_EQ(capture.count_trace(kError, "Location[srvc-s] is local, resolving for local context"),
              1);
}

// Entry key, transport and fru field of every entry line of a file, read
// the plain way (well-formed lines only).
struct PlainEntry {
    uint64_t offset;
    std::string key, transport, fru;
};

// Independent reference for the library's search: it splits the text line by line and keeps file
// order, which the first-match comparison below depends on.
std::vector<PlainEntry> plain_entries(const std::string &text) {
    std::vector<PlainEntry> out;
    std::istringstream in(text);
    std::string line;
    uint64_t offset = 0;
    // The offset advances in the loop header so that skipped lines count too; the added 1 is the
    // newline that getline removes.
    for (; std::getline(in, line); offset += line.size() + 1) {
        if (line.empty() || line[0] == '#' || line[0] == ' ') continue;
        std::istringstream words(line);
        PlainEntry e{offset, "", "", ""};
        words >> e.key >> e.transport;
        const size_t open = line.find(':'), close = line.find(':', open + 1);
        // A blank server field, as in ": :", is one character wide and leaves fru empty, which the
        // comparison below takes as open to every FRU type.
        if (close - open - 1 >= 6) {
            std::istringstream server(line.substr(open + 1));
            std::string owner, loc;
            server >> owner >> loc >> e.fru;
        }
        out.push_back(e);
    }
    return out;
}

// Every entry of the realistic file is answered by its first matching
// line, exactly as a scan of the text from its start finds it.
TEST(GetSid, EveryEntryOfARealisticFile) {
    const std::string path = orvex_test::data_path("services/global.service.conf");
    const std::string text = orvex_test::read_file(path);
    const std::vector<PlainEntry> entries = plain_entries(text);
    // Guards against a fixture that is missing or cut short, which would let the loop pass with
    // little or nothing to check.
    ASSERT_GT(entries.size(), 300u);
    ServicesWorld world;
    world.use_fixture("global.service.conf");
    orvex_svcs_handle_t *h = world.handle();
    // Indexed by orvex_fru_t, so the order has to follow the enum; the blank at index 3 only keeps
    // the later names in place.
    const char *frus[] = {"rp", "fp", "cc", "", "fc", "bp"};
    int checked = 0;
    for (const PlainEntry &e : entries) {
        const orvex_ipct_t ipct = orvex_string_to_ipct(e.transport.c_str(), nullptr);
        // The last "__" separates name and transport, so a name may contain the same two
        // characters itself.
        const size_t cut = e.key.rfind("__");
        ASSERT_NE(cut, std::string::npos) << e.key;
        // One entry can serve several requests: hub-fp__ripc is asked for as service "hub-fp" on
        // an RP and as "hub" on an FP. Types whose suffix the name lacks are skipped.
        for (orvex_fru_t fru :
             {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_FC, ORVEX_FRU_BP}) {
            std::string name = e.key.substr(0, cut);
            const std::string suffix = std::string("-") + frus[fru];
            if (fru != ORVEX_FRU_RP) {
                if (name.size() <= suffix.size() ||
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                name.resize(name.size() - suffix.size());
            }
            // The reference: the first line with the key of this request, its
            // transport and FRU.
            const std::string key = (fru == ORVEX_FRU_RP ? name : name + suffix) + "__" +
                                    orvex_ipct_to_shortstring(ipct);
            // All bits set means that no line answers. That is expected, for example, when
            // hub-fp__ripc is limited to fp and the request comes for "hub-fp" on an RP.
            uint64_t expected = ~uint64_t{0};
            for (const PlainEntry &r : entries)
                if (r.key == key &&
                    strcasecmp(r.transport.c_str(), orvex_ipct_to_shortstring(ipct)) == 0 &&
                    (r.fru.empty() || r.fru == frus[fru])) {
                    expected = r.offset;
                    break;
                }
            const orvex_loc_t loc = loc_of(fru, 1, 0);
            const orvex_sid_t sid = orvex_get_sid(&loc, name.c_str(), ipct, h, nullptr);
            if (expected == ~uint64_t{0}) {
                EXPECT_EQ(sid, kInvalid) << e.key << " on " << frus[fru];
            } else {
                EXPECT_EQ(sid >> 32, expected) << e.key << " on " << frus[fru];
                ++checked;
            }
        }
    }
    // Refusals are not counted, so this fails if most requests stopped finding an entry, even
    // though each comparison still agreed.
    EXPECT_GT(checked, 300);
}

}  // namespace
