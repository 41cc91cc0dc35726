// Name tables and conversions, through the shared library's exports.
#include <errno.h>
#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

#include "orvex_svcs.h"

namespace {

// Runs tables of codes and texts through the FRU, role, ipct and process-type conversions in both
// directions. They share one protocol: the caller's error slot must be 0 on entry, a miss sets it
// to ENOENT, and a nonzero value on entry makes the call return null or kFailed without changing
// the slot. kFailed differs from the not-found codes, so a skipped conversion can be told from a
// failed lookup. Where a null slot is passed, the answer is the same but the reason for it is
// lost.
constexpr uint32_t kFailed = UINT32_MAX;
constexpr int kBusy = 5;  // any nonzero value already in the error slot

using FruToText = const char *(*)(orvex_fru_t, int *);

struct FruColumn {
    const char *name;
    FruToText fn;
    // Indexed by code, so the initializers must follow the order of the codes. A list that is too
    // short would still compile and leave null pointers at the end.
    const char *texts[ORVEX_FRU_COUNT];
};

// Position 3 is empty in each column. The first column must stay the enum one, because the test
// below also uses it as the expected result of orvex_fru_to_string. The two abbreviation columns
// differ only at code 2, IFX against SLOT.
const FruColumn kFruColumns[] = {
    {"enum",
     orvex_fru_to_enumstring,
     {"ORVEX_FRU_RP", "ORVEX_FRU_FP", "ORVEX_FRU_CC", "", "ORVEX_FRU_FC", "ORVEX_FRU_BP"}},
    {"short", orvex_fru_to_shortstring, {"rp", "fp", "cc", "", "fc", "bp"}},
    {"long",
     orvex_fru_to_longstring,
     {"route-processor", "forwarding-processor", "carrier-card", "", "fabric-card",
      "bootstrap-plane"}},
    {"abbr upper", orvex_fru_to_abbrupperstring, {"RP", "FWX", "IFX", "", "FABRIC", "BP"}},
    {"abbr cc", orvex_fru_to_abbrccstring, {"RP", "FWX", "SLOT", "", "FABRIC", "BP"}},
};

TEST(FruNames, CodeToTextInEveryColumn) {
    for (const auto &col : kFruColumns) {
        for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru) {
            int err = 0;
            EXPECT_STREQ(col.fn(fru, &err), col.texts[fru]) << col.name << " " << fru;
            EXPECT_EQ(err, 0) << col.name << " " << fru;
            EXPECT_STREQ(col.fn(fru, nullptr), col.texts[fru]);
        }
        // 6 is the first code past the table, and 0xFFFFFFFF would slip under an upper bound if it
        // were compared as signed. Code 3 also answers with an empty text, so only ENOENT marks
        // these as unknown.
        for (orvex_fru_t fru : {6u, 9u, 0xFFFFFFFFu}) {
            int err = 0;
            EXPECT_STREQ(col.fn(fru, &err), "") << col.name << " " << fru;
            EXPECT_EQ(err, ENOENT) << col.name << " " << fru;
            EXPECT_STREQ(col.fn(fru, nullptr), "");
        }
        // The code is valid, so the null can only come from the busy slot.
        int err = kBusy;
        EXPECT_EQ(col.fn(ORVEX_FRU_RP, &err), nullptr) << col.name;
        EXPECT_EQ(err, kBusy);
    }
    for (orvex_fru_t fru = 0; fru < ORVEX_FRU_COUNT; ++fru)
        EXPECT_STREQ(orvex_fru_to_string(fru), kFruColumns[0].texts[fru]);
    EXPECT_STREQ(orvex_fru_to_string(6), "");
    EXPECT_STREQ(orvex_fru_to_string(0xFFFFFFFFu), "");
}

