// Location sorting, in place and as indices, and the name-value pair and
// list helpers.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multichassis_world.h"
#include "orvex_svcs.h"
#include "test_support.h"

using mc_test::loc_text;
using mc_test::make_loc;

namespace {

// Checks the location sort in both of its result forms, then the printing and release of
// name-value pairs and lists. Given an index array, the sort writes the order there and leaves the
// locations where they are; without one it reorders the caller's array. The pair tests build their
// strings from the platform allocator, so a tavlok_sim_live reading taken before and after a
// release shows whether the blocks went back. Buffers and index arrays are filled with marker
// values first, so an entry that was not written can be told from one that was.
std::string texts(const orvex_loc_t *locs, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += loc_text(locs[i]) + " ";
    return out;
}

TEST(LocationSort, DefaultOrderIsChassisTypeBaySlot) {
    // Chassis outranks the other keys: the RP in slot 9 comes first because its chassis is -1. Bay
    // outranks slot: slot 1 in bay 0 precedes slot 0 in bay 1. Type 0x80000000 must end up last,
    // which holds only if types compare as unsigned; as a signed number it would be negative and
    // lead chassis 1.
    orvex_loc_t locs[] = {
        make_loc(ORVEX_FRU_CC, 0, 0, 1), make_loc(ORVEX_FRU_RP, 1, 0, 1),
        make_loc(ORVEX_FRU_RP, 0, 1, 1), make_loc(ORVEX_FRU_RP, 9, 0, -1),
        make_loc(ORVEX_FRU_FC, 0, 0, 1), make_loc(0x80000000u, 0, 0, 1),
    };
    const orvex_loc_t sorted[] = {
        make_loc(ORVEX_FRU_RP, 9, 0, -1), make_loc(ORVEX_FRU_RP, 1, 0, 1),
        make_loc(ORVEX_FRU_RP, 0, 1, 1),  make_loc(ORVEX_FRU_CC, 0, 0, 1),
        make_loc(ORVEX_FRU_FC, 0, 0, 1),  make_loc(0x80000000u, 0, 0, 1),
    };
    const size_t n = sizeof locs / sizeof locs[0];
    ASSERT_EQ(orvex_location_sort(locs, static_cast<int>(n), nullptr, nullptr), 0);
    EXPECT_EQ(texts(locs, n), texts(sorted, n));
}

TEST(LocationSort, OrderAsIndicesLeavesTheArray) {
    orvex_loc_t locs[] = {make_loc(ORVEX_FRU_FP, 0, 0, 2), make_loc(ORVEX_FRU_FP, 0, 0, 1),
                          make_loc(ORVEX_FRU_RP, 0, 0, 1)};
    orvex_loc_t before[3];
    memcpy(before, locs, sizeof locs);
    // 7 is no valid index for three locations, so an entry the sort skipped would stand out.
    unsigned order[3] = {7, 7, 7};
    // Reading the tally before the call and again at the end shows that the sort's working memory
    // was released.
    const size_t sorts = tavlok_sim_live("sort_entry");
    ASSERT_EQ(orvex_location_sort(locs, 3, order, nullptr), 0);
    // order[i] is the input index of the location that belongs at position i: the RP of chassis 1
    // is input 2, the FP of chassis 1 input 1, the FP of chassis 2 input 0.
    EXPECT_EQ(order[0], 2u);
    EXPECT_EQ(order[1], 1u);
    EXPECT_EQ(order[2], 0u);
    EXPECT_EQ(memcmp(before, locs, sizeof locs), 0);
    EXPECT_EQ(tavlok_sim_live("sort_entry"), sorts);
}

TEST(LocationSort, CallersComparisonIsUsed) {
    orvex_loc_t locs[] = {make_loc(ORVEX_FRU_RP, 1, 0, 1), make_loc(ORVEX_FRU_RP, 3, 0, 1),
                          make_loc(ORVEX_FRU_RP, 2, 0, 1)};
    auto by_slot_descending = [](const void *a, const void *b) {
        return static_cast<const orvex_loc_t *>(b)->slotnum -
               static_cast<const orvex_loc_t *>(a)->slotnum;
    };
    unsigned order[3] = {};
    ASSERT_EQ(orvex_location_sort(locs, 3, order, by_slot_descending), 0);
    // Slots 1, 3, 2 in descending order sit at inputs 1, 2, 0. The inverse mapping, the position
    // of each input, would be 2, 0, 1, so this case tells the two meanings of the index array
    // apart.
    EXPECT_EQ(order[0], 1u);
    EXPECT_EQ(order[1], 2u);
    EXPECT_EQ(order[2], 0u);
    // The index form left the array as it was, so the in-place form starts from the same slots 1,
    // 3, 2.
    ASSERT_EQ(orvex_location_sort(locs, 3, nullptr, by_slot_descending), 0);
    EXPECT_EQ(locs[0].slotnum, 3);
    EXPECT_EQ(locs[2].slotnum, 1);
}

TEST(LocationSort, RefusedArgumentsLeaveOrderAlone) {
    orvex_loc_t locs[] = {make_loc(ORVEX_FRU_RP, 1, 0, 1), make_loc(ORVEX_FRU_RP, 0, 0, 1)};
    unsigned order[2] = {7, 7};
    EXPECT_EQ(orvex_location_sort(locs, 0, order, nullptr), EINVAL);
    EXPECT_EQ(orvex_location_sort(locs, -1, order, nullptr), EINVAL);
    EXPECT_EQ(orvex_location_sort(locs, -1, nullptr, nullptr), EINVAL);
    EXPECT_EQ(orvex_location_sort(nullptr, 2, order, nullptr), EINVAL);
    EXPECT_EQ(order[0], 7u);
    EXPECT_EQ(order[1], 7u);
    // A sort would have moved slot 0 to the front; slot 1 still leading shows the array was not
    // touched either.
    EXPECT_EQ(locs[0].slotnum, 1);
}

TEST(LocationSort, NoMemoryForTheOrder) {
    orvex_loc_t locs[] = {make_loc(ORVEX_FRU_RP, 1, 0, 1), make_loc(ORVEX_FRU_RP, 0, 0, 1)};
    unsigned order[2] = {7, 7};
    tavlok_sim_fail_after(0);
    EXPECT_EQ(orvex_location_sort(locs, 2, order, nullptr), EINVAL);
    // The failure setting outlives the call, so it is switched off before anything else allocates.
    tavlok_sim_fail_after(-1);
    // Unlike the refused arguments above, running out of memory does change the index array: the
    // sevens become zeros. The return value must be checked, since 0, 0 is not an order.
    EXPECT_EQ(order[0], 0u);
    EXPECT_EQ(order[1], 0u);
}

// Pairs are built from platform-allocator blocks, as their owners do.
char *owned_text(const char *text) {
    char *copy = static_cast<char *>(__tavlok_malloc(strlen(text) + 1, "BYTE", "test"));
    strcpy(copy, text);
    return copy;
}

// A null name or value stays null, while the type is a string kind in either case. The pair owns
// both copies until locsvcs_free_nvpair releases them.
locsvcs_nvpair_t text_pair(const char *name, const char *value) {
    locsvcs_nvpair_t pair{};
    pair.type = LOCSVCS_NV_STRING;
    pair.name = name ? owned_text(name) : nullptr;
    pair.value.str = value ? owned_text(value) : nullptr;
    return pair;
}

TEST(NvPair, ValuesPrint) {
    // The same 32 bits print according to the type: all ones give 4294967295 unsigned and -1
    // signed. A character uses the low byte only, so 0x141 prints as 0x41, the letter A.
    struct Case {
        uint32_t type;
        uint32_t bits;
        const char *text;
    } const cases[] = {{LOCSVCS_NV_UINT32, 0xFFFFFFFFu, "4294967295"},
                       {LOCSVCS_NV_INT32, 0xFFFFFFFFu, "-1"},
                       {LOCSVCS_NV_CHAR, 65, "A"},
                       {LOCSVCS_NV_CHAR, 0x141, "A"},
                       {LOCSVCS_NV_UINT32, 7, "7"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        locsvcs_nvpair_t pair{};
        pair.type = c.type;
        pair.value.u32 = c.bits;
        char buf[16];
        EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(NvPair, TextsPrintWithinTheBufferAndCutsAreReported) {
    locsvcs_nvpair_t pair = text_pair("n", "abcdef");
    char buf[8];
    memset(buf, '#', sizeof buf);
    // The usable text is the size minus two: 8 bytes take all six letters, 5 bytes take "abc" with
    // the terminator at index 3, and 2 bytes take just the terminator.
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abcdef");
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, buf, 5), ENOSPC);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '#');  // the last byte is never written
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, buf, 2), ENOSPC);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '#');
    locsvcs_free_nvpair(&pair);

    locsvcs_nvpair_t null_text{};
    null_text.type = LOCSVCS_NV_STRING;
    memset(buf, '#', sizeof buf);
    // A string pair without text prints as empty and counts as success.
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(&null_text, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST(NvPair, RefusedArguments) {
    locsvcs_nvpair_t pair{};
    pair.type = LOCSVCS_NV_UINT32;
    char buf[8] = "keep";
    // Two bytes is the smallest size accepted; the cut test above gets ENOSPC for 2, while 1 and 0
    // are refused outright.
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, buf, 1), EINVAL);
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, buf, 0), EINVAL);
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(nullptr, buf, sizeof buf), EINVAL);
    EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, nullptr, sizeof buf), EINVAL);
    for (uint32_t type : {0u, 5u, 0xFFFFFFFFu}) {
        pair.type = type;
        EXPECT_EQ(locsvcs_get_value_nvvalue_string(&pair, buf, sizeof buf), EINVAL) << type;
    }
    EXPECT_STREQ(buf, "keep");
}

