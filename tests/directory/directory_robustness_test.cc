// Hostile services files, identifiers, names and dynamic port lines at the
// service directory: answered or refused, never read past the file.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_inputs.h"
#include "services_world.h"

namespace {

using namespace orvex_test;

// Entries of every transport and placement, numbers beyond 16 bits,
// fields that fill their buffers, lines without colons, a line longer
// than a walk copies, and a last line without its newline.
std::string hostile_services_text() {
    // Identifiers hold the byte offset of an entry, so line lengths matter here: the first line
    // takes 19 bytes, which puts hub__ripc at offset 19.
    return "# hostile services\n"
           "hub__ripc ripc 7000 : OPROC_NRD fixed rp : : :\n"
           "hub__lipc lipc hubsock : OPROC_NRD per_bay rp : : group orvex mode 0660 :\n"
           "el__ripc ripc 65535 : OPROC_NRD elastic rp : : :\n"
           "el__mqipc mqipc elsock : OPROC_NRD elastic rp : : group g mode 99999999999 :\n"
           "big__ripc ripc 99999999999999999999 : OPROC_ANY per_bay : : :\n"
           "ws__websocket websocket -1 : : : :\n"
           "bad__INVALID INVALID 1 : : : :\n"
           "er__eripc eripc 2 : x : :\n"
           "na__native native 3 : : : :\n"
           "hub-cc__ripc ripc 65535 : OPROC_NRD per_bay cc : : :\n"
           "hub-cc__lipc lipc " +
           std::string(35, 'n') + " : " + std::string(35, 'o') + " per_bay cc : : group " +
           std::string(35, 'g') +
           " mode 0777 :\n"
           "nocolon__ripc ripc 7200\n"
           "short x\n" +
           std::string(300, 'L') + " ripc 1 : : : :\n" +
           " space__ripc ripc 1 : : : :\n"
           "last__ripc ripc 7300 : OPROC_NRD fixed rp";
}

// Packs the fields by hand so that tests can form identifiers the library would not hand out:
// offset in bits 32 to 47, FRU from bit 28, slot from 22, bay from 16, transport from 13. Each
// value is masked to its width and cannot spill into a neighbour. For example, FRU 1, slot 2, bay
// 1, transport 1 and offset 0x123 give 0x0000012310812000. The peer bits above the offset stay
// zero.
orvex_sid_t make_sid(orvex_fru_t fru, unsigned slot, unsigned bay, orvex_ipct_t ipct,
                     uint64_t offset) {
    return (offset & 0xFFFF) << 32 | uint64_t{fru & 0xF} << 28 | uint64_t{slot & 63} << 22 |
           uint64_t{bay & 63} << 16 | uint64_t{ipct & 7} << 13;
}

// Puts the hostile text in place for each test. SetUp stops short of making the handle, so that a
// test can still change the world first, as the dynamic launch test does.
class ServicesRobustness : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = world_.use_text(hostile_services_text());
        // Gives the process a fixed place, RP slot 1, so requests with ORVEX_LOC_LOCAL do not
        // depend on the machine that runs the test.
        world_.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
        world_.set_env("ORVEX_SLOT_LOCAL", "1");
    }
    // Call it after the last change to world_ and before the first use of handle_, which is null
    // until then.
    void start() {
        handle_ = world_.handle();
        ASSERT_NE(handle_, nullptr);
    }
    // Any 64 bits, pointing anywhere in the file or past it, are answered
    // or refused; an answer is two terminated texts.
    void sweep_identifiers() {
        const uint64_t size = std::filesystem::file_size(path_);
        orvex_svc_port_t port;
        orvex_proct_t owner = 0;
        orvex_ipct_t ipct = 0;
        // Goes through each byte offset, so most identifiers point into the middle of a line; the
        // last two rounds name the end of the file and one byte beyond it. The text is far shorter
        // than 65536 bytes, so make_sid does not cut the offset.
        for (uint64_t offset = 0; offset <= size + 1; ++offset) {
            for (orvex_fru_t fru : {0u, 2u, 3u, 15u}) {
                for (orvex_ipct_t t = 0; t < ORVEX_IPCT_NOT_FOUND; ++t) {
                    // Serves as both slot and bay: 63 is the largest value their 6 bits hold.
                    for (unsigned place : {0u, 1u, 63u}) {
                        // Place 1 also carries a peer: 63 in bits 48 to 53 and the marker in bit
                        // 54, which together read 0x7F, as in an identifier requested with peer
                        // 63.
                        const orvex_sid_t sid = make_sid(fru, place, place, t, offset) |
                                                (place == 1 ? 63ULL << 48 | 1ULL << 54 : 0);
                        const int rc = orvex_sid_get_port(handle_, sid, &port);
                        // Checked whatever rc is, so a refusal must leave terminated texts too.
                        // memchr stays within the field, where strlen would run on past a missing
                        // terminator.
                        EXPECT_TRUE(memchr(port.portname, '\0', sizeof port.portname) &&
                                    memchr(port.grp, '\0', sizeof port.grp));
                        // These FRU values must be refused at any offset, transport or place.
                        if (fru == 15u || fru == ORVEX_FRU_NONE) {
                            EXPECT_EQ(rc, EINVAL);
                        }
                        // The accessors answer from the same lookup.
                        EXPECT_EQ(orvex_sid_get_owner(handle_, sid, &owner), rc);
                        EXPECT_EQ(orvex_sid_get_ipctype(handle_, sid, &ipct), rc);
                        // owner only receives the peer here; the return code is what gets
                        // compared.
                        EXPECT_EQ(orvex_sid_get_peer(handle_, sid, &owner), rc);
                    }
                }
            }
        }
    }
    ServicesWorld world_;
    std::string path_;
    orvex_svcs_handle_t *handle_ = nullptr;
};

