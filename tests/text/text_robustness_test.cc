// Hostile records, texts and buffer sizes at the text forms: every answer
// is terminated inside the caller's buffer or refused.
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_sim.h"
#include "hostile_inputs.h"
#include "multichassis_world.h"

namespace {

using namespace orvex_test;

using MultiChassisRobustness = mc_test::TwoChassisTest;

// Feeds damaged records, overlong or binary texts, extreme numbers and tiny buffers to the text
// functions. Since many of these inputs have no single right answer, the checks are mostly rules:
// the result is one of the permitted codes, and a buffer is terminated whenever the call claims to
// have produced text. Outputs are blocks of exactly the size announced to the function. Inputs
// come from shared lists, to which some tests add values at the edges of their own function.
TEST_F(MultiChassisRobustness, InterfaceNamesOfHostileTexts) {
    Block out(ORVEX_IF_NAME_LEN);
    EXPECT_EQ(orvex_platform_convert_to_bp_owned_if_name(nullptr, out.get()), 0);
    EXPECT_EQ(orvex_platform_convert_to_bp_owned_if_name("Ethernet1/0/1", nullptr), 0);
    EXPECT_EQ(orvex_platform_modify_bp_owned_if_name(5, nullptr, out.get()), 0);
    EXPECT_EQ(orvex_platform_modify_bp_owned_if_name(5, "Ethernet0/1", nullptr), 0);
    std::vector<std::string> names = hostile_texts();
    names.push_back("Port-channel" + kLong);
    names.push_back(std::string(62, 'e') + "1");
    names.push_back("Ethernet1");
    names.push_back("9");
    for (const std::string &name : names) {
        SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes");
        for (uint64_t idx : {uint64_t{0}, uint64_t{2}, uint64_t{1022}, UINT64_MAX}) {
            Block a(ORVEX_IF_NAME_LEN), b(ORVEX_IF_NAME_LEN);
            // Termination is required only when the call returns 1, since a refusal may leave the
            // block unwritten.
            if (orvex_platform_convert_to_bp_owned_if_name(name.c_str(), a.get()) == 1) {
                EXPECT_TRUE(a.terminated());
            }
            if (orvex_platform_modify_bp_owned_if_name(idx, name.c_str(), b.get()) == 1) {
                EXPECT_TRUE(b.terminated());
            }
            // Masking out the lowest bit leaves zero only for 0 and 1, so this accepts either
            // answer but rejects others; -1, for instance, would leave -2.
            EXPECT_EQ(orvex_if_idx_from_bp(idx) & ~1, 0);
            EXPECT_EQ(orvex_if_idx_from_rp(idx) & ~1, 0);
        }
    }
}

TEST(ApiRobustness, LocationTextsInEveryBufferSize) {
    SimChassis chassis("example");
    std::vector<orvex_loc_t> locs = hostile_locations();
    // These lengths have to be refused while still signed: converted to an unsigned size, -1 would
    // become a huge length.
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
    // With this text in place of the chassis word, the chassis string fits none of the sizes tried
    // below. That is why the last check of the loop expects -1 for each location, with or without
    // a chassis number.
    chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_PLOGD_LOC_STR_ENT", kLong.c_str());
    for (const orvex_loc_t &loc : locs) {
        for (int buflen : {1, 2, 5, 32}) {
            SCOPED_TRACE(describe(loc) + " in " + std::to_string(buflen) + " bytes");
            Block a(static_cast<size_t>(buflen)), b(static_cast<size_t>(buflen)),
                c(static_cast<size_t>(buflen));
            const int rc = orvex_location_to_str(&loc, a.get(), buflen);
            EXPECT_TRUE(rc == 0 || rc == ENOSPC || rc == EINVAL) << rc;
            // ENOSPC still promises a terminated text, whereas EINVAL promises nothing about the
            // buffer.
            if (rc != EINVAL) {
                EXPECT_TRUE(a.terminated());
            }
            const int global_rc = orvex_global_location_to_str(&loc, b.get(), buflen);
            EXPECT_TRUE(global_rc == 0 || global_rc == ENOSPC || global_rc == EINVAL) << global_rc;
            if (global_rc != EINVAL) {
                EXPECT_TRUE(b.terminated());
            }
            EXPECT_EQ(orvex_loc_get_chassis_string(c.get(), buflen, &loc), -1);
        }
    }
    // The fixed answers of the scheme functions hold for null pointers and the smallest length
    // too, so the arguments have no influence on them.
    EXPECT_EQ(orvex_location_to_str_scheme(nullptr, nullptr, INT_MIN), ENOENT);
    EXPECT_EQ(orvex_location_to_nv_scheme(ORVEX_LOC_LOCAL, nullptr), EINVAL);
}

TEST(ApiRobustness, SlotTextsOfHostileTextsAndNumbers) {
    SimChassis chassis("example");
    std::vector<std::string> texts = hostile_texts();
    // Combines everything a number may start with, blanks, a sign and a base prefix, with the
    // largest slot, 32767. The next text is one above that limit, and the last has a control byte
    // after a valid digit.
    texts.push_back("  +0x7fff");
    texts.push_back("0x8000");
    texts.push_back("1\x01");
    for (const std::string &t : texts) {
        int err = 0;
        const int16_t slot = orvex_string_to_slot(t.c_str(), &err);
        // The value and the error must agree: either -1 with an error set or a number from 0 up
        // with the error still 0. A mixture would mislead callers that look at only one of them.
        EXPECT_TRUE((slot == -1 && err != 0) || (slot >= 0 && err == 0)) << slot;
        // Repeats the conversion without an error slot, so slot and bay parsing must agree on the
        // value alone.
        EXPECT_EQ(orvex_string_to_bay(t.c_str(), nullptr), slot);
    }
    for (int n : kNumbers) {
        for (unsigned len : {0u, 1u, 2u, 12u}) {
            SCOPED_TRACE(std::to_string(n) + " in " + std::to_string(len) + " bytes");
            Block a(len), b(len);
            int err = 0;
            // A length of 0 goes together with a null buffer here, while the bay call below gets a
            // block of size 0, so both ways of having no room are covered.
            orvex_slot_to_string(len ? a.get() : nullptr, len, n, &err);
            EXPECT_TRUE(err == 0 || err == EINVAL || err == ERANGE);
            err = 0;
            // The cast keeps the low 16 bits, so a number such as 65536 would arrive as bay 0. The
            // checks therefore look at the error and the terminator and not at the digits.
            orvex_bay_to_string(b.get(), len, static_cast<int16_t>(n), &err);
            if (len == 0) {
                // The missing room is reported ahead of a bad number: a bay that would give ERANGE
                // in a larger buffer gives EINVAL here.
                EXPECT_EQ(err, EINVAL);
            }
            if (err == 0) {
                EXPECT_TRUE(b.terminated());
            }
        }
        for (const char *tuple : {"false", "true"}) {
            chassis.set_attr("PEXAKEY_CHASSIS_ATTRS_FOUR_TUPLE_BACKEND", tuple);
            // The cast gives the null entry the same type as the others; a bare nullptr would keep
            // the element type of the list from being deduced.
            for (const char *prefix :
                 {static_cast<const char *>(nullptr), "", kLong.c_str(), kBinary.c_str()}) {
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
    // A count without an array behind it: the release must not walk five entries from a null
    // pointer, and it leaves the count as it was.
    locsvcs_nvlist_t empty{5, nullptr};
    locsvcs_free_nvlist(&empty);
    EXPECT_EQ(empty.count, 5u);
    // Taken from the library's own allocator because the pair that receives this text later is
    // released by the library. Memory from another allocator could not be handed over this way.
    char *long_text = static_cast<char *>(__tavlok_malloc(kLong.size() + 1, "BYTE", "test"));
    ASSERT_NE(long_text, nullptr);
    memcpy(long_text, kLong.c_str(), kLong.size() + 1);
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
        locsvcs_nvpair_t pair{};
        pair.type = type;
        pair.value.u32 = 0xFFFFFFFFu;
        // The string kind gets a null text instead of the set bits, which could not be followed as
        // a pointer.
        if (type == LOCSVCS_NV_STRING) pair.value.str = nullptr;
        // The range test relies on the known kinds having consecutive codes from LOCSVCS_NV_UINT32
        // to LOCSVCS_NV_CHAR.
        const bool known = type >= LOCSVCS_NV_UINT32 && type <= LOCSVCS_NV_CHAR;
        for (unsigned len : {0u, 1u, 2u, 3u, 64u}) {
            SCOPED_TRACE("kind " + std::to_string(type) + " in " + std::to_string(len) + " bytes");
            Block buf(len);
            const int rc = locsvcs_get_value_nvvalue_string(&pair, len ? buf.get() : nullptr, len);
            // Two bytes are the least the function works with. Both an unknown kind and a shorter
            // buffer give EINVAL, and from two bytes on a known kind must leave a terminated text,
            // cut or not.
            if (!known || len < 2) {
                EXPECT_EQ(rc, EINVAL);
            } else {
                EXPECT_TRUE(buf.terminated());
            }
            EXPECT_EQ(locsvcs_get_value_nvvalue_string(nullptr, buf.get(), len), EINVAL);
        }
        // Unknown kinds are released as well, so the release must not treat their set bits as an
        // owned pointer.
        locsvcs_free_nvpair(&pair);
    }
    locsvcs_nvpair_t text{LOCSVCS_NV_STRING, nullptr, {}};
    text.value.str = long_text;
    Block buf(16);
    const int rc = locsvcs_get_value_nvvalue_string(&text, buf.get(), 16);
    EXPECT_TRUE(rc == 0 || rc == ENOSPC);
    // Of the 16 bytes, 14 hold text: the function keeps back two and not just one for the
    // terminator, which matches its refusal of buffers shorter than two bytes.
    EXPECT_EQ(strlen(buf.get()), 14u);
    locsvcs_free_nvpair(&text);
    // The release clears the pointer, so the pair does not go on referring to memory it has given
    // back.
    EXPECT_EQ(text.value.str, nullptr);
}

TEST(ApiRobustness, SortingAndConnectionNamesOfHostileArrays) {
    SimChassis chassis("example");
    std::vector<orvex_loc_t> locs = hostile_locations();
    // The value 9 is no valid index into four records, so an entry written before the refusal
    // would show.
    unsigned order[4] = {9, 9, 9, 9};
    for (int n : {0, -1, INT_MIN}) {
        EXPECT_EQ(orvex_location_sort(locs.data(), n, order, nullptr), EINVAL);
        EXPECT_EQ(order[0], 9u);
    }
    EXPECT_EQ(orvex_location_sort(nullptr, 4, nullptr, nullptr), EINVAL);
    EXPECT_EQ(orvex_location_sort(ORVEX_LOC_LOCAL, 4, order, nullptr), EINVAL);
    // The index output needs room for one entry per record. It is optional, as the call with a
    // null pointer shows.
    std::vector<unsigned> indices(locs.size());
    const int count = static_cast<int>(locs.size());
    EXPECT_EQ(orvex_location_sort(locs.data(), count, indices.data(), nullptr), 0);
    EXPECT_EQ(orvex_location_sort(locs.data(), count, nullptr, nullptr), 0);

    int err = 0;
    orvex_loc_t *none[2] = {nullptr, nullptr};
    // The sentinel is not the address of a record, so it must be recognised before the pointer is
    // followed.
    orvex_loc_t *local[2] = {ORVEX_LOC_LOCAL, ORVEX_LOC_LOCAL};
    Block out(64);
    // Stops at 2 because a larger count ends the process instead of returning an error.
    for (int n : {INT_MIN, -1, 1, 2}) {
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
                // Both ends are copies of one record, so their chassis numbers always agree. A
                // pair with a chassis number on one side only would end the process and with it
                // the test.
                orvex_loc_t first = a, second = a;
                orvex_loc_t *pair[2] = {&first, &second};
                Block name(outlen);
                err = 0;
                construct_canonical_connection_path_name(2, domain.c_str(), pair, name.get(),
                                                         outlen, &err);
                // ENOENT is permitted because some of the records may carry a FRU code that has no
                // name.
                EXPECT_TRUE(err == 0 || err == ENOSPC || err == ENOENT) << err;
                if (err == 0) {
                    EXPECT_TRUE(name.terminated());
                }
                err = EIO;  // an error already there is kept
                construct_canonical_connection_path_name(1, domain.c_str(), pair, name.get(),
                                                         outlen, &err);
                EXPECT_NE(err, 0);
            }
        }
    }
}

}  // namespace
