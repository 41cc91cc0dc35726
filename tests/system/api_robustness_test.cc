// Hostile inputs at the exported functions: null pointers, the local
// sentinel where a record is expected, FRU codes outside the table,
// slot, bay and chassis numbers at the ends of their types, buffers of 0
// and 1 bytes, and texts that are empty, very long or full of control and
// binary bytes. The library runs in every process of the router, so none
// of these may crash, read or write past a buffer, overflow or report a
// failure as success. Only documented caller contracts stop the process
// (death tests at the end).
//
// Buffers are heap blocks of exactly the size passed, so that a sanitizer
// build sees any byte written past them.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_sim.h"
#include "multichassis_world.h"
#include "services_world.h"

namespace {

using orvex_test::Capture;
using orvex_test::ServicesWorld;
using orvex_test::SimChassis;

// Codes that orvex_fru_valid() rejects: the "none" code, the table size, which is one past the
// last index, and the largest 32-bit value.
constexpr orvex_fru_t kBadFrus[] = {ORVEX_FRU_NONE, ORVEX_FRU_COUNT, 0xFFFFFFFFu};
constexpr orvex_fru_t kAllFrus[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC, ORVEX_FRU_NONE,
                                    ORVEX_FRU_FC, ORVEX_FRU_BP, ORVEX_FRU_COUNT, 0xFFFFFFFFu};
// The ends of int and of 16 bits. Narrowing to int16_t folds some onto ordinary numbers: 65535 and
// INT_MAX become -1, INT_MIN becomes 0. A callee that narrows before it checks the range would
// therefore take them for real slots.
constexpr int kNumbers[] = {-1, 0, 1, -32768, 32767, 65535, INT_MIN, INT_MAX};
// Values for the 16-bit fields of a record. In the unsigned node field -1 turns into 65535 and
// INT16_MIN into 32768.
constexpr int16_t kFields[] = {-1, 0, 1, INT16_MIN, INT16_MAX};

// 10240 characters, more than PATH_MAX on Linux, so the same text also serves as a path that fits
// no path buffer.
const std::string kLong(10 * 1024, 'x');
const std::string kDigits(10 * 1024, '9');
// Control and binary bytes, and printf directives that must stay text.
constexpr char kBinaryBytes[] = "a\x01\x02\x1b[31m\x7f\x80\xff\t\n%s%n%x b";
// The explicit length drops the literal's own terminator. The bytes hold no nul inside, so readers
// of c_str() see the whole text.
const std::string kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);

// Texts that no name table knows and that parsers tend to get wrong: nothing at all, digits beyond
// 64 bits, a sign, a hex prefix without digits, a path that climbs upwards and a lone blank. Tests
// append their own near misses to this list.
std::vector<std::string> hostile_texts() {
    return {"", kLong, kDigits, kBinary, "99999999999999999999999", "-1", "0x", "../..", " "};
}

// A heap block of exactly `n` bytes (at least one, so that a zero-length
// call still gets a pointer no byte may be written through).
struct Block {
    // The fill byte is not a nul, so terminated() can only find a terminator that the called
    // function wrote. A fresh Block is needed for each call whose result is checked, or the nul of
    // an earlier call would count.
    explicit Block(size_t n) : size(n), bytes(new char[n ? n : 1]) {
        memset(bytes.get(), 'Z', n ? n : 1);
    }
    char *get() { return bytes.get(); }
    // Looks only at the `size` bytes the callee was told about. A block of size 0 is never
    // terminated, although one byte is allocated for it.
    bool terminated() const { return size > 0 && memchr(bytes.get(), '\0', size) != nullptr; }
    size_t size;
    std::unique_ptr<char[]> bytes;
};

// Pairs each of the 8 FRU codes with each of the 5 field values, 40 records in all. Slot, bay,
// chassis and node share the value: the first record is RP with -1, -1, -1 and node 65535. Tests
// that need slot and chassis to differ build their records themselves.
std::vector<orvex_loc_t> hostile_locations() {
    std::vector<orvex_loc_t> locs;
    for (orvex_fru_t fru : kAllFrus)
        for (int16_t v : kFields)
            locs.push_back(orvex_loc_t{fru, v, v, v, static_cast<uint16_t>(v)});
    return locs;
}

std::string describe_loc(const orvex_loc_t &loc) { return orvex_test::describe(loc); }

// ---- Service runtime ----

TEST(ApiRobustness, RuntimeRefusesMissingHandlesAndRecords) {
    SimChassis chassis("example");
    for (orvex_fru_t fru : kBadFrus) EXPECT_EQ(orvex_fru_valid(fru), 0) << fru;

    EXPECT_EQ(orvex_services_init(nullptr, nullptr, 0), EINVAL);
    orvex_svcs_handle_t *h = nullptr;
    // Three attribute forms that differ in one point each: a null location is refused, updating
    // the local sentinel is refused, and the sentinel with all flag bits except the update bit is
    // accepted. The last shows that unknown flag bits do not make the call fail.
    const orvex_svcs_attr_t no_loc{nullptr, 0};
    EXPECT_EQ(orvex_services_init(&h, &no_loc, 0), EINVAL);
    const orvex_svcs_attr_t update_nothing{ORVEX_LOC_LOCAL, ORVEX_SVCS_ATTR_UPDATE};
    EXPECT_EQ(orvex_services_init(&h, &update_nothing, 0), EINVAL);
    const orvex_svcs_attr_t other_bits{ORVEX_LOC_LOCAL, ~ORVEX_SVCS_ATTR_UPDATE};
    ASSERT_EQ(orvex_services_init(&h, &other_bits, 0), 0);
    ASSERT_NE(h, nullptr);

    // 0 stands for "no context": the handle functions return it for a null handle, and the setters
    // below refuse it. orvex_propdir_context_to_use() is different, since it must come up with a
    // usable context even without a handle.
    EXPECT_EQ(orvex_propdir_handle_context(nullptr), 0u);
    EXPECT_EQ(orvex_propdir_handle_context_set(nullptr, 1), 0u);
    EXPECT_NE(orvex_propdir_context_to_use(nullptr), 0u);
    EXPECT_EQ(orvex_propdir_context_set(0), EINVAL);
    EXPECT_EQ(orvex_chassis_propdir_context_set(0), EINVAL);

    orvex_propdir_ctx_t out = 0;
    EXPECT_EQ(orvex_get_chassis_fru_propdir_context(nullptr, &out), EINVAL);
    EXPECT_EQ(orvex_get_chassis_fru_propdir_context(ORVEX_LOC_LOCAL, &out), EINVAL);
    for (const orvex_loc_t &loc : hostile_locations()) {
        SCOPED_TRACE(describe_loc(loc));
        // The missing output is refused whatever the record says, so this holds for negative
        // chassis numbers too, which the next call accepts.
        EXPECT_EQ(orvex_get_chassis_fru_propdir_context(&loc, nullptr), EINVAL);
        const int rc = orvex_get_chassis_fru_propdir_context(&loc, &out);
        // Of the five field values, -1 and -32768 mean no explicit chassis and succeed, while
        // 32767 lies beyond the count. For 0 and 1 the call only has to return.
        if (loc.chassisnum < 0) { EXPECT_EQ(rc, 0); }
        if (loc.chassisnum > 2) { EXPECT_EQ(rc, EINVAL); }  // beyond the chassis count
    }
}

// A null text is raised as the empty text: no "%s" ever sees a null pointer.
TEST(ApiRobustness, ErrorMessagesTakeNullTexts) {
    SimChassis chassis("example");
    Capture capture;
    em_services_NOINIT(nullptr);
    em_services_NORESOLVE_LOCAL(nullptr);
    em_services_NORESOLVE_ACTIVE(nullptr);
    em_services_NORESOLVE_STANDBY(nullptr);
    em_services_INVALID_OWNERSHIP(nullptr, pthread_self(), pthread_self());
    em_services_INVALID_PROPDIR(pthread_self());
    em_services_NOINIT(kLong.c_str());
    // The match is on the whole text, which ends after the colon and blank. NOINIT is raised
    // twice, but the second message carries the long text and does not equal this one, so the
    // count stays 1.
    EXPECT_EQ(capture.count_errmsg("NOINIT", "Error initializing services: "), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_LOCAL", "Error resolving local FRU: "), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_ACTIVE", "Error resolving active FRU: "), 1);
    EXPECT_EQ(capture.count_errmsg("NORESOLVE_STANDBY", "Error resolving standby FRU: "), 1);
    // One message per call above: the overlong text must be raised as well, not dropped.
    EXPECT_EQ(capture.errmsgs().size(), 7u);
}

// ---- Name tables ----

