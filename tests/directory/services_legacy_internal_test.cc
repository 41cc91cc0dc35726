// The legacy backend: its sections as the index, identifiers by bare name
// with slot and bay words, port records without placement, and the reverse
// lookup across sections.
#include <errno.h>
#include <string.h>

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "directory/backend_tables.h"
#include "directory/image.h"
#include "runtime/handle.h"
#include "services_world.h"

namespace {

using orvex_test::Capture;
using orvex_test::expect_service_names;
using orvex_test::loc_of;
using orvex_test::offset_of;
using orvex_test::ServiceNameCase;
using orvex_test::ServicesWorld;

constexpr int kDebug = TRACE_LEVEL_DEBUG;
constexpr int kError = TRACE_LEVEL_ERROR;
constexpr orvex_sid_t kInvalid = ORVEX_SID_INVALID;

const orvex::FruBounds *legacy_bounds() { return orvex::legacy_image()->base.bounds; }

// Start-up maps the file through the default table; the process then
// switches to the legacy one, as a user of the older format does.
class Legacy : public ::testing::Test {
protected:
    void start(const std::string &fixture) {
        world_.use_fixture(fixture);
        text_ = orvex_test::read_file(orvex_test::data_path("services/" + fixture));
        h_ = world_.handle();
        ASSERT_NE(h_, nullptr);
        orvex_services_vft = &legacy_services_vft;
        ASSERT_EQ(legacy_services_vft.init(), 0);
    }
    orvex_sid_t sid(const char *name, orvex_ipct_t ipct, orvex_fru_t fru, int slot, int bay) {
        const orvex_loc_t loc = loc_of(fru, slot, bay);
        return orvex_get_sid_ext(&loc, name, ipct, 7, h_, nullptr);
    }
    uint64_t line(const char *start) const { return offset_of(text_, start); }

