// Location, slot, bay and chassis text forms, both ways, within the
// caller's buffer.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "test_support.h"

using mc_test::make_loc;
using orvex_test::ScopedEnv;

namespace {

// Reservations RP 2, FP 2, CC 6, FC 3, BP 1 (14 slots per chassis); the
// global blocks of the global-numbering tests (FP 22..25 and so on).
constexpr const char *kGeometry = R"(
PEXAKEY_CHASSIS_ATTRS_MAX_CHASSIS_COUNT 2
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF 6
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FC_PF 3
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_RP_PF 2
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_FP_PF 2
PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_BP 1
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC 4
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FC 3
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_RP 2
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_FP 2
PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_BP 1
PEXAKEY_CHASSIS_ATTRS_PLOGD_LOC_STR_ENT chassis
)";

// No expected text begins with this byte, the letter Z in ASCII, so finding it at the start of a
// buffer means that nothing was written.
constexpr char kGuard = 0x5A;
constexpr size_t kGuardLen = 8;

// A buffer of `len` usable bytes followed by guard bytes; `intact()`
// tells that nothing was written past `len`.
class GuardedBuffer {
public:
    // The usable bytes are filled like the guard, so a missing terminator is not hidden by zeroed
    // memory.
    explicit GuardedBuffer(size_t len) : len_(len), bytes_(len + kGuardLen, kGuard) {}
    char *data() { return bytes_.data(); }
    // Given as int because the location functions take a signed length, which the tests also drive
    // to zero and below.
    int len() const { return static_cast<int>(len_); }
    std::string text() const { return std::string(bytes_.data()); }
    bool intact() const {
        for (size_t i = len_; i < bytes_.size(); ++i)
            if (bytes_[i] != kGuard) return false;
        return true;
    }
    // With a length of 0 the first byte is itself a guard byte, so the check holds for that case
    // as well.
    bool untouched() const { return bytes_[0] == kGuard && intact(); }

private:
    size_t len_;
    std::vector<char> bytes_;
};

// Gives each test a two-chassis geometry with 14 slots per chassis and passes a null value for
// ORVEX_FRU_LOCAL, so that the setting does not come from the environment of the test run. The
// slot limits and global slot numbers expected below follow from this geometry.
class LocationText : public ::testing::Test {
protected:
    LocationText() : platform_(kGeometry), local_fru_("ORVEX_FRU_LOCAL", nullptr) {}
    mc_test::GeometryPlatform platform_;
    ScopedEnv local_fru_;
};