TEST(ApiRobustness, NameConversionsTakeAnyCodeAndText) {
    for (orvex_fru_t fru : kAllFrus) {
        int err = 0;
        for (auto fn : {orvex_fru_to_enumstring, orvex_fru_to_shortstring, orvex_fru_to_longstring,
                        orvex_fru_to_abbrupperstring, orvex_fru_to_abbrccstring}) {
            // The error variable is an input too, so it has to be cleared before each call whose
            // result matters; see the EIO case below.
            err = 0;
            const char *text = fn(fru, &err);
            ASSERT_NE(text, nullptr) << fru;
            // The limit is the table size, not orvex_fru_valid(): ORVEX_FRU_NONE is no valid FRU
            // but does have a name. Codes from ORVEX_FRU_COUNT on still give a text, together with
            // ENOENT.
            EXPECT_EQ(err, fru < ORVEX_FRU_COUNT ? 0 : ENOENT) << fru;
            EXPECT_NE(fn(fru, nullptr), nullptr);
            // With an error already set the function does nothing: it returns null and keeps the
            // earlier code. Callers can thus chain conversions and check once, and the first
            // failure survives.
            err = EIO;
            EXPECT_EQ(fn(fru, &err), nullptr);
            EXPECT_EQ(err, EIO);
        }
        EXPECT_NE(orvex_fru_to_string(fru), nullptr);
        // From here on the FRU codes serve as plain numbers for the IPC-type and role tables,
        // because they include values inside and outside those tables as well.
        EXPECT_NE(orvex_ipct_to_str(fru), nullptr);
        EXPECT_NE(orvex_ipct_to_shortstring(fru), nullptr);
        EXPECT_EQ(orvex_ipct_valid(fru), fru < ORVEX_IPCT_NOT_FOUND ? 1 : 0);
        err = 0;
        const char *role = orvex_role_to_string(fru, &err);
        if (fru > ORVEX_ROLE_NONE) {
            // An unknown role yields an empty text, not null, so callers may print it without a
            // check; only ENOENT tells it from a name.
            EXPECT_TRUE(role != nullptr && *role == '\0' && err == ENOENT);
        }
        EXPECT_EQ(orvex_role_valid(fru), fru <= ORVEX_ROLE_STANDBY ? 1 : 0);
        // Comparing with 1 on the left also rejects a nonzero answer other than 1 for the four
        // numbers that count.
        EXPECT_EQ(orvex_ipct_is_oipc(fru) == 1, fru == 0 || fru == 1 || fru == 6 || fru == 7);
    }
    std::vector<std::string> texts = hostile_texts();
    // A valid name with one byte too many, and next a bare prefix of the process names. Lookups
    // that compare only up to the shorter length would accept them.
    texts.push_back("ORVEX_FRU_RP\x01");
    texts.push_back("OPROC_");
    for (const std::string &t : texts) {
        SCOPED_TRACE("text of " + std::to_string(t.size()) + " bytes");
        int err = 0;
        EXPECT_EQ(orvex_enumstring_to_fru(t.c_str(), &err), ORVEX_FRU_NONE);
        // The empty text means "no FRU" and is no error for the enum names, whereas other unknown
        // texts give ENOENT. The role, IPC-type and owner lookups below treat the empty text as
        // unknown too.
        EXPECT_EQ(err, t.empty() ? 0 : ENOENT);
        err = 0;
        EXPECT_EQ(orvex_shortstring_to_fru(t.c_str(), &err), ORVEX_FRU_NONE);
        err = 0;
        EXPECT_EQ(orvex_longstring_to_fru(t.c_str(), &err), ORVEX_FRU_NONE);
        EXPECT_EQ(orvex_string_to_fru(t.c_str()), ORVEX_FRU_NONE);
        err = 0;
        EXPECT_EQ(orvex_string_to_role(t.c_str(), &err), ORVEX_ROLE_NONE);
        EXPECT_EQ(err, ENOENT);
        err = 0;
        EXPECT_EQ(orvex_string_to_ipct(t.c_str(), &err), ORVEX_IPCT_NOT_FOUND);
        EXPECT_EQ(err, ENOENT);
        err = 0;
        EXPECT_EQ(orvex_owner_string_to_proct(t.c_str(), &err), OPROC_INVALID);
        EXPECT_EQ(err, ENOENT);
    }
    // A null text finds nothing rather than being read.
    int err = 0;
    // The null cases are mixed with null error pointers, so a lookup must neither read the text
    // nor write the error.
    EXPECT_EQ(orvex_shortstring_to_fru(nullptr, &err), ORVEX_FRU_NONE);
    EXPECT_EQ(orvex_string_to_fru(nullptr), ORVEX_FRU_NONE);
    EXPECT_EQ(orvex_owner_string_to_proct(nullptr, nullptr), OPROC_INVALID);
    EXPECT_EQ(orvex_string_to_ipct(nullptr, nullptr), ORVEX_IPCT_NOT_FOUND);
}

// ---- Location resolution ----

// The sentinel names no record to fill: refused like a null record, never
// written through.
TEST(ApiRobustness, ResolutionsRefuseMissingRecords) {
    SimChassis chassis("example");
    Capture capture;
    orvex_svcs_handle_t *h = chassis.handle();
    ASSERT_NE(h, nullptr);
    // Runs both unusable record pointers against a missing and a working handle. The casts give
    // the two list elements one common type.
    for (orvex_loc_t *loc : {static_cast<orvex_loc_t *>(nullptr), ORVEX_LOC_LOCAL}) {
        for (orvex_svcs_handle_t *handle : {static_cast<orvex_svcs_handle_t *>(nullptr), h}) {
            EXPECT_EQ(orvex_resolve_local(handle, loc), EINVAL);
            for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_BP}) {
                EXPECT_EQ(orvex_resolve_active(handle, fru, loc), EINVAL);
                EXPECT_EQ(orvex_resolve_standby(handle, fru, loc), EINVAL);
                // The record is checked whatever the role is, so valid and invalid roles give the
                // same EINVAL here.
                for (orvex_role_t role : {0u, 1u, 2u, 0xFFFFFFFFu})
                    EXPECT_EQ(orvex_resolve_role(handle, fru, role, loc), EINVAL);
            }
        }
    }
    // Two record pointers times two handles make four calls of orvex_resolve_local(), and each has
    // to leave exactly one trace.
    EXPECT_EQ(capture.count_trace(TRACE_LEVEL_ERROR,
                                  "Cannot resolve local FRU: invalid NULL location pointer."),
              4);
    // Only a lower bound, because the number of messages depends on how many of the calls above
    // raise one.
    EXPECT_GT(capture.count_errmsg("NORESOLVE_ACTIVE", "Error resolving active FRU: ORVEX_FRU_RP"),
              0);
    orvex_loc_t loc{};
    // The record is usable this time, so the refusal has to come from the role code.
    for (orvex_role_t role : {2u, 3u, 0xFFFFFFFFu})
        EXPECT_EQ(orvex_resolve_role(nullptr, ORVEX_FRU_RP, role, &loc), EINVAL);
}

TEST(ApiRobustness, LocalResolutionWithHostileEnvironmentAndCpld) {
    SimChassis chassis("example");
    orvex_loc_t loc{};
    for (const std::string &t : hostile_texts()) {
        SCOPED_TRACE("text of " + std::to_string(t.size()) + " bytes");
        {
            // The FRU text from the environment decides: a text that names no FRU makes the call
            // fail, although the CPLD files of the example chassis are still there to fall back
            // on. The good slot number makes sure that the FRU is what is refused.
            orvex_test::ScopedEnv fru("ORVEX_FRU_LOCAL", t.c_str());
            orvex_test::ScopedEnv slot("ORVEX_SLOT_LOCAL", "1");
            EXPECT_EQ(orvex_resolve_local(nullptr, &loc), EINVAL);
        }
        {
            // The other way round: the FRU is good and its numbers are not. The call still
            // succeeds with that FRU; what becomes of slot, bay and chassis is left open.
            orvex_test::ScopedEnv fru("ORVEX_FRU_LOCAL", "ORVEX_FRU_FP");
            orvex_test::ScopedEnv slot("ORVEX_SLOT_LOCAL", t.c_str());
            orvex_test::ScopedEnv bay("ORVEX_BAY_LOCAL", t.c_str());
            orvex_test::ScopedEnv node("ORVEX_CHASSIS_LOCAL", t.c_str());
            EXPECT_EQ(orvex_resolve_local(nullptr, &loc), 0);
            EXPECT_EQ(loc.fru, ORVEX_FRU_FP);
        }
        // The CPLD files of a board that lies.
        chassis.write_cpld("board_type", t);
        EXPECT_NE(orvex_resolve_local(nullptr, &loc), 0);
        chassis.write_cpld("board_type", "rp");
        chassis.write_cpld("slot_number", t);
        const int rc = orvex_resolve_local(nullptr, &loc);
        // Which of the three results comes depends on the text, so the test only rules out other
        // codes.
        EXPECT_TRUE(rc == 0 || rc == EINVAL || rc == ENODATA) << rc;
        (void)orvex_get_local_sup_slot();
        // Masking out bit 0 leaves 0 only for the answers 0 and 1. Any other value shows: -1 & ~1
        // is -2. The same check is used for the yes/no functions throughout.
        EXPECT_EQ(orvex_is_cc_active(1) & ~1, 0);
        for (const char *role : {"ACTIVE", "STANDBY"}) {
            // The joined name is a temporary that lives until the end of this statement. That is
            // long enough, since ScopedEnv keeps a string of its own for the restore.
            orvex_test::ScopedEnv slot(("ORVEX_SLOT_" + std::string(role)).c_str(), t.c_str());
            orvex_test::ScopedEnv bay(("ORVEX_BAY_" + std::string(role)).c_str(), t.c_str());
            // An answer is always a slot the FRU type can have.
            for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FC}) {
                // Failing is allowed for these texts. Only a success is checked, and then the slot
                // has to be valid for the FRU that was returned, not for the one asked for.
                if (orvex_resolve_active(nullptr, fru, &loc) == 0) {
                    EXPECT_TRUE(orvex_fru_slot_valid(loc.fru, loc.slotnum));
                }
                if (orvex_resolve_standby(nullptr, fru, &loc) == 0) {
                    EXPECT_TRUE(orvex_fru_slot_valid(loc.fru, loc.slotnum));
                }
            }
        }
    }
}

TEST(ApiRobustness, BoardTextsInTinyBuffers) {
    SimChassis chassis("example");
    for (size_t len : {size_t{1}, size_t{2}, size_t{16}}) {
        for (const std::string &t : hostile_texts()) {
            SCOPED_TRACE("buffer " + std::to_string(len) + ", text of " +
                         std::to_string(t.size()) + " bytes");
            {
                orvex_test::ScopedEnv sub("BOARD_SUBTYPE", t.c_str());
                orvex_test::ScopedEnv var("BOARD_VTYPE", t.c_str());
                Block a(len), b(len);
                // The terminator needs a byte as well, hence less-than. A buffer of 1 holds only
                // the empty text, a buffer of 2 also the single blank, and a buffer of 16 takes
                // "0x" and "../.." but neither long text.
                const bool fits = t.size() < len;
                // The two functions report a text that does not fit with different codes, EINVAL
                // and ENOMEM, and callers can depend on the difference. Even then the buffer must
                // hold a terminated string.
                EXPECT_EQ(orvex_board_subtype_str(a.get(), len), fits ? 0 : EINVAL);
                EXPECT_EQ(orvex_board_vtype_str(b.get(), len), fits ? 0 : ENOMEM);
                EXPECT_TRUE(a.terminated() && b.terminated());
            }
            // The environment overrides are gone at this point, so the same texts now come from
            // the CPLD files. Results may vary with the file's content; termination may not.
            chassis.write_cpld("board_subtype", t);
            chassis.write_cpld("board_vtype", t);
            Block a(len), b(len);
            (void)orvex_board_subtype_str(a.get(), len);
            (void)orvex_board_vtype_str(b.get(), len);
            EXPECT_TRUE(a.terminated() && b.terminated());
        }
    }
}

TEST(ApiRobustness, ActiveUnitsFromAHostileStore) {
    SimChassis chassis("example");
    ASSERT_NE(chassis.handle(), nullptr);
    orvex_loc_t loc{};
    std::vector<std::string> objects = hostile_texts();
    // Objects in the form of real ones with one wrong part: numbers too large, a negative slot,
    // and an additional number in front. A reader that skips the range check or parses from the
    // middle would resolve them.
    objects.push_back("rp/32767/32767");
    objects.push_back("rp/-1/0");
    objects.push_back("9/rp/0/0");
    for (const std::string &object : objects) {
        SCOPED_TRACE("object of " + std::to_string(object.size()) + " bytes");
        // All the properties get the bad object before anything is resolved, so no query can
        // succeed on a good value left in a neighbouring property.
        for (const char *property : {"active-rp", "standby-rp", "active-fp", "standby-fp",
                                     "active-bp"})
            chassis.write_mastership(property, object);
        for (orvex_fru_t fru : {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_FC, ORVEX_FRU_BP}) {
            EXPECT_NE(orvex_resolve_active(nullptr, fru, &loc), 0);
            EXPECT_NE(orvex_resolve_standby(nullptr, fru, &loc), 0);
        }
        for (int slot : kNumbers) EXPECT_EQ(orvex_is_cc_active(slot) & ~1, 0);
    }
}

