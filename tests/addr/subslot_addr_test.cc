// Address windows of the port-adapter bays of the local board, by board
// model: constants, formulas, device registers, the crypto status, the
// bays a model does not have, and where the model files are read from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvex_svcs.h"
#include "test_support.h"

namespace orvex_test {
namespace {

class SubslotAddr : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *var : {"ORVEX_CPLD_ROOT", "ORVEX_BOARDIO_KESTREL_REG0",
                                "ORVEX_BOARDIO_SYSPLAT_REG0", "ORVEX_TRACE_FILE"})
            set(var, nullptr);
        set("ORVEX_SYSROOT", sysroot_.path().c_str());  // nothing under /sys
    }

    void set(const char *name, const char *value) { env_.set(name, value); }

    // CPLD texts exactly as given (no line end unless the test adds one);
    // nullptr leaves the file out.
    void board(const char *platform_type, const char *subtype) {
        if (platform_type) cpld_.write("platform_type", platform_type);
        if (subtype) cpld_.write("board_subtype", subtype);
        set("ORVEX_CPLD_ROOT", cpld_.path().c_str());
    }

    void crypto_status(const char *text) {
        sysroot_.write("sys/bus/platform/devices/cpld/reg_octeon_stat_cntrl", text);
    }

    TempDir sysroot_;
    TempDir cpld_;
    EnvChanges env_;
};

TEST_F(SubslotAddr, WithoutModelFilesTheDefaultLayoutApplies) {
    struct Case {
        int bay;
        uint64_t expected;
    } cases[] = {{0, 0xC0000000}, {1, 0xC1000000}, {2, 0xC2000000},
                 {3, 0xC3000000}, {7, 0xC0000000}, {-1, 0xC0000000}};
    for (const Case &c : cases) EXPECT_EQ(orvex_subslot_virt_addr(c.bay), c.expected) << c.bay;
}

TEST_F(SubslotAddr, ModelsAndBays) {
    struct Case {
        const char *platform_type;  // nullptr: no file
        const char *subtype;
        int bay;
        uint64_t expected;
    } cases[] = {
        {"qan", "7TF", 3, 0xE03000000ULL},
        {"qan", "7TF", 300, 0xF2C000000ULL},
        {"jiv", "7TF", -1, 0xDFF000000ULL},
        {"qan", "6VB", 1, 0xC9000000},
        {"qan", "6VB", 3, 0xCB000000},
        {"qan", "6VB", 8, 0xD0000000},
        {"qan", "8QZ", 0, 0xFED40000},
        {"qan", "9DW", 0, 0xC7000000},
        {"qan", "9DW", 2, 0xC0000000},
        {nullptr, "BRINX", 1, 0xF0000000},
        {"qan", "4XM", 2, 0xF0000000},
        {"qan", "3BJ", 0, 0xF2000000},
        {"qan", "6PW", 0, 0xF2000000},
        {"jiv", "8FY", 1, 0xE8000000},
        {"qan", "QPN_40G", 0, 0xCE000000},
        {"qan", "QPN_100G", 1, 0xE0000000},
        {"qan", "OMU", 0, 0xE5000000},
        {"qan", "OMU", 1, 0xE4000000},
        // DUMEL and unknown subtypes use the default layout.
        {"qan", "DUMEL", 3, 0xC3000000},
        {"qan", "XYZ", 1, 0xC1000000},
        // A text names a code when it is the code or a leading part of it.
        {"qan", "9D", 1, 0xC6000000},
        {"q", "9DW", 1, 0xC6000000},
        {"qan", "QPN_", 0, 0xCE000000},
        {"qan", "QPN_1", 1, 0xE0000000},
        {"qan", "9DW\n", 1, 0xC1000000},
        {"qan\n", "9DW", 1, 0xA6000000},
        // Another platform family: its own two constants, whatever the subtype.
        {"other", "9DW", 0, 0xA5000000},
        {"other", "9DW", 9, 0xA6000000},
        {"other", "BRINX", 3, 0xA6000000},
        {"other", "BRINX", -4, 0xA6000000},
    };
    for (const Case &c : cases) {
        TempDir dir;
        if (c.platform_type) dir.write("platform_type", c.platform_type);
        dir.write("board_subtype", c.subtype);
        ScopedEnv root("ORVEX_CPLD_ROOT", dir.path().c_str());
        EXPECT_EQ(orvex_subslot_virt_addr(c.bay), c.expected)
            << (c.platform_type ? c.platform_type : "(none)") << "/" << c.subtype << " bay "
            << c.bay;
    }
}