// A text is the FRU prefix, the slot and, after a colon, the bay; CC has no prefix. Only -1 means
// that a bay or chassis is absent, so -2 and -3 are printed as numbers. The global form puts the
// chassis in front and equals the local form when there is none.
TEST_F(LocationText, LocationForms) {
    struct Case {
        orvex_loc_t loc;
        const char *text;
        const char *global;
    } const cases[] = {
        {make_loc(ORVEX_FRU_RP, 0, -1, -1), "R0", "R0"},
        {make_loc(ORVEX_FRU_RP, 0, 3, 1), "R0:3", "1:R0:3"},
        {make_loc(ORVEX_FRU_FP, 1, 2, 0), "F1:2", "0:F1:2"},
        {make_loc(ORVEX_FRU_CC, 5, 0, -1), "5:0", "5:0"},
        {make_loc(ORVEX_FRU_FC, 1, 0, 2), "FC1:0", "2:FC1:0"},
        {make_loc(ORVEX_FRU_BP, 1, -1, 3), "B1", "3:B1"},
        {make_loc(ORVEX_FRU_RP, -1, -2, -3), "R-1:-2", "-3:R-1:-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char buf[32];
        EXPECT_EQ(orvex_location_to_str(&c.loc, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(orvex_global_location_to_str(&c.loc, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.global);
    }
}

TEST_F(LocationText, CutTextsAreReportedAndStayInTheBuffer) {
    const orvex_loc_t loc = make_loc(ORVEX_FRU_FC, 1, 0, 2);
    const std::string local = "FC1:0", global = "2:FC1:0";
    // The two forms reach their limits at different lengths. With 6 bytes "FC1:0" is complete and
    // returns 0, while the global text is cut to "2:FC1" and returns ENOSPC.
    for (size_t len = 1; len <= global.size() + 1; ++len) {
        SCOPED_TRACE("buflen " + std::to_string(len));
        GuardedBuffer a(len), b(len);
        const int want_local = len > local.size() ? 0 : ENOSPC;
        EXPECT_EQ(orvex_location_to_str(&loc, a.data(), a.len()), want_local);
        EXPECT_EQ(a.text(), local.substr(0, len - 1));
        EXPECT_TRUE(a.intact());
        const int want_global = len > global.size() ? 0 : ENOSPC;
        EXPECT_EQ(orvex_global_location_to_str(&loc, b.data(), b.len()), want_global);
        EXPECT_EQ(b.text(), global.substr(0, len - 1));
        EXPECT_TRUE(b.intact());
    }
}

TEST_F(LocationText, LocalSentinel) {
    GuardedBuffer six(6), five(5), any(16);
    EXPECT_EQ(orvex_location_to_str(ORVEX_LOC_LOCAL, six.data(), six.len()), 0);
    EXPECT_EQ(six.text(), "LOCAL");
    // ENOSPC still leaves a terminated text: of the 5 bytes, four hold letters and one the
    // terminator.
    EXPECT_EQ(orvex_location_to_str(ORVEX_LOC_LOCAL, five.data(), five.len()), ENOSPC);
    EXPECT_EQ(five.text(), "LOCA");
    EXPECT_TRUE(five.intact());
    // The sentinel stands for the local place and carries no chassis, so it has a local form but
    // no global one.
    EXPECT_EQ(orvex_global_location_to_str(ORVEX_LOC_LOCAL, any.data(), any.len()), EINVAL);
    EXPECT_TRUE(any.untouched());
}

TEST_F(LocationText, RefusedLocationsWriteNothing) {
    // ORVEX_FRU_NONE is a named code, yet it is refused in the same way as the unknown code 6.
    const orvex_loc_t none = make_loc(ORVEX_FRU_NONE, 1, 0, -1);
    const orvex_loc_t code6 = make_loc(6, 1, 0, -1);
    const orvex_loc_t rp = make_loc(ORVEX_FRU_RP, 1, 0, -1);
    for (const orvex_loc_t *loc : {&none, &code6}) {
        GuardedBuffer buf(16);
        EXPECT_EQ(orvex_location_to_str(loc, buf.data(), buf.len()), EINVAL);
        EXPECT_TRUE(buf.untouched());
    }
    GuardedBuffer buf(16);
    EXPECT_EQ(orvex_location_to_str(&rp, buf.data(), 0), EINVAL);
    EXPECT_EQ(orvex_location_to_str(&rp, buf.data(), -5), EINVAL);
    EXPECT_EQ(orvex_location_to_str(nullptr, buf.data(), buf.len()), EINVAL);
    EXPECT_EQ(orvex_global_location_to_str(&rp, buf.data(), 0), EINVAL);
    EXPECT_EQ(orvex_global_location_to_str(nullptr, buf.data(), buf.len()), EINVAL);
    EXPECT_TRUE(buf.untouched());
    EXPECT_EQ(orvex_location_to_str(&rp, nullptr, 16), EINVAL);
    EXPECT_EQ(orvex_global_location_to_str(&rp, nullptr, 16), EINVAL);
    // The chassis prefix of a refused record stays.
    const orvex_loc_t none2 = make_loc(ORVEX_FRU_NONE, 1, 0, 2);
    // The chassis is written before the FRU is looked at, so after EINVAL the buffer of the global
    // form may hold a terminated fragment. Callers must go by the return value and not by the
    // content.
    EXPECT_EQ(orvex_global_location_to_str(&none2, buf.data(), buf.len()), EINVAL);
    EXPECT_EQ(buf.text(), "2:");
}

// The base follows the prefix, so "0x10" is 16 and "010" is 8. Leading blanks and a plus sign are
// accepted, trailing characters are not. The minus sign is refused outright: " -65535" cut to 16
// bits would come out as slot 1. Values above 32767 do not fit the 16-bit result and give ERANGE.
TEST_F(LocationText, SlotAndBayTexts) {
    struct Case {
        const char *text;
        int value;
        int err;
    } const cases[] = {
        {"12", 12, 0},
        {"0x10", 16, 0},
        {"010", 8, 0},
        {" 7", 7, 0},
        {"+7", 7, 0},
        {"32767", 32767, 0},
        {"0", 0, 0},
        {"32768", -1, ERANGE},
        {"40000", -1, ERANGE},
        {"99999999999999999999999", -1, ERANGE},
        {"", -1, EINVAL},
        {"3a", -1, EINVAL},
        {"3 ", -1, EINVAL},
        {"0x", -1, EINVAL},
        {" ", -1, EINVAL},
        {"-1", -1, EINVAL},
        {" -65535", -1, EINVAL},
        {"-0", -1, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        int err = 0;
        EXPECT_EQ(orvex_string_to_slot(c.text, &err), c.value);
        EXPECT_EQ(err, c.err);
        // The slot must be cleared again before the second call, because an error left by the
        // first one would end the process.
        err = 0;
        EXPECT_EQ(orvex_string_to_bay(c.text, &err), c.value);
        EXPECT_EQ(err, c.err);
        // Without an error slot, -1 is the only sign of failure.
        EXPECT_EQ(orvex_string_to_slot(c.text, nullptr), c.value);
    }
}

TEST_F(LocationText, SlotTextContracts) {
    // One error slot for a slot and a bay: after a refused slot the bay is
    // refused too, and the first error stays.
    int err = 0;
    EXPECT_EQ(orvex_string_to_slot("3a", &err), -1);
    EXPECT_EQ(orvex_string_to_bay("1", &err), -1);
    EXPECT_EQ(err, EINVAL);
    EXPECT_DEATH(orvex_string_to_bay(nullptr, nullptr), "");
    EXPECT_DEATH(orvex_slot_to_string(nullptr, 4, 1, nullptr), "");
}

// Slots run from 0 to 13, the 14 reserved per chassis. An out-of-range slot gives ERANGE before
// anything is written. A buffer that is too small gives EINVAL and holds what fits, for example
// "1" for slot 12 in 2 bytes.
TEST_F(LocationText, SlotToString) {
    struct Case {
        unsigned buflen;
        int slot;
        int err;
        const char *text;  // nullptr: untouched
    } const cases[] = {
        {4, 13, 0, "13"},         {3, 13, 0, "13"},        {2, 12, EINVAL, "1"},
        {1, 3, EINVAL, ""},       {0, 3, EINVAL, nullptr}, {4, -1, ERANGE, nullptr},
        {4, 14, ERANGE, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " buflen " + std::to_string(c.buflen));
        GuardedBuffer buf(c.buflen);
        // Unlike the parsers, this direction accepts an error slot that is not 0 and overwrites
        // it, with 0 on success.
        int err = -1;
        orvex_slot_to_string(buf.data(), c.buflen, c.slot, &err);
        EXPECT_EQ(err, c.err);
        if (c.text) {
            EXPECT_EQ(buf.text(), c.text);
        } else {
            EXPECT_TRUE(buf.untouched());
        }
        EXPECT_TRUE(buf.intact());
    }
    int err = -1;
    orvex_slot_to_string(nullptr, 4, 1, &err);
    EXPECT_EQ(err, EINVAL);
}

TEST_F(LocationText, BayToString) {
    // Bays run from 0 to 15 independently of the slot limits, so 14 and 15 are valid here although
    // they are no slots.
    for (int bay = 0; bay <= 15; ++bay) {
        char buf[4];
        int err = -1;
        orvex_bay_to_string(buf, sizeof buf, static_cast<int16_t>(bay), &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(std::string(buf), std::to_string(bay));
    }
    for (int bay : {16, -1, 0x7FFF}) {
        GuardedBuffer buf(4);
        int err = -1;
        orvex_bay_to_string(buf.data(), 4, static_cast<int16_t>(bay), &err);
        EXPECT_EQ(err, ERANGE) << bay;
        EXPECT_TRUE(buf.untouched());
    }
    GuardedBuffer one(1);
    int err = -1;
    orvex_bay_to_string(one.data(), 1, 15, &err);
    EXPECT_EQ(err, EINVAL);
    EXPECT_TRUE(one.intact());
}

TEST_F(LocationText, AnySlotPhrase) {
    char buf[ORVEX_ANYSLOT_STR_LEN + kGuardLen];
    memset(buf, kGuard, sizeof buf);
    EXPECT_EQ(orvex_anyslot_to_string(4, nullptr, buf), buf);
    EXPECT_STREQ(buf, "slot 4");
    orvex_anyslot_to_string(4, "R", buf);
    EXPECT_STREQ(buf, "Rslot 4");
    // A phrase that does not fit drops its prefix rather than a digit.
    orvex_anyslot_to_string(4, "a-prefix-far-too-long", buf);
    EXPECT_STREQ(buf, "slot 4");
    EXPECT_EQ(buf[ORVEX_ANYSLOT_STR_LEN], kGuard);
    EXPECT_EQ(orvex_anyslot_to_string(4, nullptr, nullptr), nullptr);

    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_BACKEND", "true");
    orvex_anyslot_to_string(25, nullptr, buf);
    EXPECT_STREQ(buf, "chassis 1 slot 1");
    orvex_anyslot_to_string(25, "F", buf);
    EXPECT_STREQ(buf, "chassis 1 Fslot 1");
    orvex_anyslot_to_string(8, nullptr, buf);
    EXPECT_STREQ(buf, "chassis -1 slot -1");
    // 20 bytes with its terminator: "chassis 1 subslot 1" would name
    // another slot.
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_MAX_SLOTS_CC_PF", "16");
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_NUM_SLOTS_CC", "16");
    int two_digit_slots = 0;
    for (int g = 0; g < 128; ++g) {
        orvex_loc_t loc;
        orvex_global_absolute_to_location(g, &loc);
        if (loc.fru != ORVEX_FRU_CC || loc.slotnum < 10 || loc.chassisnum < 1) continue;
        SCOPED_TRACE(g);
        ++two_digit_slots;
        orvex_anyslot_to_string(g, "sub", buf);
        EXPECT_EQ(std::string(buf), "chassis " + std::to_string(loc.chassisnum) + " slot " +
                                        std::to_string(loc.slotnum));
        EXPECT_EQ(buf[ORVEX_ANYSLOT_STR_LEN], kGuard);
    }
    EXPECT_GT(two_digit_slots, 0);
}

TEST_F(LocationText, ChassisString) {
    // The number of live BYTE allocations is taken here and compared at the end, after successes
    // and refusals, so a temporary string kept on one of these paths would show.
    const size_t live = tavlok_sim_live("BYTE");
    const orvex_loc_t loc = make_loc(ORVEX_FRU_RP, 0, 0, 2);
    GuardedBuffer fits(10), cut(9), none(4);
    // The return value is the text length without the terminator: "chassis 2" has 9 characters and
    // needs 10 bytes. A text that does not fit gives -1 and not a shortened length.
    EXPECT_EQ(orvex_loc_get_chassis_string(fits.data(), fits.len(), &loc), 9);
    EXPECT_EQ(fits.text(), "chassis 2");
    EXPECT_EQ(orvex_loc_get_chassis_string(cut.data(), cut.len(), &loc), -1);
    EXPECT_TRUE(cut.intact());
    EXPECT_EQ(orvex_loc_get_chassis_string(none.data(), 0, &loc), -1);
    EXPECT_EQ(orvex_loc_get_chassis_string(none.data(), -3, &loc), -1);
    EXPECT_TRUE(none.untouched());
    const orvex_loc_t local = make_loc(ORVEX_FRU_RP, 0, 0, -1);
    EXPECT_EQ(orvex_loc_get_chassis_string(none.data(), none.len(), &local), -1);
    EXPECT_EQ(orvex_loc_get_chassis_string(none.data(), none.len(), nullptr), -1);
    EXPECT_EQ(orvex_loc_get_chassis_string(nullptr, 10, &loc), -1);
    EXPECT_TRUE(none.untouched());
    // The word "chassis" comes from this attribute. Without it no text can be formed, even for a
    // record and a buffer that worked above.
    pexa_sim_set("PEXAKEY_CHASSIS_ATTRS_PLOGD_LOC_STR_ENT", nullptr);
    EXPECT_EQ(orvex_loc_get_chassis_string(fits.data(), fits.len(), &loc), -1);
    EXPECT_EQ(tavlok_sim_live("BYTE"), live);
}

TEST_F(LocationText, SchemePlaceholders) {
    const orvex_loc_t loc = make_loc(ORVEX_FRU_RP, 0, 0, 2);
    char buf[8];
    locsvcs_nvlist_t list{};
    // Both scheme functions refuse well-formed arguments with a fixed error, so callers cannot
    // count on output from them.
    EXPECT_EQ(orvex_location_to_str_scheme(&loc, buf, sizeof buf), ENOENT);
    EXPECT_EQ(orvex_location_to_nv_scheme(&loc, &list), EINVAL);
}

}  // namespace