// Paths from the environment that fit no buffer: every reader refuses
// them with its error, none cuts them into another path.
TEST(ApiRobustness, EnvironmentPathsBeyondEveryBuffer) {
    SimChassis chassis("example");
    // Set before the handle is made, so start-up itself has to cope with paths that are too long
    // and still deliver a handle.
    for (const char *var : {"ORVEX_CPLD_ROOT", "ORVEX_CHASSIS_PATH", "ORVEX_FRU"})
        chassis.set_env(var, kLong.c_str());
    orvex_svcs_handle_t *h = chassis.handle();
    ASSERT_NE(h, nullptr);
    orvex_loc_t loc{};
    // Functions with an error code name the cause. Those that only return a value have to fall
    // back: slot 0 here and context 0 below.
    EXPECT_EQ(orvex_resolve_local(h, &loc), ENAMETOOLONG);
    EXPECT_EQ(orvex_get_local_sup_slot(), 0);
    char buf[16];
    EXPECT_EQ(orvex_board_subtype_str(buf, sizeof buf), ENAMETOOLONG);
    EXPECT_EQ(orvex_get_chassis_propdir_context(), 0u);
    const orvex_loc_t chassis1 = orvex_test::make_loc(ORVEX_FRU_RP, 0, 0, 1);
    orvex_propdir_ctx_t ctx = 0;
    // An explicit chassis number needs a chassis store, and with the path unusable there is none
    // to open.
    EXPECT_EQ(orvex_get_chassis_fru_propdir_context(&chassis1, &ctx), EINVAL);
    EXPECT_EQ(orvex_subslot_virt_addr(0), 0xC0000000u);  // no model file: the default layout
}

// The bay cache is filled whether or not the caller wants the bay.
TEST(ApiRobustness, ResolveBayWithoutAPlaceForTheBay) {
    SimChassis chassis("example");
    chassis.set_env("ORVEX_BAY_LOCAL", "3");
    chassis.set_env("SR_BAY_IS_GLOBAL", "1");
    // The first call has nowhere to put the bay but still has to remember it. The second must then
    // deliver 3 with the same return value, whichever of the two the caller makes first.
    EXPECT_EQ(orvex_resolve_bay(nullptr), 1);
    int32_t bay = -1;
    EXPECT_EQ(orvex_resolve_bay(&bay), 1);
    EXPECT_EQ(bay, 3);
}

// ---- Slot geometry ----

TEST(ApiRobustness, SlotGeometryOfExtremeNumbers) {
    SimChassis chassis("example");
    // A consolidated range whose end wraps past 255.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CON", "10");
    // Ten slots from 250 on end at 259, which is 3 when cut to eight bits. A wrapped end would
    // make low slots such as 0 and 1 look as if they belonged to the consolidated range.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_MIN_SLOT_CON", "250");
    for (orvex_fru_t fru : kAllFrus) {
        SCOPED_TRACE("fru " + std::to_string(fru));
        const int16_t start = orvex_slot_start(fru);
        const int16_t end = orvex_slot_end(fru);
        // An invalid code has no slots: both ends are -1 and the bay count is 0. That makes the
        // range check further down strict for such codes, since start and end of -1 let only -1
        // pass.
        if (!orvex_fru_valid(fru)) {
            EXPECT_EQ(start, -1);
            EXPECT_EQ(end, -1);
            EXPECT_EQ(orvex_slot_relative_end(fru), -1);
            EXPECT_EQ(orvex_chassis_fru_type_max_bays(fru), 0u);
        }
        (void)orvex_slot_end_real(fru);
        (void)orvex_slot_relative_end_real(fru);
        for (int n : kNumbers) {
            SCOPED_TRACE("number " + std::to_string(n));
            // Turns a number relative to the FRU type into an absolute slot. Either it is refused
            // with -1 or the result stays between this type's first and last slot, so it cannot
            // land in another type's range.
            const int16_t abs = orvex_slot_absolute(fru, n);
            EXPECT_TRUE(abs == -1 || (abs >= start && abs <= end)) << abs;
            EXPECT_EQ(orvex_fru_slot_valid(fru, n) & ~1, 0);
            EXPECT_EQ(orvex_fru_bay_valid(fru, n) & ~1, 0);
        }
    }
    for (int n : kNumbers) {
        SCOPED_TRACE("number " + std::to_string(n));
        // The round trip: if n has a relative number, converting that back with the FRU found for
        // n has to give n again. A relative slot without an FRU type would fail the test too.
        const orvex_fru_t fru = orvex_fru_absolute(n);
        EXPECT_TRUE(fru == ORVEX_FRU_NONE || orvex_fru_valid(fru));
        const int16_t rel = orvex_slot_relative(n);
        EXPECT_TRUE(rel == -1 || (fru != ORVEX_FRU_NONE && orvex_slot_absolute(fru, rel) == n));
        EXPECT_EQ(orvex_slot_valid(n) & ~1, 0);
        EXPECT_EQ(orvex_bay_valid(n) & ~1, 0);
        // None of the test numbers lies from 250 to 259, so the answer is 0 for each of them. With
        // a wrapped end, 0 and 1 are the numbers at risk.
        EXPECT_EQ(orvex_is_cc_consolidated(n), 0);
        (void)orvex_get_max_pads_per_slot(n);
        (void)orvex_chassis_number_valid(n);
    }
}

// Every key the example chassis sets, and the flags and address octets it
// leaves out, at one value: 0 (as if absent), the highest values, or the
// sign bit of each width.
std::string extreme_attribute_store(const std::string &value) {
    std::string text;
    // Starts from the keys of the example chassis, so a key added there is covered without a
    // change here.
    std::ifstream example(orvex_test::data_path("chassis/example/pexa.conf"));
    // Keeps the key up to the first blank and replaces the rest: "PEXAKEY_A 4" with value "0x80"
    // becomes "PEXAKEY_A 0x80". Lines that do not start with the key prefix, such as comments, are
    // left out.
    for (std::string line; std::getline(example, line);)
        if (line.rfind("PEXAKEY_", 0) == 0)
            text += line.substr(0, line.find(' ')) + " " + value + "\n";
    for (const char *key :
         {"CLUSTER_ADDR_NODE_BASE", "CLUSTER_ADDR_YVAL", "CLUSTER_ADDR_ZVAL",
          "EOBC_RP_SLOT_BASED_IP", "FMBP_PRESENT", "FOUR_TUPLE_BACKEND",
          "FOUR_TUPLE_INTERFACE_NAME", "LOCAL_IP_XVAL_VELA", "ORVEX_LOC_BAY_RP_FOR_FC",
          "PAIRMESH_VIRTUAL_MODE", "QUAD_SUP_PMX_MODE", "REDUNDANT_RPS", "SINGLE_IOMD_CC",
          "VIRTUAL_SWITCH", "ZEPD_BP_BY_CONFIG"})
        text += std::string("PEXAKEY_CHASSIS_ATTRS_") + key + " " + value + "\n";
    return text;
}

// The store's numbers feed the library's own arithmetic: at their
// extremes no sum, product or table index may overflow.
TEST(ApiRobustness, QueriesOfAnExtremeAttributeStore) {
    // Each value gets a chassis of its own, so nothing read or cached under the previous value by
    // that object is carried over.
    for (const char *value : {"0", "0xFFFFFFFF", "0x80", "0x8000", "0x80000000"}) {
        SCOPED_TRACE(value);
        SimChassis chassis("example");
        chassis.write("pexa.conf", extreme_attribute_store(value));
        // The file has to be written and the variable set before pexa_sim_reload(), which is what
        // brings the new values in.
        chassis.set_env("ORVEX_PEXA_FILE", (chassis.root() + "/pexa.conf").c_str());
        // The local FRU and slot are fixed through the environment, so identity does not depend on
        // the spoilt attributes.
        chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
        chassis.set_env("ORVEX_SLOT_LOCAL", "0");
        pexa_sim_reload();
        for (auto query : {orvex_chassis_max_rps_pf, orvex_chassis_max_fps_pf,
                           orvex_chassis_max_ccs_pf, orvex_chassis_max_fcs_pf,
                           orvex_chassis_max_bps_pf, orvex_max_chassis_count_per_pf})
            EXPECT_LE(query(), 510u);
        // No expectation on the numbers. The calls run so that a sanitizer build can notice an
        // overflow inside them, and the same goes for the other discarded results in this test.
        for (auto query : {orvex_chassis_max_pfus, orvex_max_slots_per_pf,
                           orvex_chassis_max_ccs_real, orvex_get_chassis_max_pads_per_cc})
            (void)query();
        for (auto predicate :
             {orvex_platform_is_distributed_serdes_mgr, orvex_platform_is_centralized_model,
              orvex_platform_is_pairmesh_virtual_enabled, orvex_platform_is_fixed_rp_switch,
              orvex_platform_is_fixed_rp_and_bp_fru_enabled, orvex_platform_has_bp_fru,
              orvex_is_quadsup_pmx_mode_supported, orvex_platform_is_virtual_switch,
              orvex_platform_has_fm_bp, orvex_is_remote_chassis_ha,
              orvex_platform_has_redundant_cc, orvex_platform_has_redundant_switch,
              orvex_is_local_fru_bp, orvex_platform_supports_multi_chassis,
              orvex_platform_is_eobc_dual_subnets, orvex_is_4_tuple_scheme_enabled,
              orvex_is_4_tuple_interface_name_scheme_enabled,
              orvex_chassis_configured_for_standby_zep,
              orvex_chassis_configured_for_sw_standby_zep,
              orvex_platform_is_zepd_bp_enabled_by_config})
            EXPECT_EQ(predicate() & ~1, 0);
        EXPECT_NE(orvex_resolve_active_rp_property(), nullptr);
        EXPECT_NE(orvex_resolve_standby_rp_property(), nullptr);
        (void)orvex_rp_first_if_idx();
        (void)orvex_bp_first_if_idx();
        (void)orvex_slot_relative_end_max();
        services_trace_init();
        // The handle is made after the reload, so start-up runs on the extreme values as well.
        ASSERT_NE(chassis.handle(), nullptr);
        EXPECT_NE(orvex_propdir_context(), 0u);
        for (orvex_fru_t fru : kAllFrus) {
            (void)orvex_slot_end_real(fru);
            (void)orvex_global_slot_end(fru);
            (void)orvex_chassis_fru_type_max_bays(fru);
            // The same number goes in as slot and as chassis, both narrowed to 16 bits where the
            // field or parameter has that width, and in full width where the function takes an
            // int.
            for (int n : kNumbers) {
                (void)orvex_slot_absolute(fru, n);
                (void)orvex_fru_slot_valid(fru, n);
                (void)orvex_fru_bay_valid(fru, n);
                (void)orvex_is_vslot_in_range(static_cast<int16_t>(n), fru, n);
                const orvex_loc_t loc{fru, static_cast<int16_t>(n), 0, static_cast<int16_t>(n), 0};
                (void)orvex_global_location_to_absolute(&loc);
                (void)orvex_get_role_addr(1, loc, 1);
                (void)orvex_get_pri_roleaddr(fru, static_cast<int16_t>(n));
            }
        }
        for (int n : kNumbers) {
            (void)orvex_slot_relative(n);
            (void)orvex_get_max_pads_per_slot(n);
            (void)orvex_is_cc_active(n);
            orvex_loc_t loc{};
            orvex_global_absolute_to_location(n, &loc);
            (void)orvex_get_fru_location(static_cast<uint32_t>(n), &loc);
            // The function takes no length, so the buffer has to have the size its constant
            // promises.
            char buf[ORVEX_ANYSLOT_STR_LEN];
            (void)orvex_anyslot_to_string(n, "", buf);
        }
    }
}

