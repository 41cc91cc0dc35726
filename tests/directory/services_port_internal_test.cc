// Port resolution and the identifier accessors: every placement mode and
// transport, the reserved services, the refusals, and the port shift and
// dynamic ports of test runs.
#include <errno.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "directory/backend_tables.h"
#include "directory/image.h"
#include "runtime/handle.h"
#include "services_world.h"

namespace {

using orvex_test::Capture;
using orvex_test::loc_of;
using orvex_test::offset_of;
using orvex_test::ServicesWorld;

// Each test builds a ServicesWorld, gives it a services file or text and only then takes the
// handle from it. A name, location and transport are turned into an identifier, and that
// identifier goes to the port lookup or to an accessor. The upper 32 bits of a file identifier are
// the offset of its entry line, so some tests keep the lower half and swap the offset to reach
// places that no name leads to. Results are checked in the output record, in the handle's lookup
// fields and in the captured traces. The dynamic launch tests also prepare the environment before
// the handle is taken, and the fatal cases run inside EXPECT_DEATH.
constexpr int kError = TRACE_LEVEL_ERROR;
constexpr int kWarning = TRACE_LEVEL_WARNING;

// One lookup and its expected result. A peer of -1 means that no peer is named. A refused case
// expects port 0, empty strings, mode 0 and flag 0, so the record must be cleared as well as the
// error returned.
struct PortCase {
    const char *name;
    orvex_fru_t fru;
    int slot, bay, peer;
    orvex_ipct_t ipct;
    int err;
    uint16_t port;
    const char *portname, *grp;
    int32_t mode;
    // Is 1 for a local endpoint looked up with a peer, where the name also gets a "-p" suffix, as
    // in hubsock-b3-p7. Without a peer both the flag and the suffix are absent.
    uint32_t peer_flag;
    const char *trace;  // error or warning trace of a refusal
};

TEST(SidGetPort, PlacementModesAndTransports) {
    const PortCase cases[] = {
        // RIPC per bay: p + bay + slot x bays of the FRU type (4 on CC).
        {"hub", ORVEX_FRU_CC, 1, 2, -1, ORVEX_IPCT_RIPC, 0, 7006, "", "", 0, 0, nullptr},
        {"hub", ORVEX_FRU_CC, 1, 16, -1, ORVEX_IPCT_RIPC, EINVAL, 0, "", "", 0, 0,
         "service lookup for hub-cc__ripc invoked with invalid 1/16"},
        // A bay the CC lacks would be bay 0 of slot 2 (7008).
        {"hub", ORVEX_FRU_CC, 1, 4, -1, ORVEX_IPCT_RIPC, EINVAL, 0, "", "", 0, 0,
         "service lookup for hub-cc__ripc invoked with invalid 1/4"},
        {"hub", ORVEX_FRU_CC, 16, 0, -1, ORVEX_IPCT_RIPC, EINVAL, 0, "", "", 0, 0,
         "service lookup for hub-cc__ripc invoked with invalid 16/0"},
        // A sum past 65535 would be another service's port.
        {"big", ORVEX_FRU_CC, 1, 1, -1, ORVEX_IPCT_RIPC, 0, 65535, "", "", 0, 0, nullptr},
        {"big", ORVEX_FRU_CC, 1, 2, -1, ORVEX_IPCT_RIPC, EINVAL, 0, "", "", 0, 0,
         "service lookup for big-cc__ripc gives port 65536 beyond 65535"},
        // RIPC elastic: p + bay on slots 0 and 1 only.
        {"el", ORVEX_FRU_RP, 0, 3, -1, ORVEX_IPCT_RIPC, 0, 7103, "", "", 0, 0, nullptr},
        {"el", ORVEX_FRU_RP, 1, 0, -1, ORVEX_IPCT_RIPC, 0, 7100, "", "", 0, 0, nullptr},
        {"el", ORVEX_FRU_RP, 2, 0, -1, ORVEX_IPCT_RIPC, EINVAL, 0, "", "", 0, 0,
         "elastic service lookup for el__ripc invoked with non-minimum slot 2"},
        // RIPC fixed: p + slot, below the 16 slots reserved in all.
        {"fix", ORVEX_FRU_RP, 5, 1, -1, ORVEX_IPCT_RIPC, 0, 7205, "", "", 0, 0, nullptr},
        {"fix", ORVEX_FRU_RP, 16, 0, -1, ORVEX_IPCT_RIPC, EINVAL, 0, "", "", 0, 0,
         "service lookup for fix__ripc invoked with  invalid 16/0"},
        // Local endpoints.
        {"hub", ORVEX_FRU_RP, 0, 3, 7, ORVEX_IPCT_LIPC, 0, 0, "hubsock-b3-p7", "", 0, 1, nullptr},
        {"hub", ORVEX_FRU_RP, 0, 3, -1, ORVEX_IPCT_LIPC, 0, 0, "hubsock-b3", "", 0, 0, nullptr},
        {"hub", ORVEX_FRU_RP, 0, 16, -1, ORVEX_IPCT_LIPC, EINVAL, 0, "", "", 0, 0,
         "hub__lipc bay: 16 > max: 16"},
        {"fixl", ORVEX_FRU_RP, 1, 1, 2, ORVEX_IPCT_LIPC, 0, 0, "hubsock-p2", "admin", 0660, 1,
         nullptr},
        {"fixl", ORVEX_FRU_RP, 1, 1, -1, ORVEX_IPCT_LIPC, 0, 0, "hubsock", "admin", 0660, 0,
         nullptr},
        {"ell", ORVEX_FRU_RP, 3, 20, -1, ORVEX_IPCT_MQIPC, 0, 0, "elsock-b20", "orvex", 0640, 0,
         nullptr},
        // Numbered transports without placement.
        {"cip", ORVEX_FRU_RP, 9, 9, -1, ORVEX_IPCT_CIPC, 0, 7300, "", "", 0, 0, nullptr},
        {"ws", ORVEX_FRU_RP, 3, 0, -1, ORVEX_IPCT_WEBSOCKET, 0, 8443, "", "", 0, 0, nullptr},
        // Transports that have no port.
        {"bad", ORVEX_FRU_RP, 0, 0, -1, ORVEX_IPCT_INVALID, EINVAL, 0, "", "", 0, 0,
         "Invalid transport type 5 for svc bad__INVALID"},
        {"ext", ORVEX_FRU_RP, 0, 0, -1, ORVEX_IPCT_ERIPC, EINVAL, 0, "", "", 0, 0,
         "service lookup for ERIPC is invalid"},
        {"nat", ORVEX_FRU_RP, 0, 0, -1, ORVEX_IPCT_NATIVE, EINVAL, 0, "", "", 0, 0,
         "service lookup for NATIVE is invalid"},
    };
    ServicesWorld world;
    world.use_fixture("placement.service.conf");
    orvex_svcs_handle_t *h = world.handle();
    for (const PortCase &c : cases) {
        const std::string what = std::string(c.name) + " slot " + std::to_string(c.slot) + " bay " +
                                 std::to_string(c.bay);
        const orvex_loc_t loc = loc_of(c.fru, c.slot, c.bay);
        int err = -1;
        const orvex_sid_t sid =
            orvex_get_sid_ext(&loc, c.name, c.ipct, static_cast<int8_t>(c.peer), h, &err);
        ASSERT_EQ(err, 0) << what;
        Capture capture;
        orvex_svc_port_t out;
        memset(&out, 0x5a, sizeof out);
        EXPECT_EQ(orvex_sid_get_port(h, sid, &out), c.err) << what;
        EXPECT_EQ(out.port, c.port) << what;
        EXPECT_STREQ(out.portname, c.portname) << what;
        EXPECT_STREQ(out.grp, c.grp) << what;
        EXPECT_EQ(out.mode, c.mode) << what;
        EXPECT_EQ(out.peer_inst_id_flag, c.peer_flag) << what;
        EXPECT_EQ(h->lookup_sid, c.err ? 0 : sid) << what;
        const int level = c.trace && strncmp(c.trace, "elastic", 7) == 0 ? kWarning : kError;
        EXPECT_EQ(capture.count_trace(level, c.trace ? c.trace : ""), c.trace ? 1 : 0) << what;
    }
}

// A port word outside 0..65535, or not a number, is refused for every
// numbered transport, with a trace naming the entry; never cut to the 16
// bits that would name another service's port. (An empty port word cannot
// occur: a port is a word of the entry.)
TEST(SidGetPort, PortWordsOfEveryNumberedTransport) {
    // Cut to 16 bits, 65536 would become port 0, 70000 would become 4464 and -1 would become
    // 65535. The word "0" is accepted and yields port 0, so a caller has to tell a refusal by the
    // return code and not by the port.
    const struct {
        const char *word;
        int err;
        uint16_t port;
    } words[] = {{"65535", 0, 65535},  {"0", 0, 0},         {"65536", EINVAL, 0},
                 {"70000", EINVAL, 0}, {"-1", EINVAL, 0},   {"99999999999", EINVAL, 0},
                 {"abc", EINVAL, 0},   {"7000x", EINVAL, 0}};
    const char *transports[] = {"cipc", "websocket", "ripc"};
    // Builds 8 entries for each of the 3 transports, with keys from w0__cipc to w7__ripc, such as
    // "w2__cipc cipc 65536 : OPROC_NRD elastic rp : : :". The lookups use slot 0 and bay 0, where
    // placement adds nothing, so an accepted port equals its word.
    std::string text;
    for (const char *t : transports)
        for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
            text += "w" + std::to_string(i) + "__" + t + " " + t + " " + words[i].word +
                    " : OPROC_NRD elastic rp : : :\n";
    ServicesWorld world;
    world.use_text(text);
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    for (const char *t : transports) {
        const orvex_ipct_t ipct = orvex_string_to_ipct(t, nullptr);
        for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) {
            const std::string name = "w" + std::to_string(i);
            const std::string what = std::string(t) + " " + words[i].word;
            Capture capture;
            const orvex_sid_t sid = orvex_get_sid(&rp, name.c_str(), ipct, h, nullptr);
            // An unusable port word does not stop the name from being found. The word is judged
            // when the identifier is resolved.
            ASSERT_NE(sid, ORVEX_SID_INVALID) << what;
            orvex_svc_port_t rec;
            EXPECT_EQ(orvex_sid_get_port(h, sid, &rec), words[i].err) << what;
            EXPECT_EQ(rec.port, words[i].port) << what;
            const std::string trace = "service lookup for " + name + "__" + t + ": port '" +
                                      words[i].word + "' is not a port number (0 to 65535)";
            // Counted before the owner is asked for, so that the count covers the port lookup
            // alone.
            EXPECT_EQ(capture.count_trace(kError, trace), words[i].err ? 1 : 0) << what;
            orvex_proct_t owner = 0;
            // The owner is refused along with the port, although the owner field of these entries
            // is well formed.
            EXPECT_EQ(orvex_sid_get_owner(h, sid, &owner), words[i].err) << what;
        }
    }
}

