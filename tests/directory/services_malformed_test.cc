// Services files with malformed entries (tests/data/services/malformed):
// each loads, its good entries answer, its bad ones are refused or read as
// the file format has always read them, and nothing reads past the file.
#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services_world.h"

namespace {

using orvex_test::Capture;
using orvex_test::loc_of;
using orvex_test::ServicesWorld;

// One forward lookup and its expected answer. A row with a nonzero err stops at the error check,
// so its port and portname are never compared and are just filled with 0 and "".
struct Lookup {
    std::string name;
    orvex_ipct_t ipct;
    int err;        // of orvex_get_sid (0: found)
    uint16_t port;  // of orvex_sid_get_port when found
    const char *portname;
};

// One reverse lookup, by port number with a null portname or by socket name with port 0. The key
// is compared whole, transport suffix included: 7001 in long_lines.conf must give "after__ripc",
// not "after".
struct Reverse {
    unsigned port;
    const char *portname;
    const char *key;  // nullptr: not found
};

struct MalformedFile {
    const char *fixture;
    std::vector<Lookup> lookups;
    std::vector<Reverse> reverses;
    // An empty list checks nothing; it does not demand that the file load without error traces.
    std::vector<std::string> error_traces;  // each emitted at least once
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MalformedFile. A failing case then shows its fixture name instead of a dump of the object's
// bytes.
void PrintTo(const MalformedFile &f, std::ostream *os) { *os << f.fixture; }

class Malformed : public ::testing::TestWithParam<MalformedFile> {};

TEST_P(Malformed, LoadsAndAnswers) {
    const MalformedFile &f = GetParam();
    ServicesWorld world;
    world.use_fixture(std::string("malformed/") + f.fixture);
    // Must be in place before the handle is requested, so that traces emitted while the file loads
    // are counted along with those of the lookups.
    Capture capture;
    orvex_svcs_handle_t *h = world.handle();
    ASSERT_NE(h, nullptr);
    const orvex_loc_t rp = loc_of(ORVEX_FRU_RP, 0, 0);
    for (const Lookup &l : f.lookups) {
        // No row expects -1, so a lookup that leaves err unset fails the comparison, even in a row
        // that expects success.
        int err = -1;
        const orvex_sid_t sid = orvex_get_sid(&rp, l.name.c_str(), l.ipct, h, &err);
        EXPECT_EQ(err, l.err) << l.name;
        if (l.err) continue;
        orvex_svc_port_t out;
        // Fatal on purpose: out holds nothing worth comparing after a failure. It ends the whole
        // case, so the remaining lookups, the reverse rows and the traces of this fixture go
        // unchecked.
        ASSERT_EQ(orvex_sid_get_port(h, sid, &out), 0) << l.name;
        EXPECT_EQ(out.port, l.port) << l.name;
        EXPECT_STREQ(out.portname, l.portname) << l.name;
    }
    for (const Reverse &r : f.reverses) {
        // Cleared for each row, so a name found by the previous row cannot carry over. A refused
        // row must leave the buffer reading as "".
        char name[64] = "";
        const int err =
            orvex_port_get_service_name(name, sizeof name, ORVEX_FRU_RP, r.port, r.portname);
        EXPECT_EQ(err, r.key ? 0 : EINVAL) << r.port;
        EXPECT_STREQ(name, r.key ? r.key : "") << r.port;
    }
    for (const std::string &t : f.error_traces)
        EXPECT_GE(capture.count_trace(TRACE_LEVEL_ERROR, t), 1) << t;
}

// Each fixture runs as its own case, numbered by position from Files/Malformed.LoadsAndAnswers/0,
// so inserting one in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Files, Malformed,
    ::testing::Values(
        MalformedFile{
            "long_words.conf",
            {{"ok", ORVEX_IPCT_RIPC, 0, 7002, ""},
             // The fru word is cut: it names no FRU type.
             {"hub", ORVEX_IPCT_RIPC, EINVAL, 0, ""},
             {"averyveryveryverylongservicename", ORVEX_IPCT_RIPC, EINVAL, 0, ""}},
            // The cut key's rest is its transport, "ripc" its port.
            {{7000, nullptr, nullptr}, {0, "ripc", "averyveryveryverylongservicenametha"}},
            {"unable to copy transport type to service "
             "averyveryveryverylongservicename, rc 38"}},
        MalformedFile{
            "long_lines.conf",
            {{"long", ORVEX_IPCT_RIPC, 0, 7500, ""}, {"after", ORVEX_IPCT_RIPC, 0, 7501, ""}},
            {{7600, nullptr, nullptr}, {7501, nullptr, "after__ripc"}},
            {}},
        MalformedFile{"binary_bytes.conf",
                      {{"bin\xff\x01", ORVEX_IPCT_RIPC, 0, 7000, ""},
                       {"plain", ORVEX_IPCT_RIPC, 0, 7001, ""},
                       {"hidden", ORVEX_IPCT_RIPC, EINVAL, 0, ""}},
                      {{7002, nullptr, nullptr}, {7001, nullptr, "plain__ripc"}},
                      {}},
        MalformedFile{"missing_colons.conf",
                      {{"nocolon", ORVEX_IPCT_RIPC, 0, 7000, ""},
                       {"next", ORVEX_IPCT_RIPC, 0, 7001, ""},
                       {"onecolon", ORVEX_IPCT_RIPC, 0, 7002, ""}},
                      {{7002, nullptr, "onecolon__ripc"}},
                      {"invalid termination after service name nocolon__ripc, conversion 4"}},
        MalformedFile{"bad_sections.conf",
                      // Section 2 reads on into the colons: its fru word is ":".
                      {{"short", ORVEX_IPCT_RIPC, EINVAL, 0, ""},
                       {"nomode", ORVEX_IPCT_LIPC, 0, 0, "sock"},
                       {"fine", ORVEX_IPCT_RIPC, 0, 7002, ""}},
                      {{0, "sock", "nomode__lipc"}},
                      {"unable to read server group for service name nomode__lipc conversion 1"}},
        MalformedFile{
            "no_final_newline.conf",
            {{"first", ORVEX_IPCT_RIPC, 0, 7000, ""}, {"last", ORVEX_IPCT_CIPC, 0, 7100, ""}},
            {{7100, nullptr, "last__cipc"}},
            {}}));

}  // namespace