// Crosses names, locations, transports and peers, and holds each answer to one rule: the
// identifier is ORVEX_SID_INVALID exactly when an error code was set.
TEST_F(ServicesRobustness, IdentifierRequestsOfHostileArguments) {
    start();
    int err = 0;
    EXPECT_EQ(orvex_get_sid(ORVEX_LOC_LOCAL, "hub", ORVEX_IPCT_RIPC, nullptr, &err),
              ORVEX_SID_INVALID);
    EXPECT_EQ(err, EINVAL);
    // Both the name and the error slot are null, so the refusal must not write through the slot.
    EXPECT_EQ(orvex_get_sid(ORVEX_LOC_LOCAL, nullptr, ORVEX_IPCT_RIPC, handle_, nullptr),
              ORVEX_SID_INVALID);
    std::vector<std::string> names = hostile_texts();
    // 35 characters is the longest name that the forced refusal below leaves open; from 36 on the
    // request must fail.
    names.push_back(std::string(35, 'h'));
    names.push_back("hub");
    names.push_back("resv-nrd\x01");
    std::vector<orvex_loc_t> locs = hostile_locations();
    for (const std::string &name : names) {
        for (const orvex_loc_t &loc : locs) {
            // 7 is the last transport that fits the 3 bits of an identifier, 8 the first that does
            // not.
            for (orvex_ipct_t ipct : {0u, 1u, 5u, 7u, 8u, 0xFFFFFFFFu}) {
                for (int8_t peer : {int8_t{-128}, int8_t{-1}, int8_t{63}, int8_t{64}}) {
                    // Cleared for each request, or a code left by the one before would break the
                    // comparison.
                    err = 0;
                    const orvex_sid_t sid =
                        orvex_get_sid_ext(&loc, name.c_str(), ipct, peer, handle_, &err);
                    EXPECT_EQ(sid == ORVEX_SID_INVALID, err != 0) << name.size();
                    // Only these conditions force a refusal; other combinations may go either way,
                    // depending on the entries in the file.
                    if (!orvex_fru_valid(loc.fru) || ipct > 7 || name.size() > 35) {
                        EXPECT_EQ(sid, ORVEX_SID_INVALID);
                    }
                }
            }
        }
        err = 0;
        const orvex_sid_t local =
            orvex_get_sid(ORVEX_LOC_LOCAL, name.c_str(), ORVEX_IPCT_RIPC, handle_, &err);
        EXPECT_EQ(local == ORVEX_SID_INVALID, err != 0) << name.size();
    }
}