    ServicesWorld world_;
    std::string text_;
    orvex_svcs_handle_t *h_ = nullptr;
};

TEST_F(Legacy, SectionsMakeTheIndex) {
    Capture capture;
    start("legacy.services.conf");
    EXPECT_EQ(legacy_services_vft.sid_set_port, nullptr);
    EXPECT_EQ(legacy_bounds()[ORVEX_FRU_RP].start, line("RP section"));
    EXPECT_EQ(legacy_bounds()[ORVEX_FRU_RP].end, line("inv "));
    EXPECT_EQ(legacy_bounds()[ORVEX_FRU_CC].start, line("CC section"));
    EXPECT_EQ(legacy_bounds()[ORVEX_FRU_CC].end, line("cchub"));
    EXPECT_EQ(legacy_bounds()[ORVEX_FRU_FP].start, 0);
    EXPECT_EQ(capture.count_trace(kDebug, "Init: conversions: 2, line: short OPROC_NRD"), 1);
}

TEST_F(Legacy, AnEntryAnsweredThroughEveryAccessor) {
    start("legacy.services.conf");
    const orvex_sid_t s = sid("hub", ORVEX_IPCT_LIPC, ORVEX_FRU_RP, 0, 0);
    ASSERT_NE(s, kInvalid);
    EXPECT_EQ(s >> 32, line("hub OPROC_NRD LIPC"));  // no peer instance bits
    orvex_svc_port_t port;
    ASSERT_EQ(orvex_sid_get_port(h_, s, &port), 0);
    EXPECT_STREQ(port.portname, "hubsock");
    EXPECT_STREQ(port.grp, "");
    EXPECT_EQ(port.peer_inst_id_flag, 0u);
    orvex_proct_t owner = 0, peer = 0;
    EXPECT_EQ(orvex_sid_get_owner(h_, s, &owner), 0);
    EXPECT_EQ(owner, OPROC_NRD);
    EXPECT_EQ(orvex_sid_get_peer(h_, s, &peer), 0);
    EXPECT_EQ(peer, OPROC_ANY);
    EXPECT_STREQ(h_->lookup_name, "hub");

    // A FRU type without a section refuses every request.
    int err = 0;
    const orvex_loc_t fp = loc_of(ORVEX_FRU_FP, 0, 0);
    EXPECT_EQ(orvex_get_sid(&fp, "hub", ORVEX_IPCT_LIPC, h_, &err), kInvalid);
    EXPECT_EQ(err, EINVAL);
    EXPECT_EQ(h_->last_sid, kInvalid);
}

TEST_F(Legacy, SlotAndBayWords) {
    start("legacy.services.conf");
    struct Case {
        const char *name;
        int slot, bay;
        bool found;
    };
    const Case cases[] = {
        {"slot1", 0, 0, false},
        {"slot1", 1, 0, true},
        {"slotbig", 0, 0, true},
        {"slotx", 0, 0, true},
        {"slothex", 2, 0, true},
        {"slothex", 0, 0, false},
        {"bay3", 0, 2, false},
        {"bay3", 0, 3, true},
        {"bay20", 0, 7, true},
        {"hub", 5, 3, true},
        // Bays are 0..15: a bay word of 15 limits, 16 is out of range.
        {"bay15", 0, 14, false},
        {"bay15", 0, 15, true},
        {"bay16", 0, 7, true},
        // Wraps to 1 in a 32-bit conversion; out of range on every target.
        {"slotneg", 0, 0, true},
    };
    for (const Case &c : cases) {
        const orvex_sid_t s = sid(c.name, ORVEX_IPCT_RIPC, ORVEX_FRU_RP, c.slot, c.bay);
        EXPECT_EQ(s != kInvalid, c.found) << c.name << " slot " << c.slot << " bay " << c.bay;
    }
    orvex_svc_port_t port;
    ASSERT_EQ(orvex_sid_get_port(h_, sid("hub", ORVEX_IPCT_RIPC, ORVEX_FRU_RP, 5, 3), &port), 0);
    EXPECT_EQ(port.port, 7000);  // no placement arithmetic
}

TEST_F(Legacy, PortRecordsByTransport) {
    start("legacy.services.conf");
    orvex_svc_port_t port;
    ASSERT_EQ(orvex_sid_get_port(h_, sid("grp", ORVEX_IPCT_MQIPC, ORVEX_FRU_RP, 0, 0), &port), 0);
    EXPECT_STREQ(port.portname, "grpsock");
    EXPECT_STREQ(port.grp, "admin");
    EXPECT_EQ(port.mode, 0660);
    orvex_proct_t peer = 0;
    EXPECT_EQ(orvex_sid_get_peer(h_, sid("grp", ORVEX_IPCT_MQIPC, ORVEX_FRU_RP, 0, 0), &peer), 0);
    EXPECT_EQ(peer, OPROC_SELF);

    ASSERT_EQ(orvex_sid_get_port(h_, sid("ext", ORVEX_IPCT_ERIPC, ORVEX_FRU_RP, 0, 0), &port), 0);
    EXPECT_EQ(port.port, 7301);
    ASSERT_EQ(orvex_sid_get_port(h_, sid("inv", ORVEX_IPCT_INVALID, ORVEX_FRU_RP, 0, 0), &port), 0);
    EXPECT_EQ(port.port, 0);
    EXPECT_STREQ(port.portname, "");
    Capture capture;
    EXPECT_EQ(orvex_sid_get_port(h_, sid("nat", ORVEX_IPCT_NATIVE, ORVEX_FRU_RP, 0, 0), &port),
              EINVAL);
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR, "sid conversion doesn't apply to IPCT_NATIVE"),
              1);
}

// A port word that is no port number is refused, not cut to 16 bits.
TEST_F(Legacy, PortWordsBeyondSixteenBits) {
    start("legacy.services.conf");
    for (const auto &c : {std::make_pair("badport", ORVEX_IPCT_RIPC),
                          std::make_pair("wrapport", ORVEX_IPCT_CIPC)}) {
        Capture capture;
        orvex_svc_port_t port;
        EXPECT_EQ(orvex_sid_get_port(h_, sid(c.first, c.second, ORVEX_FRU_RP, 0, 0), &port), EINVAL)
            << c.first;
        EXPECT_EQ(port.port, 0) << c.first;
        EXPECT_EQ(capture.count_trace_containing(
                      kError, std::string("service lookup for ") + c.first + ": port '"),
                  1)
            << c.first;
    }
}

// The legacy load runs once: a second one is refused and the image readers
// hold stays.
TEST_F(Legacy, ASecondLoadIsRefused) {
    start("legacy.services.conf");
    const orvex::LegacyImage *image = orvex::legacy_image();
    Capture capture;
    EXPECT_EQ(legacy_services_vft.init(), EALREADY);
    EXPECT_EQ(capture.count_trace(kError,
                                  "Legacy services file already loaded: a second load is refused"),
              1);
    EXPECT_EQ(orvex::legacy_image(), image);
    EXPECT_NE(sid("hub", ORVEX_IPCT_LIPC, ORVEX_FRU_RP, 0, 0), kInvalid);
}