// ---- Multi-chassis systems ----

class MultiChassisRobustness : public ::testing::Test {
protected:
    // `process_` is built from the path of `copy_`, so `copy_` has to be declared first: members
    // are initialised in the order of declaration, whatever the constructor lists. Destruction
    // runs the other way, and the process goes before the directory it uses.
    MultiChassisRobustness() : process_(mc_test::Placement{copy_.path(), 1}) {}
    // ASSERT macros return from the enclosing function, which a constructor does not allow. A
    // fatal failure here also keeps the test body from running without a handle.
    void SetUp() override { ASSERT_NE(process_.open_handle(), nullptr); }
    mc_test::ModelCopy copy_{"two-chassis"};
    mc_test::PlacedProcess process_;
};

// Every answer is -1 or a number of the record's own FRU type: no sum may
// wrap into another type's block, or below -1.
TEST_F(MultiChassisRobustness, GlobalNumbersNeverWrap) {
    // Upper bound for global numbers, itself excluded: valid answers run from 0 to size - 1.
    const int16_t size = orvex_max_abs_slot_number();
    for (orvex_fru_t fru : kAllFrus) {
        if (!orvex_fru_valid(fru)) {
            EXPECT_EQ(orvex_global_slot_start(fru), -1);
            EXPECT_EQ(orvex_global_slot_end(fru), -1);
        }
        // Chassis and slot vary independently, 25 pairs per FRU code. That finds sums such as a
        // large chassis offset plus a negative slot, which records with one shared value would
        // miss.
        for (int16_t chassis : kFields) {
            for (int16_t slot : kFields) {
                const orvex_loc_t loc{fru, slot, 0, chassis, 0};
                SCOPED_TRACE(describe_loc(loc));
                const int16_t g = orvex_global_location_to_absolute(&loc);
                // Being in range is not enough. The number must also decode to the FRU type it was
                // made from, or a slot that is too high could pass as the first slot of the next
                // type.
                EXPECT_TRUE(g == -1 || (g >= 0 && g < size &&
                                        orvex_global_absolute_to_fru_type(g) == fru))
                    << g;
            }
            uint16_t first = 0, last = 0;
            // Both outputs are optional, so the call is repeated without them.
            orvex_get_virtual_slot_range(chassis, fru, &first, &last);
            orvex_get_virtual_slot_range(chassis, fru, nullptr, nullptr);
            for (int v : kNumbers) EXPECT_EQ(orvex_is_vslot_in_range(chassis, fru, v) & ~1, 0);
        }
    }
    for (int g : kNumbers) {
        const orvex_fru_t fru = orvex_global_absolute_to_fru_type(g);
        EXPECT_TRUE(fru == ORVEX_FRU_NONE || orvex_fru_valid(fru)) << g;
        orvex_loc_t loc{};
        // Three targets for the same number: a record, no record and the sentinel. The last two
        // must be left alone, because neither points at memory to fill.
        orvex_global_absolute_to_location(g, &loc);
        orvex_global_absolute_to_location(g, nullptr);
        orvex_global_absolute_to_location(g, ORVEX_LOC_LOCAL);
    }
    EXPECT_EQ(orvex_global_loc_valid(nullptr), 0);
    EXPECT_EQ(orvex_global_loc_valid(ORVEX_LOC_LOCAL), 0);
    for (const orvex_loc_t &loc : hostile_locations())
        EXPECT_EQ(orvex_global_loc_valid(&loc) & ~1, 0) << describe_loc(loc);
}

TEST_F(MultiChassisRobustness, ChassisQueriesRefuseMissingArguments) {
    // Neither 0 nor 1, so any write by a refused call shows in the check after the loop.
    int flag = 7;
    for (const orvex_loc_t *missing : {static_cast<const orvex_loc_t *>(nullptr),
                                       static_cast<const orvex_loc_t *>(ORVEX_LOC_LOCAL)}) {
        EXPECT_EQ(orvex_is_location_on_member_chassis(missing, &flag), EINVAL);
        EXPECT_EQ(orvex_is_location_on_controller_chassis(missing, &flag), EINVAL);
        EXPECT_EQ(orvex_is_location_on_global_active_chassis(missing, &flag), EINVAL);
        char buf[8];
        EXPECT_EQ(orvex_location_get_chassis_property(missing, "rp_slot", buf, sizeof buf), EINVAL);
    }
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(orvex_am_i_global_active(nullptr), EINVAL);
    EXPECT_EQ(orvex_platform_is_zepd_bp_launched(nullptr), EINVAL);
    orvex_loc_t loc{};
    for (orvex_loc_t *missing : {static_cast<orvex_loc_t *>(nullptr), ORVEX_LOC_LOCAL}) {
        EXPECT_EQ(orvex_resolve_global_location(nullptr, missing), EINVAL);
        EXPECT_EQ(orvex_resolve_node_location(nullptr, missing), EINVAL);
        // Valid FRU codes are included: a good FRU must not hide the missing record. The role 5
        // below is wrong as well, and both errors lead to the same code.
        for (orvex_fru_t fru : kAllFrus) {
            EXPECT_EQ(orvex_resolve_global_active(nullptr, fru, missing), EINVAL);
            EXPECT_EQ(orvex_resolve_global_standby(nullptr, fru, missing), EINVAL);
            EXPECT_EQ(orvex_resolve_global_role(nullptr, fru, 5, missing), EINVAL);
        }
    }
    // Now the record is good and the FRU is not. The global resolutions return EINVAL for it,
    // unlike orvex_resolve_active() and orvex_resolve_standby(), which stop the process for such
    // codes; see the death test at the end.
    for (orvex_fru_t fru : kBadFrus) {
        EXPECT_EQ(orvex_resolve_global_active(nullptr, fru, &loc), EINVAL);
        EXPECT_EQ(orvex_resolve_global_standby(nullptr, fru, &loc), EINVAL);
    }
    const orvex_loc_t rp = mc_test::make_loc(ORVEX_FRU_RP, 0, 0, 1);
    for (const orvex_loc_t &l : {rp}) {
        // The counterpart of the first loop: the location is good and the output is missing.
        EXPECT_EQ(orvex_is_location_on_member_chassis(&l, nullptr), EINVAL);
        EXPECT_EQ(orvex_is_location_on_controller_chassis(&l, nullptr), EINVAL);
        EXPECT_EQ(orvex_is_location_on_global_active_chassis(&l, nullptr), EINVAL);
        EXPECT_EQ(orvex_location_get_chassis_property(&l, nullptr, nullptr, 0), EINVAL);
        // One byte holds the terminator and nothing else, so the property cannot fit. The call
        // says ENOSPC and still leaves an empty string behind.
        Block one(1);
        EXPECT_EQ(orvex_location_get_chassis_property(&l, "chassis_role", one.get(), 1), ENOSPC);
        EXPECT_TRUE(one.terminated());
        for (const std::string &property : hostile_texts()) {
            Block buf(32);
            // The property is a name inside the chassis store. An empty name, a blank or one that
            // climbs with "../.." must not deliver a value.
            EXPECT_NE(orvex_location_get_chassis_property(&l, property.c_str(), buf.get(), 32), 0);
        }
    }
}

TEST_F(MultiChassisRobustness, ChassisQueriesOfExtremeNumbers) {
    for (const orvex_loc_t &loc : hostile_locations()) {
        SCOPED_TRACE(describe_loc(loc));
        int flag = 0;
        (void)orvex_is_location_on_member_chassis(&loc, &flag);
        (void)orvex_is_location_on_controller_chassis(&loc, &flag);
        (void)orvex_is_location_on_global_active_chassis(&loc, &flag);
        Block buf(32);
        (void)orvex_location_get_chassis_property(&loc, "rp_slot", buf.get(), 32);
        char state[ORVEX_ICS_STATE_LEN];
        // The state text is optional. The casts turn -1 into the largest unsigned number, so a
        // range check in signed arithmetic would not catch it.
        EXPECT_EQ(orvex_is_ics_online(static_cast<unsigned>(loc.chassisnum),
                                      static_cast<unsigned>(loc.slotnum), nullptr),
                  0);
        (void)orvex_is_ics_online(static_cast<unsigned>(loc.chassisnum),
                                  static_cast<unsigned>(loc.slotnum), state);
    }
    for (int n : kNumbers) {
        const int16_t slot = orvex_global_chassis_get_rp_slot(n);
        // -1 stands for "none"; otherwise only slots 0 and 1 are possible.
        EXPECT_TRUE(slot == -1 || (slot >= 0 && slot < 2)) << n;
        for (int m : kNumbers) {
            EXPECT_EQ(orvex_is_switch_slot_global_active(n, m) & ~1, 0);
            EXPECT_EQ(orvex_is_switch_slot_global_standby(n, m) & ~1, 0);
            (void)orvex_is_slot_ics(static_cast<unsigned>(n), static_cast<unsigned>(m));
        }
        (void)orvex_is_slot_ics_local(n);
        orvex_set_ics_post_skipped(n);
    }
    for (orvex_role_t global_role : {0u, 2u, 0xFFFFFFFFu}) {
        // The fourth argument is the in-chassis role: first an impossible one, then 1, then 0. For
        // none of them may the answer leave 0 and 1.
        for (orvex_fru_t fru : kAllFrus) {
            for (int n : kNumbers) {
                int err = 0;
                EXPECT_EQ(orvex_fru_is_local(global_role, n, fru, 0xFFFFFFFFu, n, &err) & ~1, 0);
                // A bad FRU has to be reported through the error variable, because the return
                // value 0 alone would read as "not local".
                if (!orvex_fru_valid(fru)) { EXPECT_EQ(err, EINVAL); }
                EXPECT_EQ(orvex_fru_is_local(global_role, n, fru, 1, n, nullptr) & ~1, 0);
                // An error that is already set wins, as in the name conversions: the answer is 0
                // and the old code stays.
                err = EIO;
                EXPECT_EQ(orvex_fru_is_local(global_role, n, fru, 0, n, &err), 0);
                EXPECT_EQ(err, EIO);
            }
        }
    }
}