// A successful lookup leaves its results in the handle: the identifier, the full key with its
// transport suffix, the transport, the owner and the port record.
TEST(SidGetPort, HandleLookupFields) {
    ServicesWorld world;
    world.use_fixture("placement.service.conf");
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t loc = loc_of(ORVEX_FRU_RP, 1, 0);
    const orvex_sid_t sid = orvex_get_sid(&loc, "fixl", ORVEX_IPCT_LIPC, h, nullptr);
    orvex_svc_port_t out;
    ASSERT_EQ(orvex_sid_get_port(h, sid, &out), 0);
    EXPECT_EQ(h->lookup_sid, sid);
    EXPECT_STREQ(h->lookup_name, "fixl__lipc");
    EXPECT_EQ(h->lookup_ipct, ORVEX_IPCT_LIPC);
    EXPECT_EQ(h->lookup_owner, OPROC_ZEPD_RP);
    EXPECT_EQ(h->lookup_peer, 0u);
    // Compares the whole record byte by byte, so the handle's copy must also agree in the bytes
    // behind the ends of the strings and in any padding.
    EXPECT_EQ(memcmp(&h->lookup_port, &out, sizeof out), 0);
}

TEST(SidGetPort, ReservedAndRefusedIdentifiers) {
    ServicesWorld world;
    world.use_fixture("placement.service.conf");
    orvex_svcs_handle_t *h = world.handle();
    orvex_svc_port_t out;
    // The two reserved services are answered without the services file, so a null handle gives the
    // same result as a real one. The cast is needed because the element type of the list cannot be
    // deduced from a pointer and a bare nullptr.
    for (orvex_svcs_handle_t *handle : {h, static_cast<orvex_svcs_handle_t *>(nullptr)}) {
        Capture capture;
        ASSERT_EQ(orvex_sid_get_port(handle, ORVEX_SID_RESERVED_NRD, &out), 0);
        EXPECT_STREQ(out.portname, "resvport_nrd");
        EXPECT_EQ(out.port, 0);
        EXPECT_STREQ(out.grp, "");
        EXPECT_EQ(out.mode, 0);
        ASSERT_EQ(orvex_sid_get_port(handle, ORVEX_SID_RESERVED_ZEP_QUERY, &out), 0);
        EXPECT_STREQ(out.portname, "resvport_zepquery");
        EXPECT_TRUE(capture.traces().empty());
    }
    // An identifier of the reserved form that is neither of the two known services has no port.
    EXPECT_EQ(orvex_sid_get_port(h, 0x8000000000000002ULL, &out), EINVAL);
    EXPECT_EQ(orvex_sid_get_port(h, ORVEX_SID_RESERVED_NRD, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_port(h, ORVEX_SID_INVALID, &out), EINVAL);

    const orvex_loc_t loc = loc_of(ORVEX_FRU_RP, 0, 0);
    const orvex_sid_t sid = orvex_get_sid(&loc, "cip", ORVEX_IPCT_CIPC, h, nullptr);
    // Unlike a reserved identifier, one that names an entry of the file cannot be resolved without
    // a handle.
    EXPECT_EQ(orvex_sid_get_port(nullptr, sid, &out), EINVAL);

    // An offset at the end of the file names no entry; past the end it is
    // refused without a look.
    const uint64_t end = orvex::service_image()->base.bounds[ORVEX_FRU_RP].end;
    Capture capture;
    EXPECT_EQ(orvex_sid_get_port(h, (sid & 0xFFFFFFFFULL) | (end << 32), &out), EINVAL);
    EXPECT_EQ(capture.count_trace(kError, "get sid conversions: -1, line: "), 1);
    // One past the end is refused before the text is parsed. The capture spans both calls, so a
    // count that stays at 1 shows that this second call added no conversion trace.
    EXPECT_EQ(orvex_sid_get_port(h, (sid & 0xFFFFFFFFULL) | ((end + 1) << 32), &out), EINVAL);
    EXPECT_EQ(capture.count_trace_containing(kError, "get sid conversions"), 1);
}

// An identifier names the first character of an entry line. Any other
// offset is refused as one without an entry, also where the text from
// there would parse as an entry.
TEST(SidGetPort, OffsetsThatBeginNoEntryLine) {
    // The first line is 17 characters and a newline, so the hub entry begins at offset 18. Offset
    // 17 is then the newline before it and offset 19 the "u" of "hub".
    const std::string text =
        "# comment : : : :\n"
        "hub__ripc ripc 7000 : OPROC_NRD fixed rp : : :\n"
        "#hub__cipc cipc 7100 : OPROC_NRD fixed rp : : :\n"
        "\thub__lipc lipc tabsock : : : :\n";
    ServicesWorld world;
    world.use_text(text);
    orvex_svcs_handle_t *h = world.handle();
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    const orvex_sid_t sid = orvex_get_sid(&rp, "hub", ORVEX_IPCT_RIPC, h, nullptr);
    const uint64_t hub = offset_of(text, "hub__ripc");
    ASSERT_EQ(sid >> 32, hub);
    orvex_svc_port_t out;
    ASSERT_EQ(orvex_sid_get_port(h, sid, &out), 0);
    EXPECT_EQ(out.port, 7000);
    // A commented-out entry answers no name, not even one that begins with '#'.
    EXPECT_EQ(orvex_get_sid(&rp, "#hub", ORVEX_IPCT_CIPC, h, nullptr), ORVEX_SID_INVALID);

    struct Case {
        uint64_t offset;
        std::string line;  // printed by the refusal
    };
    // From hub + 1 the text still reads as a full entry with port 7000, so a successful parse is
    // not enough to accept an offset. The tab line does start a line, but its first character is a
    // blank and not the start of a key.
    const Case cases[] = {
        {0, "# comment : : : :"},
        {hub + 1, "ub__ripc ripc 7000 : OPROC_NRD fixed rp : : :"},
        {hub - 1, ""},  // the newline before the entry
        {offset_of(text, "#hub__cipc"), "#hub__cipc cipc 7100 : OPROC_NRD fixed rp : : :"},
        {offset_of(text, "\thub"), "\thub__lipc lipc tabsock : : : :"},
    };
    for (const Case &c : cases) {
        // Keeps the location and transport of the valid identifier and replaces only the offset,
        // so the refusal can have no other cause. The shift binds tighter than the bitwise or.
        const orvex_sid_t bad = (sid & 0xFFFFFFFFULL) | c.offset << 32;
        Capture capture;
        EXPECT_EQ(orvex_sid_get_port(h, bad, &out), EINVAL) << c.offset;
        EXPECT_EQ(out.port, 0) << c.offset;
        orvex_proct_t owner = 99;
        EXPECT_EQ(orvex_sid_get_owner(h, bad, &owner), EINVAL) << c.offset;
        // A refusal treats the two outputs differently: the port record is cleared, while the
        // owner variable keeps the value it had.
        EXPECT_EQ(owner, 99u) << c.offset;
        // Two traces, one from the port lookup and one from the owner lookup, each with the text
        // found at the offset.
        EXPECT_EQ(capture.count_trace(kError, "get sid conversions: -1, line: " + c.line), 2)
            << c.offset;
    }
}

// An identifier that no lookup issues, of another FRU type or transport
// than its entry serves, or for an entry whose transport is no known
// word, names no entry: it is never answered with that entry's port.
TEST(SidGetPort, IdentifiersOfAnotherTypeOrTransportNameNoEntry) {
    const std::string text =
        "foo__ripc bogus 7000 : OPROC_NRD fixed rp : : :\n"
        "bar-fp__ripc ripc 7100 : OPROC_NRD fixed fp : : :\n";
    ServicesWorld world;
    world.use_text(text);
    orvex_svcs_handle_t *h = world.handle();
    const uint32_t foo = static_cast<uint32_t>(offset_of(text, "foo__ripc"));
    const uint32_t bar = static_cast<uint32_t>(offset_of(text, "bar-fp__ripc"));
    const struct {
        orvex_fru_t fru;
        orvex_ipct_t ipct;
        uint32_t offset;
        int err;
        uint16_t port;
    } cases[] = {
        {ORVEX_FRU_FP, ORVEX_IPCT_RIPC, bar, 0, 7101},  // what the lookup by name issues
        {ORVEX_FRU_CC, ORVEX_IPCT_RIPC, bar, EINVAL, 0},
        {ORVEX_FRU_FP, ORVEX_IPCT_CIPC, bar, EINVAL, 0},
        {ORVEX_FRU_CC, ORVEX_IPCT_CIPC, bar, EINVAL, 0},
        {ORVEX_FRU_RP, ORVEX_IPCT_RIPC, foo, EINVAL, 0},
    };
    for (const auto &c : cases) {
        const orvex_sid_t sid = orvex::sid_encode(loc_of(c.fru, 1, 0), c.ipct, c.offset, -1);
        orvex_svc_port_t out;
        EXPECT_EQ(orvex_sid_get_port(h, sid, &out), c.err) << c.fru << " " << c.ipct;
        EXPECT_EQ(out.port, c.port) << c.fru << " " << c.ipct;
        orvex_ipct_t ipct = ORVEX_IPCT_NOT_FOUND;
        EXPECT_EQ(orvex_sid_get_ipctype(h, sid, &ipct), c.err);
        if (c.err == 0) {
            EXPECT_EQ(ipct, c.ipct);
        }
    }
    const orvex_loc_t fp = loc_of(ORVEX_FRU_FP, 1, 0);
    EXPECT_EQ(orvex_get_sid(&fp, "bar", ORVEX_IPCT_RIPC, h, nullptr),
              orvex::sid_encode(fp, ORVEX_IPCT_RIPC, bar, -1));
}

TEST(SidAccessors, OwnerTransportAndPeer) {
    ServicesWorld world;
    world.use_fixture("placement.service.conf");
    orvex_svcs_handle_t *h = world.handle();
    // 99 is a marker for an output that was not written. It is set again before checks that expect
    // a refusal to leave the variable alone.
    orvex_proct_t owner = 99, peer = 99;
    orvex_ipct_t ipct = 99;

    // Reserved identifiers, with a null handle too.
    EXPECT_EQ(orvex_sid_get_owner(nullptr, ORVEX_SID_RESERVED_NRD, &owner), 0);
    EXPECT_EQ(owner, OPROC_NRD);
    EXPECT_EQ(orvex_sid_get_owner(nullptr, ORVEX_SID_RESERVED_ZEP_QUERY, &owner), 0);
    EXPECT_EQ(owner, OPROC_ZEPD_RP);
    owner = 99;
    EXPECT_EQ(orvex_sid_get_owner(nullptr, 0x8000000000000002ULL, &owner), EINVAL);
    EXPECT_EQ(owner, 99u);
    // The transport is answered for this identifier even though its port and owner are refused, so
    // success here does not mean that the service exists.
    EXPECT_EQ(orvex_sid_get_ipctype(h, 0x8000000000000002ULL, &ipct), 0);
    EXPECT_EQ(ipct, ORVEX_IPCT_LIPC);
    EXPECT_EQ(orvex_sid_get_peer(nullptr, 0x8000000000001FFFULL, &peer), 0);
    EXPECT_EQ(peer, OPROC_ANY);

    // Out-pointers are checked first.
    EXPECT_EQ(orvex_sid_get_owner(h, ORVEX_SID_RESERVED_NRD, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_ipctype(h, ORVEX_SID_RESERVED_NRD, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_peer(h, ORVEX_SID_RESERVED_NRD, nullptr), EINVAL);

    // With a null handle the transport comes from the identifier alone.
    EXPECT_EQ(orvex_sid_get_ipctype(nullptr, 0x0000012310812000ULL, &ipct), 0);
    EXPECT_EQ(ipct, ORVEX_IPCT_RIPC);
    // The result depends on the handle: with none, the invalid identifier succeeds and reads as
    // transport 7, while with a handle the same call returns EINVAL. A caller without a handle
    // must therefore check the value it gets.
    EXPECT_EQ(orvex_sid_get_ipctype(nullptr, ORVEX_SID_INVALID, &ipct), 0);
    EXPECT_EQ(ipct, 7u);
    EXPECT_EQ(orvex_sid_get_owner(nullptr, 0x0000012310812000ULL, &owner), EINVAL);

    // The invalid identifier with a handle.
    owner = peer = ipct = 99;
    EXPECT_EQ(orvex_sid_get_owner(h, ORVEX_SID_INVALID, &owner), EINVAL);
    EXPECT_EQ(orvex_sid_get_ipctype(h, ORVEX_SID_INVALID, &ipct), EINVAL);
    EXPECT_EQ(orvex_sid_get_peer(h, ORVEX_SID_INVALID, &peer), EINVAL);
    // The sum stays at 297 when none of the three refused calls has written its output.
    EXPECT_EQ(owner + peer + ipct, 3u * 99u);

    // Identifiers of the file: owner from the entry (0 when it has none),
    // transport from the entry, peer always 0.
    struct Case {
        const char *name;
        orvex_ipct_t ipct;
        orvex_proct_t owner;
    };
    for (const Case &c :
         {Case{"ws", ORVEX_IPCT_WEBSOCKET, OPROC_ANY}, Case{"cip", ORVEX_IPCT_CIPC, 0},
          Case{"fixl", ORVEX_IPCT_LIPC, OPROC_ZEPD_RP}}) {
        const orvex_loc_t loc = loc_of(ORVEX_FRU_RP, 0, 0);
        const orvex_sid_t sid = orvex_get_sid(&loc, c.name, c.ipct, h, nullptr);
        Capture capture;
        ASSERT_EQ(orvex_sid_get_owner(h, sid, &owner), 0) << c.name;
        EXPECT_EQ(owner, c.owner) << c.name;
        ASSERT_EQ(orvex_sid_get_ipctype(h, sid, &ipct), 0);
        EXPECT_EQ(ipct, c.ipct);
        ASSERT_EQ(orvex_sid_get_peer(h, sid, &peer), 0);
        EXPECT_EQ(peer, 0u);
        // The capture is new in each round and the peer is asked for once, so exactly one debug
        // trace is expected.
        EXPECT_EQ(
            capture.count_trace(TRACE_LEVEL_DEBUG, "orvex_sid_get_peer[srvc-e]:returns:peer=0"), 1);
    }
    // A lookup refused by the placement rules is refused by the accessors.
    const orvex_loc_t slot2 = loc_of(ORVEX_FRU_RP, 2, 0);
    // The identifier is still handed out for slot 2, which an elastic service does not allow. The
    // refusal comes when the entry is resolved, and the accessors go by the same rule as the port
    // lookup.
    const orvex_sid_t el = orvex_get_sid(&slot2, "el", ORVEX_IPCT_RIPC, h, nullptr);
    Capture capture;
    owner = 99;
    EXPECT_EQ(orvex_sid_get_owner(h, el, &owner), EINVAL);
    EXPECT_EQ(owner, 99u);
    // The trace reports owner -1 for the failure, although the caller's variable still holds 99.
    EXPECT_EQ(
        capture.count_trace(TRACE_LEVEL_DEBUG, "orvex_sid_get_owner[srvc-e]:returns:owner=-1"), 1);
}

// ---- Dynamic launch. ----

TEST(DynamicLaunch, ReservedRangeAndRunTimePorts) {
    ServicesWorld world;
    world.use_fixture("placement.service.conf");
    world.dynamic_launch("20000", "100",
                         "dyn__ripcx 1\ndyn__ripc 40123\ndynbay-cc__ripc 40124\nbig-cc__ripc 9\n");
    orvex_svcs_handle_t *h = world.handle();
    struct Case {
        const char *name;
        orvex_ipct_t ipct;
        int slot;
        uint16_t port;
        const char *portname;
    };
    const Case cases[] = {
        {"one", ORVEX_IPCT_RIPC, 5, 20000, "one__ripc"},  // a fixed port is not moved by slot
        {"hundred", ORVEX_IPCT_CIPC, 0, 20099, "hundred__cipc"},
        {"dyn", ORVEX_IPCT_RIPC, 1, 40123, "dyn__ripc"},
        {"fixl", ORVEX_IPCT_LIPC, 0, 0, "hubsock"},  // named endpoints stay as they are
    };
    for (const Case &c : cases) {
        const orvex_loc_t loc = loc_of(ORVEX_FRU_RP, c.slot, 0);
        const orvex_sid_t sid = orvex_get_sid(&loc, c.name, c.ipct, h, nullptr);
        orvex_svc_port_t out;
        ASSERT_EQ(orvex_sid_get_port(h, sid, &out), 0) << c.name;
        EXPECT_EQ(out.port, c.port) << c.name;
        EXPECT_STREQ(out.portname, c.portname) << c.name;
    }
    // The entry's port word makes a port run-time, not the sum a placement
    // makes of it: a per-bay run-time entry reads the file at any bay.
    const orvex_loc_t cc = loc_of(ORVEX_FRU_CC, 1, 1);
    orvex_svc_port_t out;
    ASSERT_EQ(
        orvex_sid_get_port(h, orvex_get_sid(&cc, "dynbay", ORVEX_IPCT_RIPC, h, nullptr), &out), 0);
    EXPECT_EQ(out.port, 40124);
}

using DynamicLaunchDeathTest = ::testing::Test;

TEST(DynamicLaunchDeathTest, EnvironmentAndRange) {
    struct Case {
        const char *base, *range;
        const char *name;
        orvex_ipct_t ipct;
        const char *message;
        orvex_loc_t loc = loc_of(ORVEX_FRU_RP, 0, 0);
    };
    const Case cases[] = {
        {nullptr, "100", "one", ORVEX_IPCT_RIPC,
         "Services port base environment variable does not exist\\."},
        {"0", "100", "one", ORVEX_IPCT_RIPC,
         "Services port base environment variable is invalid\\."},
        {"x", "100", "one", ORVEX_IPCT_RIPC,
         "Services port base environment variable is invalid\\."},
        {"70000", "100", "one", ORVEX_IPCT_RIPC,
         "Services port base environment variable is invalid\\."},
        // Not 1 where long is 32 bits, nor a number read up to the blank.
        {"-4294967295", "100", "one", ORVEX_IPCT_RIPC,
         "Services port base environment variable is invalid\\."},
        {"20000", "+100", "one", ORVEX_IPCT_RIPC,
         "Services port range environment variable is invalid\\."},
        {"20000", nullptr, "one", ORVEX_IPCT_RIPC,
         "Services port range environment variable does not exist\\."},
        {"20000", "0", "one", ORVEX_IPCT_RIPC,
         "Services port range environment variable is invalid\\."},
        {"20000", "100", "over", ORVEX_IPCT_CIPC,
         "Services port has exceed the range of reserved ports on the host\\. Please update the "
         "maximum ports reserved for testing\\. Port: 20100 Base: 20000 Range: 100"},
        // A shift past 65535 is out of range, never a small port.
        {"65000", "1000", "wide", ORVEX_IPCT_CIPC, "Port: 65599 Base: 65000 Range: 1000"},
        // 65530 + 1 + 1 x 4 is 65535, yet no run-time port: moved, hence
        // out of range (it once read the file's line for big-cc__ripc).
        {"20000", "100", "big", ORVEX_IPCT_RIPC, "Port: 85534 Base: 20000 Range: 100",
         loc_of(ORVEX_FRU_CC, 1, 1)},
    };
    for (const Case &c : cases) {
        ServicesWorld world;
        world.use_fixture("placement.service.conf");
        world.dynamic_launch(c.base, c.range);
        EXPECT_DEATH(
            {
                orvex_svcs_handle_t *h = world.handle();
                orvex_svc_port_t out;
                orvex_sid_get_port(h, orvex_get_sid(&c.loc, c.name, c.ipct, h, nullptr), &out);
            },
            c.message);
    }
}

TEST(DynamicLaunchDeathTest, RunTimePortNeedsTheDynamicFile) {
    ServicesWorld world;
    world.use_fixture("placement.service.conf");
    world.dynamic_launch("20000", "100");
    // Removed after dynamic_launch, so that nothing set there can bring it back. Base and range
    // stay valid, which leaves the dynamic file as the one thing that "dyn" lacks.
    world.set_env("ORVEX_SRVCONF_PORT_DYNAMIC", nullptr);
    EXPECT_DEATH(
        {
            orvex_svcs_handle_t *h = world.handle();
            const orvex_loc_t loc = loc_of(ORVEX_FRU_RP, 0, 0);
            orvex_svc_port_t out;
            orvex_sid_get_port(h, orvex_get_sid(&loc, "dyn", ORVEX_IPCT_RIPC, h, nullptr), &out);
        },
        "Services dynamic file environment variable does not exist\\.");
}

}  // namespace