TEST(FruNames, TextToCode) {
    using TextToFru = orvex_fru_t (*)(const char *, int *);
    // Enum and long names must match in exact case, while short names ignore case: "FC" is found,
    // "Route-Processor" is not. A trailing space or a bare prefix such as "r" is a miss. The empty
    // text is a hit on the empty name, hence error 0 together with ORVEX_FRU_NONE.
    const struct {
        const char *fn_name;
        TextToFru fn;
        const char *text;
        orvex_fru_t fru;
        int err;
    } cases[] = {
        {"enum", orvex_enumstring_to_fru, "ORVEX_FRU_BP", ORVEX_FRU_BP, 0},
        {"enum", orvex_enumstring_to_fru, "orvex_fru_fc", ORVEX_FRU_NONE, ENOENT},
        {"enum", orvex_enumstring_to_fru, "", ORVEX_FRU_NONE, 0},
        {"enum", orvex_enumstring_to_fru, "ORVEX_FRU_RP ", ORVEX_FRU_NONE, ENOENT},
        {"short", orvex_shortstring_to_fru, "FC", ORVEX_FRU_FC, 0},
        {"short", orvex_shortstring_to_fru, "cC", ORVEX_FRU_CC, 0},
        {"short", orvex_shortstring_to_fru, "rp", ORVEX_FRU_RP, 0},
        {"short", orvex_shortstring_to_fru, "", ORVEX_FRU_NONE, 0},
        {"short", orvex_shortstring_to_fru, "r", ORVEX_FRU_NONE, ENOENT},
        {"long", orvex_longstring_to_fru, "forwarding-processor", ORVEX_FRU_FP, 0},
        {"long", orvex_longstring_to_fru, "Route-Processor", ORVEX_FRU_NONE, ENOENT},
        {"long", orvex_longstring_to_fru, "", ORVEX_FRU_NONE, 0},
    };
    for (const auto &c : cases) {
        int err = 0;
        EXPECT_EQ(c.fn(c.text, &err), c.fru) << c.fn_name << " '" << c.text << "'";
        EXPECT_EQ(err, c.err) << c.fn_name << " '" << c.text << "'";
        EXPECT_EQ(c.fn(c.text, nullptr), c.fru);
        // A stale error in the slot makes every conversion a no-op.
        err = kBusy;
        EXPECT_EQ(c.fn(c.text, &err), kFailed) << c.fn_name;
        EXPECT_EQ(err, kBusy);
    }
    // A null text gives the same code as the empty text but reports ENOENT, so the two differ only
    // in the slot.
    int err = 0;
    EXPECT_EQ(orvex_enumstring_to_fru(nullptr, &err), ORVEX_FRU_NONE) << "null text";
    EXPECT_EQ(err, ENOENT);
}

TEST(FruNames, AnyForm) {
    // Enum, long and short names are accepted here, and "Fp" is found because short names ignore
    // case. The abbreviations do not take part: "slot" and "IFX" find nothing although the columns
    // above contain SLOT and IFX.
    const struct {
        const char *text;
        orvex_fru_t fru;
    } cases[] = {
        {"ORVEX_FRU_CC", ORVEX_FRU_CC}, {"bootstrap-plane", ORVEX_FRU_BP}, {"BP", ORVEX_FRU_BP},
        {"Fp", ORVEX_FRU_FP},           {"fabric-card", ORVEX_FRU_FC},     {"", ORVEX_FRU_NONE},
        {"slot", ORVEX_FRU_NONE},       {"IFX", ORVEX_FRU_NONE},
    };
    for (const auto &c : cases) EXPECT_EQ(orvex_string_to_fru(c.text), c.fru) << c.text;
}

TEST(RoleNames, Conversions) {
    EXPECT_EQ(orvex_role_valid(ORVEX_ROLE_ACTIVE), 1);
    EXPECT_EQ(orvex_role_valid(ORVEX_ROLE_STANDBY), 1);
    // ORVEX_ROLE_NONE has a code of its own but does not count as a valid role.
    EXPECT_EQ(orvex_role_valid(ORVEX_ROLE_NONE), 0);
    EXPECT_EQ(orvex_role_valid(3), 0);

    // Three outcomes have to be kept apart: a name, a null pointer with error 0 for code 2, and an
    // empty text with ENOENT beyond it. A caller must therefore be ready for null even when no
    // error is reported.
    const struct {
        orvex_role_t role;
        const char *text;  // nullptr: a null pointer
        int err;
    } to_text[] = {{0, "active", 0},
                   {1, "standby", 0},
                   {2, nullptr, 0},
                   {3, "", ENOENT},
                   {0xFFFFFFFFu, "", ENOENT}};
    for (const auto &c : to_text) {
        int err = 0;
        const char *text = orvex_role_to_string(c.role, &err);
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.role;
        else
            EXPECT_EQ(text, nullptr) << c.role;
        EXPECT_EQ(err, c.err) << c.role;
    }
    int busy = kBusy;
    EXPECT_EQ(orvex_role_to_string(0, &busy), nullptr);
    EXPECT_EQ(busy, kBusy);

    // Role names are compared in exact case, and an empty text is a miss here, unlike with the FRU
    // names.
    const struct {
        const char *text;
        orvex_role_t role;
        int err;
    } to_code[] = {{"active", 0, 0}, {"standby", 1, 0}, {"Active", 2, ENOENT}, {"", 2, ENOENT}};
    for (const auto &c : to_code) {
        int err = 0;
        EXPECT_EQ(orvex_string_to_role(c.text, &err), c.role) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
    }
    busy = kBusy;
    EXPECT_EQ(orvex_string_to_role("active", &busy), kFailed);
    EXPECT_EQ(busy, kBusy);
}