TEST_F(ServicesRobustness, PortsOfArbitraryIdentifiers) {
    start();
    orvex_svc_port_t port;
    orvex_proct_t owner = 0;
    orvex_ipct_t ipct = 0;
    EXPECT_EQ(orvex_sid_get_port(handle_, 0, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_port(nullptr, make_sid(0, 0, 0, 1, 0), &port), EINVAL);
    EXPECT_EQ(orvex_sid_get_owner(handle_, 0, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_ipctype(handle_, 0, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_peer(handle_, 0, nullptr), EINVAL);
    // Besides all bits set and the invalid value, two reserved identifiers with unusual low bits:
    // 0x1FFF fills the 13 bits below the transport.
    const orvex_sid_t refused[] = {~orvex_sid_t{0}, ORVEX_SID_INVALID, ORVEX_SID_RESERVED_NRD | 2,
                                   ORVEX_SID_RESERVED_NRD | 0x1FFF};
    for (orvex_sid_t sid : refused) {
        EXPECT_EQ(orvex_sid_get_port(handle_, sid, &port), EINVAL) << sid;
        // The record is reused from round to round, so a refused lookup has to leave it cleared.
        EXPECT_TRUE(port.portname[0] == '\0' && port.port == 0);
        // Reserved identifiers are answered from constants (the owner only
        // for the two rows of the table); without a handle the transport is
        // the identifier's own bits and the owner needs a lookup.
        const bool reserved = (sid >> 63) != 0;
        EXPECT_EQ(orvex_sid_get_owner(nullptr, sid, &owner), EINVAL) << sid;
        EXPECT_EQ(orvex_sid_get_ipctype(nullptr, sid, &ipct), 0) << sid;
        // Bit 63 marks a reserved identifier. With all bits set it counts as reserved, so its peer
        // is answered with 0 although its port was refused above.
        EXPECT_EQ(orvex_sid_get_peer(handle_, sid, &owner), reserved ? 0 : EINVAL) << sid;
    }
    sweep_identifiers();
}

// Under dynamic launch numbered ports move into the host's range and
// 65535 is read from the dynamic port file.
TEST_F(ServicesRobustness, PortsOfArbitraryIdentifiersUnderDynamicLaunch) {
    // Set before start(), so the handle is made under dynamic launch. Both names have port 65535
    // in the services text; 99999 does not fit 16 bits.
    world_.dynamic_launch("1", "65535", "el__ripc 4000\nhub-cc__ripc 99999\n");
    start();
    sweep_identifiers();
}

TEST_F(ServicesRobustness, ReverseLookupOfHostileArguments) {
    start();
    EXPECT_EQ(orvex_port_get_service_name(nullptr, 64, ORVEX_FRU_RP, 7000, nullptr), EINVAL);
    std::vector<std::string> names = hostile_texts();
    names.push_back("hubsock");
    for (orvex_fru_t fru : kAllFrus) {
        for (unsigned port : {0u, 7000u, 65535u, 0xFFFFFFFFu}) {
            // Length 1 has room for the terminator alone, and length 0 goes with a null buffer.
            for (size_t len : {size_t{0}, size_t{1}, size_t{2}, size_t{64}}) {
                for (const std::string &portname : names) {
                    Block name(len);
                    const int rc = orvex_port_get_service_name(len ? name.get() : nullptr, len, fru,
                                                               port, portname.c_str());
                    if (len == 0 || !orvex_fru_valid(fru)) {
                        EXPECT_EQ(rc, EINVAL);
                    }
                    // Termination is required only on success; a failed lookup may leave the
                    // buffer as it was.
                    if (rc == 0) {
                        EXPECT_TRUE(name.terminated());
                    }
                }
                // The same request without a port name, which leaves only the number to search by.
                Block name(len);
                const int rc = orvex_port_get_service_name(len ? name.get() : nullptr, len, fru,
                                                           port, nullptr);
                if (len == 0 || !orvex_fru_valid(fru)) {
                    EXPECT_EQ(rc, EINVAL);
                }
                if (rc == 0) {
                    EXPECT_TRUE(name.terminated());
                }
            }
        }
    }
}

// The dynamic port file is shared with other processes and tools: its
// lines may hold anything.
TEST(ApiRobustness, DynamicPortFilesOfHostileLines) {
    ServicesWorld world;
    world.use_fixture("global.service.conf");
    // The explicit length 8 keeps the two leading zero bytes; built from the bare literal, that
    // string would be empty.
    const std::string lines = "hub 99999999999999999999999\nhub -5\n" + kLong + " 7\n" +
                              std::string("\0\0nul 3\n", 8) + "x\x01\xff 4\n" + "  \n" +
                              "svc 65536\nsvc2 123456\nlast 9";
    const std::string path = world.dynamic_launch("1", "65535", lines);
    ASSERT_NE(world.handle(), nullptr);
    EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(nullptr, "hub"), 0);
    EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(path.c_str(), nullptr), 0);
    EXPECT_STREQ(orvex_parse_gen_port_dynamic_entry2(nullptr, 1), "");
    std::vector<std::string> names = hostile_texts();
    names.push_back("hub");
    names.push_back("last");
    // Only the last line gives a port; every other is no number in range.
    for (const std::string &name : names)
        EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(path.c_str(), name.c_str()),
                  name == "last" ? 9 : 0)
            << name.size();
    // The lookup by number must return a text for any port, never null, even when no line matches.
    for (int port : kNumbers) {
        const char *name = orvex_parse_gen_port_dynamic_entry2(path.c_str(), port);
        ASSERT_NE(name, nullptr);
        EXPECT_LT(strlen(name), 64u);
    }
    // Names that could forge another line, and names not terminated
    // within the record, are refused and write nothing.
    orvex_svc_port_t pp{};
    // Fills the whole field and leaves no terminator, so the call has to find the end of the field
    // by itself.
    memset(pp.portname, 'n', sizeof pp.portname);
    EXPECT_EQ(orvex_sid_set_port(&pp), EINVAL);
    for (const char *bad : {"", "a b", "a\nb 1", "a\x01", "\x7f"}) {
        // snprintf terminates the name again, so these refusals come from its content: empty, a
        // space, a newline or a control byte.
        snprintf(pp.portname, sizeof pp.portname, "%s", bad);
        EXPECT_EQ(orvex_sid_set_port(&pp), EINVAL) << bad;
    }
    EXPECT_EQ(orvex_test::read_file(path), lines);
    snprintf(pp.portname, sizeof pp.portname, "%s", "last");
    // The file still ends in "last 9" without a newline. The new record must not run into that
    // line, and the lookup must then give 65535 instead of 9.
    pp.port = 65535;
    EXPECT_EQ(orvex_sid_set_port(&pp), 0);
    EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(path.c_str(), "last"), 65535);
}