// Explicit chassis numbers are allowed here; those beyond the plan give 0.
TEST_F(MultiChassisRobustness, AddressesOfExtremeChassis) {
    for (const orvex_loc_t &loc : hostile_locations()) {
        SCOPED_TRACE(describe_loc(loc));
        for (int flag : {0, 1}) {
            const uint32_t addr = ntohl(orvex_get_slot_addr(flag, loc, flag));
            EXPECT_TRUE(addr == 0 || (addr >> 24) == 10) << addr;
        }
        uint32_t addr = 0;
        const int rc = orvex_location_get_addr(&loc, &addr);
        EXPECT_TRUE(rc == 0 || rc == EINVAL) << rc;
        (void)orvex_get_slot_addr_for_eobc_v2(0, &loc);
        orvex_propdir_ctx_t ctx = 0;
        for (const std::string &fru : hostile_texts()) {
            orvex_test::ScopedEnv local_fru("ORVEX_FRU", fru.c_str());
            const int ctx_rc = orvex_get_chassis_fru_propdir_context(&loc, &ctx);
            // Whatever text ORVEX_FRU holds, a chassis number beyond the count is refused. For the
            // others the result may depend on that text.
            if (loc.chassisnum > 2) { EXPECT_EQ(ctx_rc, EINVAL); }
        }
    }
}

// Store values are another process's writing: long, binary or out of
// range, they are refused, never cut into a number.
TEST_F(MultiChassisRobustness, HostileStoreValues) {
    // The two stores the in-chassis standby code opens itself.
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_QUAD_SUP_PMX_MODE", "true");
    const std::string root = process_.sysroot();
    // The directories have to exist before the loop, since the stream below creates a file but no
    // directory.
    std::filesystem::create_directories(root + "/tmp/cc/propdir/post/1");
    std::filesystem::create_directories(root + "/tmp/chassis/local/RPR/ic_standby");
    for (const std::string &value : hostile_texts()) {
        SCOPED_TRACE("value of " + std::to_string(value.size()) + " bytes");
        for (const char *rel : {"my_chassis_number", "1/chassis_role", "1/rp_slot",
                                "mastership/global-active-rp", "mastership/global-standby-rp",
                                "bootstrap_launch_zepd_bp", "1/RPR/ic_standby/slot",
                                "1/RPR/ic_standby/state", "cluster_mgr/node_num"})
            copy_.set(1, rel, value);
        // The stream is a temporary and closes at the end of the statement, so the value is on
        // disk before the first query reads it.
        std::ofstream(root + "/tmp/chassis/local/RPR/ic_standby/slot") << value;
        // Prefilled with a terminated text, so the check after the loop holds when nothing is
        // written and fails when a longer value fills the buffer without a terminator.
        char state[ORVEX_ICS_STATE_LEN] = "unchanged";
        for (int n : kNumbers) {
            EXPECT_EQ(orvex_is_ics_online(1, static_cast<unsigned>(n), state) & ~1, 0);
            EXPECT_EQ(orvex_is_slot_ics_local(n) & ~1, 0);
            orvex_set_ics_post_skipped(n);
        }
        EXPECT_TRUE(memchr(state, '\0', sizeof state) != nullptr);
        (void)orvex_my_chassis_number();
        (void)orvex_active_chassis_number();
        const int16_t rp_slot = orvex_global_chassis_get_rp_slot(1);
        EXPECT_TRUE(rp_slot >= -1 && rp_slot < 2) << rp_slot;
        const orvex_loc_t one = mc_test::make_loc(ORVEX_FRU_RP, 0, 0, 1);
        int flag = 0;
        (void)orvex_is_location_on_member_chassis(&one, &flag);
        orvex_loc_t loc{};
        EXPECT_NE(orvex_resolve_global_active(nullptr, ORVEX_FRU_RP, &loc), 0);
        EXPECT_NE(orvex_resolve_global_standby(nullptr, ORVEX_FRU_RP, &loc), 0);
        int launched = 0;
        // An unreadable launch mark is not an answer of "no": the caller is told to try again
        // later.
        EXPECT_EQ(orvex_platform_is_zepd_bp_launched(&launched), EAGAIN);
        // The overrides come after the store queries, which would otherwise read them in place of
        // the store. They end with each round, so the next value starts without them.
        orvex_test::ScopedEnv chassis_num("ORVEX_CHASSIS_NUM", value.c_str());
        orvex_test::ScopedEnv node("BOOTFW_CLUSTER_NODE_ID", value.c_str());
        orvex_test::ScopedEnv zep("ORVEX_DUAL_ZEP_REQUESTED", value.c_str());
        (void)orvex_resolve_node_location(nullptr, &loc);
        (void)orvex_am_i_global_active(&flag);
        EXPECT_EQ(orvex_chassis_configured_for_sw_standby_zep() & ~1, 0);
    }
}

TEST_F(MultiChassisRobustness, InterfaceNamesOfHostileTexts) {
    Block out(ORVEX_IF_NAME_LEN);
    // Here 0 means "not converted", which is also the answer when the input or the output is
    // missing.
    EXPECT_EQ(orvex_platform_convert_to_bp_owned_if_name(nullptr, out.get()), 0);
    EXPECT_EQ(orvex_platform_convert_to_bp_owned_if_name("Ethernet1/0/1", nullptr), 0);
    EXPECT_EQ(orvex_platform_modify_bp_owned_if_name(5, nullptr, out.get()), 0);
    EXPECT_EQ(orvex_platform_modify_bp_owned_if_name(5, "Ethernet0/1", nullptr), 0);
    std::vector<std::string> names = hostile_texts();
    names.push_back("Port-channel" + kLong);
    // 63 characters, 64 with the terminator, and the digit in last place. The names after it have
    // a number but no slash, or nothing except a number.
    names.push_back(std::string(62, 'e') + "1");
    names.push_back("Ethernet1");
    names.push_back("9");
    for (const std::string &name : names) {
        SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes");
        for (uint64_t idx : {uint64_t{0}, uint64_t{2}, uint64_t{1022}, UINT64_MAX}) {
            Block a(ORVEX_IF_NAME_LEN), b(ORVEX_IF_NAME_LEN);
            // The output is examined only when the function claims a conversion. New blocks in
            // each round keep a terminator from an earlier name from passing the check.
            if (orvex_platform_convert_to_bp_owned_if_name(name.c_str(), a.get()) == 1) {
                EXPECT_TRUE(a.terminated());
            }
            if (orvex_platform_modify_bp_owned_if_name(idx, name.c_str(), b.get()) == 1) {
                EXPECT_TRUE(b.terminated());
            }
            EXPECT_EQ(orvex_if_idx_from_bp(idx) & ~1, 0);
            EXPECT_EQ(orvex_if_idx_from_rp(idx) & ~1, 0);
        }
    }
}

// ---- Text forms ----

TEST(ApiRobustness, LocationTextsInEveryBufferSize) {
    SimChassis chassis("example");
    std::vector<orvex_loc_t> locs = hostile_locations();
    // The length is a signed int. A negative one converted to size_t would become huge and disable
    // each bounds check, so it must be refused before that, as zero is.
    for (int buflen : {INT_MIN, -1, 0}) {
        Block buf(8);
        EXPECT_EQ(orvex_location_to_str(&locs[0], buf.get(), buflen), EINVAL);
        EXPECT_EQ(orvex_global_location_to_str(&locs[0], buf.get(), buflen), EINVAL);
        EXPECT_EQ(orvex_loc_get_chassis_string(buf.get(), buflen, &locs[0]), -1);
    }
    Block any(8);
    EXPECT_EQ(orvex_location_to_str(nullptr, any.get(), 8), EINVAL);
    EXPECT_EQ(orvex_location_to_str(&locs[0], nullptr, 8), EINVAL);
    EXPECT_EQ(orvex_global_location_to_str(ORVEX_LOC_LOCAL, any.get(), 8), EINVAL);
    EXPECT_EQ(orvex_loc_get_chassis_string(nullptr, 8, &locs[0]), -1);
    EXPECT_EQ(orvex_loc_get_chassis_string(any.get(), 8, ORVEX_LOC_LOCAL), -1);
    // An attribute that goes into the location text, made longer than each buffer used below. It
    // is set only after the argument checks, which do not need it.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_PLOGD_LOC_STR_ENT", kLong.c_str());
    for (const orvex_loc_t &loc : locs) {
        for (int buflen : {1, 2, 5, 32}) {
            SCOPED_TRACE(describe_loc(loc) + " in " + std::to_string(buflen) + " bytes");
            Block a(static_cast<size_t>(buflen)), b(static_cast<size_t>(buflen)),
                c(static_cast<size_t>(buflen));
            const int rc = orvex_location_to_str(&loc, a.get(), buflen);
            EXPECT_TRUE(rc == 0 || rc == ENOSPC || rc == EINVAL) << rc;
            // ENOSPC still promises a terminated, shortened text; with EINVAL nothing is said
            // about the buffer. At length 1 that text is the empty string.
            if (rc != EINVAL) { EXPECT_TRUE(a.terminated()); }
            (void)orvex_global_location_to_str(&loc, b.get(), buflen);
            // The example chassis gives no chassis string for any of these records, so the answer
            // is -1 at each length.
            EXPECT_EQ(orvex_loc_get_chassis_string(c.get(), buflen, &loc), -1);
        }
    }
    // The missing scheme is reported first, with ENOENT; the null buffer and the negative length
    // do not turn it into EINVAL.
    EXPECT_EQ(orvex_location_to_str_scheme(nullptr, nullptr, INT_MIN), ENOENT);
    EXPECT_EQ(orvex_location_to_nv_scheme(ORVEX_LOC_LOCAL, nullptr), EINVAL);
}