TEST_F(SubslotAddr, BaysAModelDoesNotHaveEndTheProcess) {
    struct Case {
        const char *subtype;
        int bay;
        const char *trace;
    } cases[] = {
        {"8QZ", 2, "Wrong Bay# 2\n"},
        {"9DW", 3, "Wrong Bay# 3 for 9DW QPN"},
        {"BRINX", 3, "Wrong Bay# 3 for BRINX QPN"},
        {"4XM", -1, "Wrong Bay# -1 for 4XM QPN"},
        {"3BJ", 1, "Wrong Bay# 1 for 3BJ QPN"},
        {"6PW", 1, "Wrong Bay# 1 for 6PW QPN"},
        {"8FY", 2, "Wrong Bay# 2 for 8FY QPN"},
        {"QPN_40G", 1, "Wrong Bay# 1 for QPN PAD"},
        {"QPN_100G", 4, "Wrong Bay# 4 for QPN-100G"},
        {"OMU", 2, "Wrong Bay# 2 for OMU"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        dir.write("platform_type", "jiv");
        dir.write("board_subtype", c.subtype);
        ScopedEnv root("ORVEX_CPLD_ROOT", dir.path().c_str());
        EXPECT_DEATH(orvex_subslot_virt_addr(c.bay), c.trace) << c.subtype;
    }
}

TEST_F(SubslotAddr, CryptoStatusSelectsTheFiveHtWindows) {
    board("qan", "5HT");
    struct Case {
        const char *status;
        int bay;
        uint64_t expected;
    } cases[] = {
        {"octeon_stat 4000", 0, 0xCF000000},
        {"octeon_stat 4000\n", 1, 0xCE000000},
        {"octeon_stat 0x7fff", 0, 0xCF000000},
        {"octeon_stat 0", 0, 0xC9000000},
        {"octeon_stat 3fff", 1, 0xC8000000},
        {"octeon_stat", 0, 0xC9000000},
        {"octeon_stat zz", 0, 0xC9000000},
        // Beyond 32 bits: the answer must not depend on the width of long.
        {"octeon_stat 100000000", 0, 0xC9000000},
    };
    for (const Case &c : cases) {
        crypto_status(c.status);
        EXPECT_EQ(orvex_subslot_virt_addr(c.bay), c.expected) << c.status << " bay " << c.bay;
    }
    crypto_status("octeon_stat 4000");
    EXPECT_DEATH(orvex_subslot_virt_addr(2), "Wrong Bay# 2 for 5HT QPN");
}

TEST_F(SubslotAddr, CryptoStatusThatCannotBeReadEndsTheProcess) {
    board("qan", "5HT");
    EXPECT_DEATH(orvex_subslot_virt_addr(0),
                 "Failed to open file reg_octeon_stat_cntrl for Crypto stat");
    crypto_status("");
    EXPECT_DEATH(orvex_subslot_virt_addr(0),
                 "Failed to read reg_octeon_stat_cntrl for Crypto stat");
}

// The sysroot fixture holds the model files and the crypto status where
// sysfs has them.
TEST_F(SubslotAddr, ModelFilesAndCryptoStatusUnderTheSysroot) {
    set("ORVEX_SYSROOT", data_path("addr/board_5ht").c_str());
    EXPECT_EQ(orvex_subslot_virt_addr(0), 0xCF000000u);
    // With a CPLD root the model comes from there; the crypto status stays.
    board("jiv", "5HT");
    EXPECT_EQ(orvex_subslot_virt_addr(1), 0xCE000000u);
    board("jiv", "OMU");
    EXPECT_EQ(orvex_subslot_virt_addr(1), 0xE4000000u);
}

TEST_F(SubslotAddr, KestrelRegisterHoldsSixVbBayZero) {
    board("qan", "6VB");
    set("ORVEX_BOARDIO_KESTREL_REG0", "0x1234500000");
    EXPECT_EQ(orvex_subslot_virt_addr(0), 0x1234500000ULL);
    set("ORVEX_BOARDIO_KESTREL_REG0", nullptr);
    EXPECT_DEATH(orvex_subslot_virt_addr(0), "Unable to connect to Kestrel FPGA device: ");
}

TEST_F(SubslotAddr, SystemPlatformRegisterOrFallbackForEightQzBayOne) {
    board("qan", "8QZ");
    set("ORVEX_BOARDIO_SYSPLAT_REG0", "0xC4000000");
    EXPECT_EQ(orvex_subslot_virt_addr(1), 0xC4000000u);
    set("ORVEX_BOARDIO_SYSPLAT_REG0", nullptr);
    Capture cap;
    EXPECT_EQ(orvex_subslot_virt_addr(1), 0xC2000000u);
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "Unable to read Bay 1 address: "), 1);
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, ", hence using hardcoded address"), 1);
}

// Paths built from ORVEX_CPLD_ROOT have 128 bytes; a root too long for them
// gives no model text rather than a cut path.
TEST_F(SubslotAddr, CpldRootTooLongForTheModelPathGivesNoText) {
    TempDir base;
    std::string root = base.path() + "/" + std::string(120, 'd');
    base.write(std::string(120, 'd') + "/platform_type", "jiv");
    base.write(std::string(120, 'd') + "/board_subtype", "OMU");
    ASSERT_GE(root.size() + std::string("/board_subtype").size(), 128u);
    set("ORVEX_CPLD_ROOT", root.c_str());
    Capture cap;
    EXPECT_EQ(orvex_subslot_virt_addr(1), 0xC1000000u);  // default layout, not OMU's 0xE4000000
    EXPECT_EQ(cap.count_trace_containing(TRACE_LEVEL_ERROR, "is too long"), 2);

    // A root that just fits is used.
    TempDir near;
    std::string fits = near.path() + "/" + std::string(127 - near.path().size() - 1 - 14, 'e');
    ASSERT_EQ(fits.size() + std::string("/board_subtype").size(), 127u);
    near.write(fits.substr(near.path().size() + 1) + "/board_subtype", "OMU");
    set("ORVEX_CPLD_ROOT", fits.c_str());
    EXPECT_EQ(orvex_subslot_virt_addr(1), 0xE4000000u);
}

}  // namespace
}  // namespace orvex_test
