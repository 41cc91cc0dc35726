// Allocator, boardio, dynamic launch, assertion routine and sysroot paths.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orvex_platform.h"
#include "test_support.h"

using orvex_test::ScopedEnv;

namespace {

// The total is taken as a difference from the start, so earlier allocations do not matter. The
// live counts are compared as they stand and need a start without live blocks of these types.
TEST(Tavlok, CountsLiveBlocksPerType) {
    const uint64_t before = tavlok_sim_alloc_count();
    // 3 elements of 40 bytes give the 120 bytes that the loop below checks for zero.
    auto *zeroed = static_cast<unsigned char *>(__tavlok_calloc(3, 40, "sort_entry", "t"));
    void *plain = __tavlok_malloc(132, "BYTE", "t");
    void *other = __tavlok_malloc(1, "BYTE*", "t");
    // A request for no bytes still yields a block of its own, which counts as live and has to be
    // freed.
    void *empty = __tavlok_malloc(0, "BYTE", "t");
    ASSERT_TRUE(zeroed && plain && other && empty);
    for (size_t i = 0; i < 120; ++i) ASSERT_EQ(zeroed[i], 0) << i;
    for (void *p : {static_cast<void *>(zeroed), plain, other, empty})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(tavlok_sim_live("sort_entry"), 1u);
    // The plain and the empty block share this name. "BYTE*" is counted apart, so type names are
    // matched whole.
    EXPECT_EQ(tavlok_sim_live("BYTE"), 2u);
    EXPECT_EQ(tavlok_sim_live("BYTE*"), 1u);
    EXPECT_EQ(tavlok_sim_live("never"), 0u);
    EXPECT_EQ(tavlok_sim_alloc_count() - before, 4u);
    // Freeing takes no type name, yet the right count has to drop; a null pointer is accepted and
    // changes nothing.
    __tavlok_free(plain);
    __tavlok_free(empty);
    __tavlok_free(nullptr);
    EXPECT_EQ(tavlok_sim_live("BYTE"), 0u);
    __tavlok_free(zeroed);
    __tavlok_free(other);
    EXPECT_EQ(tavlok_sim_live("sort_entry"), 0u);
}

TEST(Tavlok, RefusesOverflowingSizes) {
    EXPECT_EQ(__tavlok_calloc(SIZE_MAX / 2, 4, "BYTE", "t"), nullptr);
    // In size_t arithmetic this product wraps to 1, so an unchecked multiplication would ask for a
    // single byte and succeed.
    EXPECT_EQ(__tavlok_calloc(SIZE_MAX, SIZE_MAX, "BYTE", "t"), nullptr);
    // Nothing is multiplied here, but only 8 more bytes fit into a size_t, so whatever is added to
    // such a request soon overflows.
    EXPECT_EQ(__tavlok_malloc(SIZE_MAX - 8, "BYTE", "t"), nullptr);
    EXPECT_EQ(tavlok_sim_live("BYTE"), 0u);
}

// The variable gives the number of allocations that still succeed. Both entry points draw on the
// same number: with 2, one malloc and one calloc pass and later calls of either kind fail.
TEST(Tavlok, FailAfterFromTheVariable) {
    ScopedEnv fail("ORVEX_TAVLOK_FAIL_AFTER", "2");
    void *a = __tavlok_malloc(8, "BYTE", "t");
    void *b = __tavlok_calloc(1, 8, "BYTE", "t");
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(__tavlok_malloc(8, "BYTE", "t"), nullptr);
    EXPECT_EQ(__tavlok_calloc(1, 8, "BYTE", "t"), nullptr);
    // Refused allocations are not counted as live.
    EXPECT_EQ(tavlok_sim_live("BYTE"), 2u);
    tavlok_sim_fail_after(1);  // the next one succeeds, then failure again
    void *c = __tavlok_malloc(8, "BYTE", "t");
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(__tavlok_malloc(8, "BYTE", "t"), nullptr);
    // A negative value lifts the limit, so allocations succeed again.
    tavlok_sim_fail_after(-1);
    void *d = __tavlok_malloc(8, "BYTE", "t");
    EXPECT_NE(d, nullptr);
    for (void *p : {a, b, c, d}) __tavlok_free(p);
}

TEST(TavlokDeathTest, FreeOfAForeignBlockAborts) {
    void *foreign = calloc(1, 64);
    // The pointer lies in the middle of a zeroed 64-byte block, with 32 readable bytes on each
    // side. The death test runs the statement in a child process, so the parent still owns the
    // block and frees it afterwards.
    EXPECT_DEATH(__tavlok_free(static_cast<char *>(foreign) + 32), "assertion failed");
    free(foreign);
}

TEST(Boardio, DevicesExistWhenTheirVariableIsSet) {
    struct Case {
        const char *kestrel;
        const char *sysplat;
        int rc;
        uint64_t reg0;
    };
    // An unset variable means no device (ENODEV), while a set one that is no whole number, even an
    // empty one, is EINVAL. "12x" shows that trailing characters are refused, and "0" that zero is
    // a valid register value.
    const Case cases[] = {
        {nullptr, nullptr, ENODEV, 0}, {"0xC9000000", "0xFED40000", 0, 0},
        {"12345", "0", 0, 0},          {"junk", "12x", EINVAL, 0},
        {"", "", EINVAL, 0},
    };
    for (const Case &c : cases) {
        ScopedEnv kestrel("ORVEX_BOARDIO_KESTREL_REG0", c.kestrel);
        ScopedEnv sysplat("ORVEX_BOARDIO_SYSPLAT_REG0", c.sysplat);
        for (int which = 0; which < 2; ++which) {
            const char *text = which ? c.sysplat : c.kestrel;
            SCOPED_TRACE(std::string(which ? "sysplat " : "kestrel ") + (text ? text : "unset"));
            // Starts out non-null, so that the null seen after a failure must have been stored by
            // the init call.
            boardio_device_t *dev = reinterpret_cast<boardio_device_t *>(1);
            const int rc =
                which ? boardio_sys_platform_init(&dev, 1) : boardio_kestrel_fpga_init(&dev);
            EXPECT_EQ(rc, c.rc);
            if (rc) {
                EXPECT_EQ(dev, nullptr);
                boardio_destroy_device(dev);
                continue;
            }
            // Differs from all expected values, including 0, so a read that reports success but
            // stores nothing is noticed.
            uint64_t value = 7;
            EXPECT_EQ(boardio_read_register_n(dev, 0, &value), 0);
            // Base 0 takes both notations of the table: 0x for hexadecimal, plain digits for
            // decimal.
            EXPECT_EQ(value, std::strtoull(text, nullptr, 0));
            EXPECT_EQ(boardio_read_register_n(dev, 1, &value), EINVAL);
            EXPECT_EQ(boardio_read_register_n(dev, 0, nullptr), EINVAL);
            boardio_destroy_device(dev);
        }
    }
    uint64_t value = 0;
    EXPECT_EQ(boardio_read_register_n(nullptr, 0, &value), EINVAL);
    EXPECT_EQ(boardio_kestrel_fpga_init(nullptr), EINVAL);
    boardio_destroy_device(nullptr);
}

// "11" and "1 " would pass a check of the first character only. The variable changes between calls
// in one process, so an answer cached from the first case, which is true, would fail the next.
TEST(DynamicLaunch, TrueOnlyForExactlyOneReadEachCall) {
    const struct {
        const char *value;
        int expected;
    } cases[] = {{"1", 1}, {nullptr, 0}, {"0", 0}, {"", 0}, {"11", 0}, {"1 ", 0}, {"true", 0}};
    for (const auto &c : cases) {
        ScopedEnv env("ORVEX_DYNAMIC_LAUNCH", c.value);
        EXPECT_EQ(env_is_orvex_dynamic_launch(), c.expected) << (c.value ? c.value : "unset");
    }
}

TEST(AssertDeathTest, PrintsConditionFileAndLineThenAborts) {
    // The expected text is a regular expression, hence the escaped parentheses and dot.
    EXPECT_DEATH(platform_assert_fail("x > 1", "slots.cc", 12),
                 "assertion failed: x > 1 \\(slots\\.cc:12\\)");
    const int zero = 0;
    // The macro prints the condition as written in the source. File and line are matched loosely,
    // so that edits above do not break the test.
    EXPECT_DEATH(PLATFORM_ASSERT(zero == 1), "assertion failed: zero == 1 \\(.*:[0-9]+\\)");
    EXPECT_DEATH(platform_assert_fail(nullptr, nullptr, 0), "assertion failed");
}

TEST(Sysroot, FixedPathsMoveUnderTheSysroot) {
    // No root, or an empty one, leaves the path alone. Trailing slashes of the root are dropped,
    // so "/sim//" gives "/sim/etc/x" and "/" adds nothing. A path that does not start with a slash
    // is refused.
    const struct {
        const char *root;
        const char *fixed;
        int rc;
        const char *expected;
    } cases[] = {
        {nullptr, "/etc/orvex/pexa.conf", 0, "/etc/orvex/pexa.conf"},
        {"", "/etc/x", 0, "/etc/x"},
        {"/sim", "/etc/x", 0, "/sim/etc/x"},
        {"/sim//", "/etc/x", 0, "/sim/etc/x"},
        {"/", "/etc/x", 0, "/etc/x"},
        {"/sim", "etc/x", EINVAL, ""},
        {"/sim", "", EINVAL, ""},
    };
    for (const auto &c : cases) {
        ScopedEnv root("ORVEX_SYSROOT", c.root);
        SCOPED_TRACE(std::string(c.root ? c.root : "unset") + " " + c.fixed);
        // Filled beforehand, so the refused cases show that the buffer is set to an empty string.
        char buf[64] = "junk";
        EXPECT_EQ(platform_fixed_path(c.fixed, buf, sizeof buf), c.rc);
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(Sysroot, BufferLimits) {
    ScopedEnv root("ORVEX_SYSROOT", "/sim");
    // Exactly enough: 4 characters of root, 6 of path and the NUL. One byte less gives
    // ENAMETOOLONG and an empty string, not a cut path.
    char buf[11];
    EXPECT_EQ(platform_fixed_path("/etc/x", buf, 11), 0);  // "/sim/etc/x" and its NUL
    EXPECT_STREQ(buf, "/sim/etc/x");
    EXPECT_EQ(platform_fixed_path("/etc/x", buf, 10), ENAMETOOLONG);
    EXPECT_STREQ(buf, "");
    // With size 0 there is no room even for the NUL.
    EXPECT_EQ(platform_fixed_path("/etc/x", buf, 0), ENAMETOOLONG);
    EXPECT_EQ(platform_fixed_path(nullptr, buf, sizeof buf), EINVAL);
    EXPECT_EQ(platform_fixed_path("/etc/x", nullptr, 8), EINVAL);
}

}  // namespace