TEST(ApiRobustness, SlotTextsOfHostileTextsAndNumbers) {
    SimChassis chassis("example");
    std::vector<std::string> texts = hostile_texts();
    // Leading blanks, a sign and a hex prefix around 0x7fff, which is 32767 and the largest
    // int16_t. The next text, 0x8000, is one more, and the last has a stray byte after a good
    // digit.
    texts.push_back("  +0x7fff");
    texts.push_back("0x8000");
    texts.push_back("1\x01");
    for (const std::string &t : texts) {
        int err = 0;
        const int16_t slot = orvex_string_to_slot(t.c_str(), &err);
        // Value and error have to agree. Either the text is refused with -1 and an error, or the
        // slot is 0 or more and the error stays 0. The text "-1" therefore cannot pass as a
        // successful -1.
        EXPECT_TRUE((slot == -1 && err != 0) || (slot >= 0 && err == 0)) << slot;
        // Bays follow the same rules as slots, and the error pointer may be null.
        EXPECT_EQ(orvex_string_to_bay(t.c_str(), nullptr), slot);
    }
    for (int n : kNumbers) {
        // 12 bytes are just enough for the longest int: "-2147483648" has 11 characters plus the
        // terminator. With 1 byte there is room for no digit at all.
        for (unsigned len : {0u, 1u, 2u, 12u}) {
            SCOPED_TRACE(std::to_string(n) + " in " + std::to_string(len) + " bytes");
            Block a(len), b(len);
            int err = 0;
            orvex_slot_to_string(len ? a.get() : nullptr, len, n, &err);
            EXPECT_TRUE(err == 0 || err == EINVAL || err == ERANGE);
            err = 0;
            orvex_bay_to_string(b.get(), len, static_cast<int16_t>(n), &err);
            if (len == 0) { EXPECT_EQ(err, EINVAL); }
            // Success implies a terminated text; on an error the content is not looked at.
            if (err == 0) { EXPECT_TRUE(b.terminated()); }
        }
        for (const char *tuple : {"false", "true"}) {
            chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_BACKEND", tuple);
            for (const char *prefix : {static_cast<const char *>(nullptr), "", kLong.c_str(),
                                       kBinary.c_str()}) {
                // The function takes no length and has to keep to this constant by itself, even
                // with a prefix of 10240 characters. It returns the buffer it was given, so calls
                // can stand inside an argument list.
                Block buf(ORVEX_ANYSLOT_STR_LEN);
                EXPECT_EQ(orvex_anyslot_to_string(n, prefix, buf.get()), buf.get());
                EXPECT_TRUE(buf.terminated());
            }
        }
        EXPECT_EQ(orvex_anyslot_to_string(n, "", nullptr), nullptr);
    }
}

TEST(ApiRobustness, NameValuePairsOfEveryKind) {
    locsvcs_free_nvpair(nullptr);
    locsvcs_free_nvlist(nullptr);
    // A count without an array. The release must not walk five entries from a null pointer, and it
    // leaves the count as it was.
    locsvcs_nvlist_t empty{5, nullptr};
    locsvcs_free_nvlist(&empty);
    EXPECT_EQ(empty.count, 5u);
    // Taken from the platform's allocator because locsvcs_free_nvpair() releases the text at the
    // end of the test. The additional byte is for the terminator.
    char *long_text = static_cast<char *>(__tavlok_malloc(kLong.size() + 1, "BYTE", "test"));
    ASSERT_NE(long_text, nullptr);
    memcpy(long_text, kLong.c_str(), kLong.size() + 1);
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
        locsvcs_nvpair_t pair{};
        pair.type = type;
        pair.value.u32 = 0xFFFFFFFFu;
        // For the string kind the value becomes a null pointer, which both the conversion and the
        // release at the end of this loop then have to accept.
        if (type == LOCSVCS_NV_STRING) pair.value.str = nullptr;
        const bool known = type >= LOCSVCS_NV_UINT32 && type <= LOCSVCS_NV_CHAR;
        for (unsigned len : {0u, 1u, 2u, 3u, 64u}) {
            SCOPED_TRACE("kind " + std::to_string(type) + " in " + std::to_string(len) + " bytes");
            Block buf(len);
            const int rc = locsvcs_get_value_nvvalue_string(&pair, len ? buf.get() : nullptr, len);
            // Fewer than 2 bytes are refused even for a known kind, and an unknown kind is refused
            // at each length. All other calls must leave a terminated text, whether or not the
            // value fitted.
            if (!known || len < 2) { EXPECT_EQ(rc, EINVAL); }
            else { EXPECT_TRUE(buf.terminated()); }
            EXPECT_EQ(locsvcs_get_value_nvvalue_string(nullptr, buf.get(), len), EINVAL);
        }
        locsvcs_free_nvpair(&pair);
    }
    locsvcs_nvpair_t text{LOCSVCS_NV_STRING, nullptr, {}};
    text.value.str = long_text;
    Block buf(16);
    const int rc = locsvcs_get_value_nvvalue_string(&text, buf.get(), 16);
    EXPECT_TRUE(rc == 0 || rc == ENOSPC);
    // One byte less than the buffer could hold: of 16 bytes the text fills 14, then comes the
    // terminator. This agrees with 2 being the smallest length accepted above.
    EXPECT_EQ(strlen(buf.get()), 14u);
    locsvcs_free_nvpair(&text);
    // The pair owned the text. The pointer is cleared with the release, so releasing the pair a
    // second time would find nothing to free.
    EXPECT_EQ(text.value.str, nullptr);
}

TEST(ApiRobustness, SortingAndConnectionNamesOfHostileArrays) {
    SimChassis chassis("example");
    std::vector<orvex_loc_t> locs = hostile_locations();
    // 9 is no index into an array of four, so an entry written by a refused call stands out.
    unsigned order[4] = {9, 9, 9, 9};
    for (int n : {0, -1, INT_MIN}) {
        EXPECT_EQ(orvex_location_sort(locs.data(), n, order, nullptr), EINVAL);
        EXPECT_EQ(order[0], 9u);
    }
    EXPECT_EQ(orvex_location_sort(nullptr, 4, nullptr, nullptr), EINVAL);
    EXPECT_EQ(orvex_location_sort(ORVEX_LOC_LOCAL, 4, order, nullptr), EINVAL);
    // Room for one index per record, 40 here. The second sort passes no index array, which is
    // allowed; the null comparison argument is used in both.
    std::vector<unsigned> indices(locs.size());
    const int count = static_cast<int>(locs.size());
    EXPECT_EQ(orvex_location_sort(locs.data(), count, indices.data(), nullptr), 0);
    EXPECT_EQ(orvex_location_sort(locs.data(), count, nullptr, nullptr), 0);

    int err = 0;
    // Arrays that exist but whose entries are unusable, as opposed to the null array further down.
    // They have two entries, so the largest count in the loop stays inside them.
    orvex_loc_t *none[2] = {nullptr, nullptr};
    orvex_loc_t *local[2] = {ORVEX_LOC_LOCAL, ORVEX_LOC_LOCAL};
    Block out(64);
    for (int n : {INT_MIN, -1, 1, 2}) {
        // Cleared each time because an error that is already set is kept, and the EINVAL of the
        // previous call would hide a missing check.
        err = 0;
        construct_canonical_connection_path_name(n, "d", none, out.get(), 64, &err);
        EXPECT_EQ(err, EINVAL);
        err = 0;
        construct_canonical_connection_path_name(n, "d", local, out.get(), 64, &err);
        EXPECT_EQ(err, EINVAL);
    }
    err = 0;
    construct_canonical_connection_path_name(1, "d", nullptr, out.get(), 64, &err);
    EXPECT_EQ(err, EINVAL);
    for (const orvex_loc_t &a : locs) {
        for (const std::string &domain : hostile_texts()) {
            for (size_t outlen : {size_t{0}, size_t{1}, size_t{64}}) {
                // The array takes pointers to records that may be changed, and `a` is const, so
                // both ends are copies. They are equal, which gives a connection from a location
                // to itself.
                orvex_loc_t first = a, second = a;
                orvex_loc_t *pair[2] = {&first, &second};
                Block name(outlen);
                err = 0;
                construct_canonical_connection_path_name(2, domain.c_str(), pair, name.get(),
                                                         outlen, &err);
                // The domain text decides together with the length: no error, a name that does not
                // fit, or something that was not found. A record out of range must not lead to a
                // fourth code.
                EXPECT_TRUE(err == 0 || err == ENOSPC || err == ENOENT) << err;
                if (err == 0) { EXPECT_TRUE(name.terminated()); }
                err = EIO;  // an error already there is kept
                construct_canonical_connection_path_name(1, domain.c_str(), pair, name.get(),
                                                         outlen, &err);
                EXPECT_NE(err, 0);
            }
        }
    }
}

// ---- Internal addressing ----

TEST(ApiRobustness, AddressesOfExtremeLocations) {
    SimChassis chassis("example");
    // Fixes the local identity as RP slot 1, so the calls for the local sentinel further down have
    // an address to give.
    chassis.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
    chassis.set_env("ORVEX_SLOT_LOCAL", "1");
    // These attributes switch on optional branches of the address code, so the extreme numbers
    // reach them as well.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC", "true");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_REDUNDANT_RPS", "true");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_EOBC_RP_SLOT_BASED_IP", "true");
    ASSERT_NE(chassis.handle(), nullptr);
    auto first_octet_ok = [](uint32_t net) {
        return net == 0 || (ntohl(net) >> 24) == 10;
    };
    // By value, because the chassis number of each copy is changed.
    for (orvex_loc_t loc : hostile_locations()) {
        loc.chassisnum = -1;  // an explicit chassis needs a multi-chassis platform
        SCOPED_TRACE(describe_loc(loc));
        // The flags are plain ints, so INT_MIN is tried as a nonzero value that is not 1.
        for (int flag : {0, 1, INT_MIN}) {
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr(flag, loc, flag)));
            EXPECT_TRUE(first_octet_ok(orvex_get_role_addr(flag, loc, flag)));
        }
        for (int subnet : kNumbers) {
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc(subnet, loc)));
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc_v2(subnet, &loc)));
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc_v2(subnet, nullptr)));
            EXPECT_TRUE(first_octet_ok(orvex_get_slot_addr_for_eobc_v2(subnet, ORVEX_LOC_LOCAL)));
        }
        uint32_t addr = 0;
        const int rc = orvex_location_get_addr(&loc, &addr);
        EXPECT_TRUE(rc == 0 || rc == EINVAL) << rc;
        EXPECT_TRUE(first_octet_ok(orvex_get_pri_roleaddr(loc.fru, loc.slotnum)));
        // The function may write the bay into the record, and `loc` is still the loop's record.
        // With a bay this large nothing is expected to be set, hence 0.
        orvex_loc_t copy = loc;
        EXPECT_EQ(orvex_loc_set_bay_for_fc(&copy, 0xFFFFFFFFu), 0);
    }
    uint32_t addr = 0;
    EXPECT_EQ(orvex_location_get_addr(nullptr, &addr), EINVAL);
    EXPECT_EQ(orvex_location_get_addr(ORVEX_LOC_LOCAL, nullptr), EINVAL);
    // As an input the sentinel is allowed and means this board, unlike in the resolutions, where
    // the record is an output. The line before fails only because of the missing result pointer.
    EXPECT_EQ(orvex_location_get_addr(ORVEX_LOC_LOCAL, &addr), 0);
    // Board models whose every bay has a window, and texts of no model.
    chassis.set_env("ORVEX_BOARDIO_KESTREL_REG0", "0xC8000000");
    for (const std::string &subtype : {std::string("7TF"), std::string("6VB"), kLong, kBinary}) {
        chassis.write_cpld("board_subtype", subtype);
        // The long subtype is paired with a binary platform type, so one round has no readable
        // model at all; the other rounds keep "qan".
        chassis.write_cpld("platform_type", subtype == kLong ? kBinary : "qan");
        for (int n : kNumbers) (void)orvex_subslot_virt_addr(n);
    }
    for (int n : kNumbers) {
        (void)orvex_get_slot_baddr(n);
        (void)orvex_get_role_baddr(n);
        // Neither null nor the sentinel is a record that could take a bay, so the answer is 0 for
        // each number.
        EXPECT_EQ(orvex_loc_set_bay_for_fc(nullptr, static_cast<unsigned>(n)), 0);
        EXPECT_EQ(orvex_loc_set_bay_for_fc(ORVEX_LOC_LOCAL, static_cast<unsigned>(n)), 0);
    }
    // Overrides that are no address.
    const orvex_loc_t rp1 = orvex_test::make_loc(ORVEX_FRU_RP, 1, 0);
    for (const std::string &value : hostile_texts()) {
        // The variable name carries the FRU and the slot of `rp1`. An override that is no address
        // makes the call fail; falling back to the computed address would hide a wrong setting.
        orvex_test::ScopedEnv override_addr("ORVEX_IPADDR_RP_1", value.c_str());
        EXPECT_EQ(orvex_location_get_addr(&rp1, &addr), EINVAL);
    }
}