TEST_F(Legacy, SearchRunsPastTheSectionButLookupsDoNot) {
    start("legacy.services.conf");
    Capture capture;
    // hub over MQIPC: every line that begins with "hub" is an occurrence.
    EXPECT_EQ(sid("hub", ORVEX_IPCT_MQIPC, ORVEX_FRU_RP, 0, 0), kInvalid);
    EXPECT_EQ(capture.count_trace_containing(kDebug, "orvex_get_sid: conversions: 9, line: hub"),
              3);
    EXPECT_EQ(capture.count_trace(kDebug,
                                  "orvex_get_sid: conversions: 9, line: hub OPROC_NRD LIPC "
                                  "hubsock OPROC_ANY * * * 0"),
              1);

    const orvex_sid_t from_rp = sid("cchub", ORVEX_IPCT_RIPC, ORVEX_FRU_RP, 0, 0);
    ASSERT_NE(from_rp, kInvalid);
    EXPECT_EQ(from_rp >> 32, line("cchub"));
    orvex_svc_port_t port;
    EXPECT_EQ(orvex_sid_get_port(h_, from_rp, &port), EINVAL);
    ASSERT_EQ(orvex_sid_get_port(h_, sid("cchub", ORVEX_IPCT_RIPC, ORVEX_FRU_CC, 0, 0), &port), 0);
    EXPECT_EQ(port.port, 7400);
}

// The first line is a comment of nine words, and the text from one byte
// into an entry line reads as nine words too: neither is an entry.
TEST_F(Legacy, OffsetsThatBeginNoEntryLine) {
    start("legacy.services.conf");
    const orvex_sid_t s = sid("hub", ORVEX_IPCT_RIPC, ORVEX_FRU_RP, 0, 0);
    ASSERT_EQ(s >> 32, line("hub OPROC_NRD RIPC"));
    orvex_svc_port_t port;
    ASSERT_EQ(orvex_sid_get_port(h_, s, &port), 0);
    EXPECT_EQ(port.port, 7000);
    for (uint64_t offset : {uint64_t{0}, line("hub OPROC_NRD RIPC") + 1}) {
        const orvex_sid_t bad = (s & 0xFFFFFFFFULL) | offset << 32;
        Capture capture;
        EXPECT_EQ(orvex_sid_get_port(h_, bad, &port), EINVAL) << offset;
        EXPECT_EQ(port.port, 0) << offset;
        EXPECT_EQ(capture.count_trace_containing(kError, "get sid conversions: -1, line: "), 1)
            << offset;
    }
}

TEST_F(Legacy, ReverseLookup) {
    start("legacy.services.conf");
    const ServiceNameCase cases[] = {
        {ORVEX_FRU_RP, 7000, nullptr, 0, "hub"},   {ORVEX_FRU_RP, 0, "grpsock", 0, "grp"},
        {ORVEX_FRU_RP, 7777, nullptr, EINVAL, ""},  // the section line's word
        {ORVEX_FRU_RP, 7400, nullptr, 0, "cchub"},  // no FRU test past the section
        {ORVEX_FRU_CC, 7000, nullptr, EINVAL, ""},  // the walk starts at the CC section
        {ORVEX_FRU_FP, 7000, nullptr, EINVAL, ""},
    };
    expect_service_names(cases);
    Capture capture;
    char small[5];
    EXPECT_EQ(orvex_port_get_service_name(small, sizeof small, ORVEX_FRU_RP, 7102, nullptr),
              EINVAL);
    EXPECT_STREQ(small, "slot");
    char name[64];
    EXPECT_EQ(orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, 1, nullptr), EINVAL);
    // The walk reports a short line once it has moved on: with the text of
    // the line after it.
    EXPECT_EQ(capture.count_trace(kDebug,
                                  "Init: conversions: 2, line: CC section owner transport "
                                  "port peer bay slot group"),
              1);
}

TEST_F(Legacy, ASectionLineAtTheFirstByteDoesNotSetTheStart) {
    world_.use_text("RP a b c d e f g h\nhub OPROC_NRD LIPC s OPROC_ANY * * * 0\n");
    h_ = world_.handle();
    orvex_services_vft = &legacy_services_vft;
    ASSERT_EQ(legacy_services_vft.init(), 0);
    EXPECT_EQ(legacy_bounds()[ORVEX_FRU_RP].start, 19);
    EXPECT_EQ(legacy_bounds()[ORVEX_FRU_RP].end, 19);
}

}  // namespace