TEST(NvPair, FreeingReleasesWhatThePairOwns) {
    const size_t live = tavlok_sim_live("BYTE");
    locsvcs_nvpair_t pair = text_pair("name", "value");
    locsvcs_free_nvpair(&pair);
    EXPECT_EQ(tavlok_sim_live("BYTE"), live);
    EXPECT_EQ(pair.type, 0u);
    EXPECT_EQ(pair.name, nullptr);
    EXPECT_EQ(pair.value.str, nullptr);
    // A number kind never frees its value bits.
    locsvcs_nvpair_t number{};
    number.type = LOCSVCS_NV_UINT32;
    number.name = owned_text("n");
    number.value.u32 = 0x1234;
    locsvcs_free_nvpair(&number);
    EXPECT_EQ(tavlok_sim_live("BYTE"), live);
    locsvcs_free_nvpair(nullptr);
}

TEST(NvList, FreeingReleasesEveryPairAndTheArray) {
    const size_t live = tavlok_sim_live("BYTE");
    locsvcs_nvlist_t list{};
    list.count = 2;
    // The array carries the same tag as the strings, so one tally covers both.
    list.pairs = static_cast<locsvcs_nvpair_t *>(
        __tavlok_calloc(2, sizeof(locsvcs_nvpair_t), "BYTE", "test"));
    list.pairs[0] = text_pair("a", "x");
    list.pairs[1] = text_pair(nullptr, nullptr);
    list.pairs[1].type = LOCSVCS_NV_CHAR;
    list.pairs[1].name = owned_text("b");
    list.pairs[1].value.u32 = 'c';
    locsvcs_free_nvlist(&list);
    EXPECT_EQ(tavlok_sim_live("BYTE"), live);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.pairs, nullptr);

    locsvcs_nvlist_t empty{};
    // A count without an array must not be walked, and the list is left as it was, count included.
    empty.count = 3;
    locsvcs_free_nvlist(&empty);
    EXPECT_EQ(empty.count, 3u);
    locsvcs_free_nvlist(nullptr);
}

}  // namespace