// Every form of the plan decodes, into a record, into nothing, and never
// through the sentinel.
TEST(ApiRobustness, AddressDecodingOfTheWholePlan) {
    SimChassis chassis("example");
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_ORVEX_LOC_BAY_RP_FOR_FC", "true");
    ASSERT_NE(chassis.handle(), nullptr);
    // 9 x 6 x 9 values, 486 addresses. Each octet is tried at both ends of its range and on both
    // sides of certain steps, such as 127 and 128.
    for (uint32_t b : {0u, 1u, 2u, 3u, 4u, 127u, 128u, 200u, 255u}) {
        for (uint32_t c : {0u, 1u, 5u, 6u, 7u, 255u}) {
            for (uint32_t d : {0u, 1u, 2u, 6u, 7u, 99u, 100u, 150u, 255u}) {
                // Built in host byte order, with 10 in the top octet: b = 1, c = 5, d = 2 give
                // 0x0A010502.
                const uint32_t addr = (10u << 24) | (b << 16) | (c << 8) | d;
                SCOPED_TRACE(std::to_string(addr));
                orvex_loc_t loc{};
                (void)orvex_get_fru_location(addr, &loc);
                (void)orvex_get_fru_location(addr, nullptr);
                // A valid address does not make the sentinel a place to write to, so it is refused
                // for the whole plan. A null record on the line before is allowed and only drops
                // the result.
                EXPECT_EQ(orvex_get_fru_location(addr, ORVEX_LOC_LOCAL), EINVAL);
            }
        }
    }
    orvex_loc_t loc{};
    EXPECT_EQ(orvex_get_fru_location(0, &loc), EINVAL);
    EXPECT_EQ(orvex_get_fru_location(0xFFFFFFFFu, &loc), EINVAL);
}

TEST(ApiRobustness, AddressTextsOfHostileTexts) {
    // Known contents, checked at the end: after all the refused texts the first byte and the
    // family still have to be as they were.
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    unsigned char addr[16];
    uint8_t family = 9;
    EXPECT_EQ(orvex_str_to_ether(nullptr, "00:11:22:33:44:55"), EINVAL);
    EXPECT_EQ(orvex_str_to_ether(mac, nullptr), EINVAL);
    EXPECT_EQ(string_to_ipaddr(nullptr, addr, &family), EINVAL);
    EXPECT_EQ(string_to_ipaddr("::1", nullptr, &family), EINVAL);
    EXPECT_EQ(string_to_ipaddr("::1", addr, nullptr), EINVAL);
    std::vector<std::string> texts = hostile_texts();
    // One digit too few and one too many in the last group; the digits before them are good, so
    // the parser has to check the end of the text as well.
    texts.push_back("00:11:22:33:44:5");
    texts.push_back("00:11:22:33:44:555");
    // The length keeps the nul inside the string, but c_str() readers stop at it and see only
    // "00:11:22", which is half an address.
    texts.push_back(std::string("00:11:22\0:33:44:55", 17));
    // Correct addresses with something after them: a blank here, a fifth number next. Ignoring the
    // rest would accept both.
    texts.push_back("1.2.3.4 ");
    texts.push_back("::ffff:1.2.3.4.5");
    for (const std::string &t : texts) {
        EXPECT_EQ(orvex_str_to_ether(mac, t.c_str()), EINVAL);
        EXPECT_EQ(string_to_ipaddr(t.c_str(), addr, &family), EINVAL);
    }
    EXPECT_EQ(mac[0], 1);
    EXPECT_EQ(family, 9);
}

// ---- Service directory ----

// Entries of every transport and placement, numbers beyond 16 bits,
// fields that fill their buffers, lines without colons, a line longer
// than a walk copies, and a last line without its newline.
std::string hostile_services_text() {
    // Each line has the service key, type and port, then owner, placement and FRU, then group and
    // mode, with colons between the parts. Only the first lines are well-formed entries; later
    // ones break one rule each. The fields of 35 characters match the longest service name that
    // the identifier test below lets through.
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
           "hub-cc__lipc lipc " + std::string(35, 'n') + " : " + std::string(35, 'o') +
           " per_bay cc : : group " + std::string(35, 'g') + " mode 0777 :\n"
           "nocolon__ripc ripc 7200\n"
           "short x\n" + std::string(300, 'L') + " ripc 1 : : : :\n" +
           " space__ripc ripc 1 : : : :\n"
           "last__ripc ripc 7300 : OPROC_NRD fixed rp";
}

orvex_sid_t make_sid(orvex_fru_t fru, unsigned slot, unsigned bay, orvex_ipct_t ipct,
                     uint64_t offset) {
    // Packs an identifier as the library lays it out: offset from bit 32, FRU from 28, slot from
    // 22, bay from 16, IPC type from 13. FRU 2, slot 1, bay 1, type 1 at offset 5 give
    // 0x520412000. The masks keep a field that is too large out of its neighbours, and the bits
    // from 48 up are left for the caller.
    return (offset & 0xFFFF) << 32 | uint64_t{fru & 0xF} << 28 | uint64_t{slot & 63} << 22 |
           uint64_t{bay & 63} << 16 | uint64_t{ipct & 7} << 13;
}

class ServicesRobustness : public ::testing::Test {
protected:
    // Prepares the file and the local identity but makes no handle. Tests call start() themselves,
    // so they can still change the environment that start-up reads.
    void SetUp() override {
        path_ = world_.use_text(hostile_services_text());
        world_.set_env("ORVEX_FRU_LOCAL", "ORVEX_FRU_RP");
        world_.set_env("ORVEX_SLOT_LOCAL", "1");
    }
    void start() {
        handle_ = world_.handle();
        ASSERT_NE(handle_, nullptr);
    }
    // Any 64 bits, pointing anywhere in the file or past it, are answered
    // or refused; an answer is two terminated texts.
    void sweep_identifiers() {
        // Offsets run through each byte of the file and past its end, so most of them point into
        // the middle of a line.
        const uint64_t size = std::filesystem::file_size(path_);
        orvex_svc_port_t port;
        orvex_proct_t owner = 0;
        orvex_ipct_t ipct = 0;
        for (uint64_t offset = 0; offset <= size + 1; ++offset) {
            for (orvex_fru_t fru : {0u, 2u, 3u, 15u}) {
                for (orvex_ipct_t t = 0; t < ORVEX_IPCT_NOT_FOUND; ++t) {
                    for (unsigned place : {0u, 1u, 63u}) {
                        // The same number is slot and bay, and 63 fills the six bits of each
                        // field. For place 1, bits 48 to 54 are set too, so identifiers that use
                        // the upper part are swept as well.
                        const orvex_sid_t sid = make_sid(fru, place, place, t, offset) |
                                                (place == 1 ? 63ULL << 48 | 1ULL << 54 : 0);
                        const int rc = orvex_sid_get_port(handle_, sid, &port);
                        // `port` is never initialised here, so the texts can only be relied on if
                        // the call writes them even when it refuses the identifier.
                        EXPECT_TRUE(memchr(port.portname, '\0', sizeof port.portname) &&
                                    memchr(port.grp, '\0', sizeof port.grp));
                        // These two FRU codes are refused at every offset, even where the file has
                        // a matching entry.
                        if (fru == 15u || fru == ORVEX_FRU_NONE) { EXPECT_EQ(rc, EINVAL); }
                        (void)orvex_sid_get_owner(handle_, sid, &owner);
                        (void)orvex_sid_get_ipctype(handle_, sid, &ipct);
                        (void)orvex_sid_get_peer(handle_, sid, &owner);
                    }
                }
            }
        }
    }
    ServicesWorld world_;
    std::string path_;
    orvex_svcs_handle_t *handle_ = nullptr;
};

TEST_F(ServicesRobustness, IdentifierRequestsOfHostileArguments) {
    start();
    int err = 0;
    // A valid service and location, but no handle: the refusal is for the handle alone. The next
    // call lacks the name and also the error pointer, and only its return value can tell.
    EXPECT_EQ(orvex_get_sid(ORVEX_LOC_LOCAL, "hub", ORVEX_IPCT_RIPC, nullptr, &err),
              ORVEX_SID_INVALID);
    EXPECT_EQ(err, EINVAL);
    EXPECT_EQ(orvex_get_sid(ORVEX_LOC_LOCAL, nullptr, ORVEX_IPCT_RIPC, handle_, nullptr),
              ORVEX_SID_INVALID);
    std::vector<std::string> names = hostile_texts();
    // The longest name allowed. One character more is refused, as the check on the name's size
    // below says; the names after it are a real service and a reserved one with a stray byte.
    names.push_back(std::string(35, 'h'));
    names.push_back("hub");
    names.push_back("resv-nrd\x01");
    std::vector<orvex_loc_t> locs = hostile_locations();
    for (const std::string &name : names) {
        for (const orvex_loc_t &loc : locs) {
            for (orvex_ipct_t ipct : {0u, 1u, 5u, 7u, 8u, 0xFFFFFFFFu}) {
                // Peers at the ends of int8_t and on both sides of 63. No outcome is fixed for
                // them, only that value and error agree.
                for (int8_t peer : {int8_t{-128}, int8_t{-1}, int8_t{63}, int8_t{64}}) {
                    err = 0;
                    const orvex_sid_t sid =
                        orvex_get_sid_ext(&loc, name.c_str(), ipct, peer, handle_, &err);
                    // An invalid identifier comes with an error and a valid one without. A caller
                    // may therefore test either of the two.
                    EXPECT_EQ(sid == ORVEX_SID_INVALID, err != 0) << name.size();
                    if (!orvex_fru_valid(loc.fru) || ipct > 7 || name.size() > 35) {
                        EXPECT_EQ(sid, ORVEX_SID_INVALID);
                    }
                }
            }
        }
        err = 0;
        (void)orvex_get_sid(ORVEX_LOC_LOCAL, name.c_str(), ORVEX_IPCT_RIPC, handle_, &err);
    }
}