TEST(IpctNames, CodeToText) {
    // Code 5 is a row of its own whose short name is upper case too. The last column is 1 for
    // codes 0, 1, 6 and 7, so it cannot be replaced by a single range check.
    const struct {
        orvex_ipct_t ipct;
        const char *upper;
        const char *short_name;
        int oipc;
    } cases[] = {
        {0, "LIPC", "lipc", 1},   {1, "RIPC", "ripc", 1},           {2, "MQIPC", "mqipc", 0},
        {3, "CIPC", "cipc", 0},   {4, "WEBSOCKET", "websocket", 0}, {5, "INVALID", "INVALID", 0},
        {6, "ERIPC", "eripc", 1}, {7, "NATIVE", "native", 1},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(orvex_ipct_to_str(c.ipct), c.upper);
        EXPECT_STREQ(orvex_ipct_to_shortstring(c.ipct), c.short_name);
        EXPECT_EQ(orvex_ipct_is_oipc(c.ipct), c.oipc) << c.ipct;
        // Valid means that the code has a row, so even code 5, named INVALID, passes.
        EXPECT_EQ(orvex_ipct_valid(c.ipct), 1) << c.ipct;
    }
    // The text for a code outside the table equals that of code 5; orvex_ipct_valid is what
    // separates them.
    for (orvex_ipct_t outside : {8u, 100u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(orvex_ipct_to_str(outside), "INVALID");
        EXPECT_STREQ(orvex_ipct_to_shortstring(outside), "INVALID");
        EXPECT_EQ(orvex_ipct_is_oipc(outside), 0);
        EXPECT_EQ(orvex_ipct_valid(outside), 0);
    }
}

TEST(IpctNames, TextToCode) {
    // Case is ignored but the whole text must match, so "mQiPc" gives 2 and "LIPC2" is a miss.
    // "invalid" is a successful lookup of code 5, whereas an unknown text gives
    // ORVEX_IPCT_NOT_FOUND with ENOENT.
    const struct {
        const char *text;
        orvex_ipct_t ipct;
        int err;
    } cases[] = {
        {"LIPC", 0, 0},
        {"ripc", 1, 0},
        {"mQiPc", 2, 0},
        {"invalid", 5, 0},
        {"INVALID", 5, 0},
        {"eripc", 6, 0},
        {"Native", 7, 0},
        {"websocket", 4, 0},
        {"tcp", ORVEX_IPCT_NOT_FOUND, ENOENT},
        {"", ORVEX_IPCT_NOT_FOUND, ENOENT},
        {"LIPC2", ORVEX_IPCT_NOT_FOUND, ENOENT},
    };
    for (const auto &c : cases) {
        int err = 0;
        EXPECT_EQ(orvex_string_to_ipct(c.text, &err), c.ipct) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
    }
    int err = kBusy;
    EXPECT_EQ(orvex_string_to_ipct("LIPC", &err), kFailed);
    EXPECT_EQ(err, kBusy);
}

TEST(ProctNames, RowsTheLibraryReliesOn) {
    // "OPROC_INVALID" is a real name and returns its code with error 0, while an unknown text
    // returns the same code with ENOENT. Only the slot tells them apart. The comparison is exact,
    // so lower case, a trailing space or the bare prefix is a miss.
    const struct {
        const char *text;
        orvex_proct_t code;
        int err;
    } cases[] = {
        {"OPROC_ZEPD_RP", OPROC_ZEPD_RP, 0},   {"OPROC_NRD", OPROC_NRD, 0},
        {"OPROC_MAX", OPROC_MAX, 0},           {"OPROC_SELF", OPROC_SELF, 0},
        {"OPROC_ANY", OPROC_ANY, 0},           {"OPROC_INVALID", OPROC_INVALID, 0},
        {"OPROC_UNKNOWN", OPROC_UNKNOWN, 0},   {"oproc_any", OPROC_INVALID, ENOENT},
        {"", OPROC_INVALID, ENOENT},           {"OPROC_", OPROC_INVALID, ENOENT},
        {"OPROC_ANY ", OPROC_INVALID, ENOENT},
    };
    for (const auto &c : cases) {
        int err = 0;
        EXPECT_EQ(orvex_owner_string_to_proct(c.text, &err), c.code) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
        EXPECT_EQ(orvex_owner_string_to_proct(c.text, nullptr), c.code);
    }
    int err = kBusy;
    // A busy slot gives kFailed even for a known name, not the OPROC_INVALID of a failed lookup.
    EXPECT_EQ(orvex_owner_string_to_proct("OPROC_ANY", &err), kFailed);
    EXPECT_EQ(err, kBusy);
}

}  // namespace