// Callers may switch to the legacy backend; its lookups read its file at
// any offset an identifier names.
TEST(ApiRobustness, LegacyBackendOfArbitraryIdentifiers) {
    ServicesWorld world;
    world.use_fixture("global.service.conf");
    orvex_svcs_handle_t *h = world.handle();
    ASSERT_NE(h, nullptr);
    const std::string legacy = orvex_test::data_path("services/legacy.services.conf");
    // The path has to change before init() below, so that the legacy backend reads its own file;
    // the handle was made earlier, from the fixture.
    orvex_test::ScopedEnv path("ORVEX_SRVCONF_PATH", legacy.c_str());
    ASSERT_EQ(legacy_services_vft.init(), 0);
    const orvex_services_vft_t *saved = orvex_services_vft;
    // The table pointer is global to the process. Until it is restored at the end use EXPECT only,
    // since a failing ASSERT would return early and leave the legacy backend active for later
    // tests.
    orvex_services_vft = &legacy_services_vft;
    const uint64_t size = std::filesystem::file_size(legacy);
    orvex_svc_port_t port;
    for (uint64_t offset = 0; offset <= size + 1; ++offset)
        for (orvex_fru_t fru : {0u, 1u, 3u})
            for (orvex_ipct_t t = 0; t < ORVEX_IPCT_NOT_FOUND; ++t) {
                const int rc = orvex_sid_get_port(h, make_sid(fru, 63, 63, t, offset), &port);
                // The legacy lookup may also answer ENOENT, so the codes are checked against a
                // set.
                EXPECT_TRUE(rc == 0 || rc == EINVAL || rc == ENOENT) << rc;
                EXPECT_TRUE(memchr(port.portname, '\0', sizeof port.portname) &&
                            memchr(port.grp, '\0', sizeof port.grp));
            }
    std::vector<orvex_loc_t> locs = hostile_locations();
    for (const std::string &name : hostile_texts()) {
        int err = 0;
        for (const orvex_loc_t &loc : locs) {
            err = 0;
            const orvex_sid_t sid = orvex_get_sid(&loc, name.c_str(), ORVEX_IPCT_RIPC, h, &err);
            EXPECT_EQ(sid == ORVEX_SID_INVALID, err != 0) << describe(loc);
        }
        for (orvex_fru_t fru : kAllFrus) {
            // Two bytes hold one character and the terminator, so nearly any service name is too
            // long for it.
            Block out(2);
            if (orvex_port_get_service_name(out.get(), 2, fru, 1, name.c_str()) == 0) {
                EXPECT_TRUE(out.terminated());
            }
        }
    }
    orvex_services_vft = saved;
}

}  // namespace