TEST_F(ServicesRobustness, PortsOfArbitraryIdentifiers) {
    start();
    orvex_svc_port_t port;
    orvex_proct_t owner = 0;
    orvex_ipct_t ipct = 0;
    // Each query refuses a missing result pointer. The identifier 0 is no excuse, since the
    // pointer has to be checked before it is used.
    EXPECT_EQ(orvex_sid_get_port(handle_, 0, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_port(nullptr, make_sid(0, 0, 0, 1, 0), &port), EINVAL);
    EXPECT_EQ(orvex_sid_get_owner(handle_, 0, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_ipctype(handle_, 0, nullptr), EINVAL);
    EXPECT_EQ(orvex_sid_get_peer(handle_, 0, nullptr), EINVAL);
    // All bits set, the invalid constant, and reserved identifiers with other low bits than a
    // reserved service has. 0x1FFF fills the 13 bits below the IPC type.
    const orvex_sid_t refused[] = {~orvex_sid_t{0}, ORVEX_SID_INVALID, ORVEX_SID_RESERVED_NRD | 2,
                                   ORVEX_SID_RESERVED_NRD | 0x1FFF};
    for (orvex_sid_t sid : refused) {
        EXPECT_EQ(orvex_sid_get_port(handle_, sid, &port), EINVAL) << sid;
        // A refused call clears the record, so a caller that ignores the error finds no port left
        // over from the previous lookup.
        EXPECT_TRUE(port.portname[0] == '\0' && port.port == 0);
        (void)orvex_sid_get_owner(nullptr, sid, &owner);
        (void)orvex_sid_get_ipctype(nullptr, sid, &ipct);
        (void)orvex_sid_get_peer(handle_, sid, &owner);
    }
    sweep_identifiers();
}

// Under dynamic launch numbered ports move into the host's range and
// 65535 is read from the dynamic port file.
TEST_F(ServicesRobustness, PortsOfArbitraryIdentifiersUnderDynamicLaunch) {
    // Has to come before start(), because the handle is made there and start-up must already see
    // dynamic launch. Of the two entries, 4000 is a usable port and 99999 is beyond 16 bits.
    world_.dynamic_launch("1", "65535", "el__ripc 4000\nhub-cc__ripc 99999\n");
    start();
    sweep_identifiers();
}

TEST_F(ServicesRobustness, ReverseLookupOfHostileArguments) {
    start();
    // The length claims 64 bytes but there is no buffer; the port is a real one, so only the
    // pointer can be the reason.
    EXPECT_EQ(orvex_port_get_service_name(nullptr, 64, ORVEX_FRU_RP, 7000, nullptr), EINVAL);
    std::vector<std::string> names = hostile_texts();
    // The socket name of a real entry, so that some lookups succeed and the check on the
    // terminated name is reached. The port 7000 below does the same for numbered ports.
    names.push_back("hubsock");
    for (orvex_fru_t fru : kAllFrus) {
        for (unsigned port : {0u, 7000u, 65535u, 0xFFFFFFFFu}) {
            for (size_t len : {size_t{0}, size_t{1}, size_t{2}, size_t{64}}) {
                for (const std::string &portname : names) {
                    Block name(len);
                    const int rc = orvex_port_get_service_name(len ? name.get() : nullptr, len, fru,
                                                               port, portname.c_str());
                    // Zero length and an invalid FRU are refused before any search. In the
                    // remaining cases a success must leave a terminated name, even in a buffer of
                    // one or two bytes.
                    if (len == 0 || !orvex_fru_valid(fru)) { EXPECT_EQ(rc, EINVAL); }
                    if (rc == 0) { EXPECT_TRUE(name.terminated()); }
                }
                Block name(len);
                (void)orvex_port_get_service_name(len ? name.get() : nullptr, len, fru, port,
                                                  nullptr);
            }
        }
    }
}

// The dynamic port file is shared with other processes and tools: its
// lines may hold anything.
TEST(ApiRobustness, DynamicPortFilesOfHostileLines) {
    ServicesWorld world;
    world.use_fixture("global.service.conf");
    // Good and bad lines mixed: numbers beyond 64 bits, negative or above 65535, a key of 10240
    // characters, nuls at the start of a line, and a last line without a newline. The nul line
    // needs its explicit length of 8, since a plain literal would end at the first nul.
    const std::string lines = "hub 99999999999999999999999\nhub -5\n" + kLong + " 7\n" +
                              std::string("\0\0nul 3\n", 8) + "x\x01\xff 4\n" + "  \n" +
                              "svc 65536\nsvc2 123456\nlast 9";
    const std::string path = world.dynamic_launch("1", "65535", lines);
    ASSERT_NE(world.handle(), nullptr);
    // Both lookups have an answer for "nothing found" that needs no check: 0 for a port and the
    // empty text for a name.
    EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(nullptr, "hub"), 0);
    EXPECT_EQ(orvex_parse_gen_port_dynamic_entry(path.c_str(), nullptr), 0);
    EXPECT_STREQ(orvex_parse_gen_port_dynamic_entry2(nullptr, 1), "");
    std::vector<std::string> names = hostile_texts();
    names.push_back("hub");
    names.push_back("last");
    for (const std::string &name : names)
        (void)orvex_parse_gen_port_dynamic_entry(path.c_str(), name.c_str());
    for (int port : kNumbers) {
        const char *name = orvex_parse_gen_port_dynamic_entry2(path.c_str(), port);
        ASSERT_NE(name, nullptr);
        // The name comes from the file, so it has to be cut or refused. The key of 10240
        // characters must not come back whole.
        EXPECT_LT(strlen(name), 64u);
    }
    // Names that could forge another line, and names not terminated
    // within the record, are refused and write nothing.
    orvex_svc_port_t pp{};
    // Fills the field to the last byte, so it contains no terminator. Reading it as a string would
    // run on past the field.
    memset(pp.portname, 'n', sizeof pp.portname);
    EXPECT_EQ(orvex_sid_set_port(&pp), EINVAL);
    // In the file a blank separates name and port, and a newline separates entries. Written as it
    // stands, "a\nb 1" would add an entry that sets service b to port 1.
    for (const char *bad : {"", "a b", "a\nb 1", "a\x01", "\x7f"}) {
        snprintf(pp.portname, sizeof pp.portname, "%s", bad);
        EXPECT_EQ(orvex_sid_set_port(&pp), EINVAL) << bad;
    }
    // Compares the whole file: a refused name must not change, reorder or tidy up any line,
    // however odd it looks.
    EXPECT_EQ(orvex_test::read_file(path), lines);
    snprintf(pp.portname, sizeof pp.portname, "%s", "last");
    pp.port = 65535;
    EXPECT_EQ(orvex_sid_set_port(&pp), 0);
    // The file already says "last 9", and the new port has to win over it. That line also has no
    // newline, so text simply appended would run together with it as "last 9last 65535".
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
    // The path has to be in place before init(), which is called directly on the legacy table
    // here.
    orvex_test::ScopedEnv path("ORVEX_SRVCONF_PATH", legacy.c_str());
    ASSERT_EQ(legacy_services_vft.init(), 0);
    const orvex_services_vft_t *saved = orvex_services_vft;
    // The backend table is a global pointer shared by the whole process. It is switched only after
    // init() has succeeded, and restored in the last line so that later tests get the usual
    // backend. An early return added in between would skip that.
    orvex_services_vft = &legacy_services_vft;
    const uint64_t size = std::filesystem::file_size(legacy);
    orvex_svc_port_t port;
    // As in the sweep above, offsets go through the whole file and past its end, with slot and bay
    // at 63, the largest their fields hold. The results are not checked, only that the reads stay
    // within bounds.
    for (uint64_t offset = 0; offset <= size + 1; ++offset)
        for (orvex_fru_t fru : {0u, 1u, 3u})
            for (orvex_ipct_t t = 0; t < ORVEX_IPCT_NOT_FOUND; ++t)
                (void)orvex_sid_get_port(h, make_sid(fru, 63, 63, t, offset), &port);
    std::vector<orvex_loc_t> locs = hostile_locations();
    for (const std::string &name : hostile_texts()) {
        int err = 0;
        for (const orvex_loc_t &loc : locs)
            (void)orvex_get_sid(&loc, name.c_str(), ORVEX_IPCT_RIPC, h, &err);
        Block out(2);
        for (orvex_fru_t fru : kAllFrus)
            (void)orvex_port_get_service_name(out.get(), 2, fru, 1, name.c_str());
    }
    orvex_services_vft = saved;
}

// ---- Documented caller contracts: the platform assertion routine ----

TEST(ApiRobustnessDeathTest, DocumentedContractsStopTheProcess) {
    // The child starts from a new run of the program, not from a fork of this one, and repeats the
    // test up to the statement in question. The chassis below is thus built again for each of
    // them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SimChassis chassis("example");
    orvex_loc_t loc{};
    char buf[8];
    int err = 0;
    EXPECT_DEATH(orvex_loc_copy(&loc, nullptr), "assertion failed");
    EXPECT_DEATH(orvex_loc_copy(ORVEX_LOC_LOCAL, &loc), "assertion failed");
    EXPECT_DEATH(orvex_loc_equal(&loc, ORVEX_LOC_LOCAL), "assertion failed");
    EXPECT_DEATH(orvex_loc_equal(nullptr, &loc), "assertion failed");
    EXPECT_DEATH(orvex_board_subtype_str(nullptr, 8), "assertion failed");
    EXPECT_DEATH(orvex_board_vtype_str(buf, 0), "assertion failed");
    // The refusals by EINVAL earlier in this suite have a valid FRU and a bad record; here the
    // record is good and the FRU is not, which counts as a mistake in the caller's code.
    EXPECT_DEATH(orvex_resolve_active(nullptr, ORVEX_FRU_NONE, &loc), "assertion failed");
    EXPECT_DEATH(orvex_resolve_standby(nullptr, 0xFFFFFFFFu, &loc), "assertion failed");
    EXPECT_DEATH(orvex_sid_set_port(nullptr), "assertion failed");
    // A null location is a broken contract even though an error pointer is given. ORVEX_LOC_LOCAL
    // with a null handle, by contrast, only returns EINVAL.
    EXPECT_DEATH(orvex_get_sid(nullptr, "hub", ORVEX_IPCT_RIPC, nullptr, &err),
                 "assertion failed");
    // The buffer and the bay are good, so the missing error pointer alone stops the process.
    EXPECT_DEATH(orvex_bay_to_string(buf, sizeof buf, 1, nullptr), "assertion failed");
    // There is no error pointer to report through. With one, a null array is answered with EINVAL,
    // as the test of connection names shows.
    EXPECT_DEATH(construct_canonical_connection_path_name(0, "d", nullptr, buf, sizeof buf,
                                                          nullptr),
                 "assertion failed");
}

}  // namespace
