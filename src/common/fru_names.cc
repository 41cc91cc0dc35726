// Text forms of FRU types.
#include "common/fru_names.h"

#include "common/name_lookup.h"
#include "common/trace.h"

namespace orvex {
namespace {

struct FruNames {
    const char *enum_name;
    const char *short_name;  // matched ignoring case
    const char *long_name;
    const char *abbr_upper;
    const char *abbr_cc;  // differs from abbr_upper only for CC
};

constexpr const char *kNoFruText = "";

// Row index = FRU code. The row of ORVEX_FRU_NONE holds empty texts, so
// the empty text converts to ORVEX_FRU_NONE without an error.
constexpr std::array<FruNames, ORVEX_FRU_COUNT> kFruNames = {{
    //  enumeration      short  long                    upper     cc
    {"ORVEX_FRU_RP", "rp", "route-processor", "RP", "RP"},
    {"ORVEX_FRU_FP", "fp", "forwarding-processor", "FWX", "FWX"},
    {"ORVEX_FRU_CC", "cc", "carrier-card", "IFX", "SLOT"},
    {"", "", "", "", ""},
    {"ORVEX_FRU_FC", "fc", "fabric-card", "FABRIC", "FABRIC"},
    {"ORVEX_FRU_BP", "bp", "bootstrap-plane", "BP", "BP"},
}};

static_assert(text_equal(kFruNames[ORVEX_FRU_RP].short_name, "rp", Match::kExact), "RP row");
static_assert(text_equal(kFruNames[ORVEX_FRU_CC].abbr_cc, "SLOT", Match::kExact), "CC row");
static_assert(text_equal(kFruNames[ORVEX_FRU_NONE].enum_name, "", Match::kExact), "none row");
static_assert(text_equal(kFruNames[ORVEX_FRU_BP].long_name, "bootstrap-plane", Match::kExact),
              "BP row");

const char *fru_text(orvex_fru_t fru, const char *FruNames::*column, int *err) {
    return code_to_text(kFruNames, column, fru, kNoFruText, err);
}

orvex_fru_t fru_code(const char *text, const char *FruNames::*column, Match how, int *err) {
    return text_to_code(kFruNames, column, text, how, ORVEX_FRU_NONE, err);
}

}  // namespace

const char *fru_to_enumstring(orvex_fru_t fru, int *err) {
    return fru_text(fru, &FruNames::enum_name, err);
}

const char *fru_to_shortstring(orvex_fru_t fru, int *err) {
    return fru_text(fru, &FruNames::short_name, err);
}

const char *fru_to_longstring(orvex_fru_t fru, int *err) {
    return fru_text(fru, &FruNames::long_name, err);
}

const char *fru_to_abbrupperstring(orvex_fru_t fru, int *err) {
    return fru_text(fru, &FruNames::abbr_upper, err);
}

const char *fru_to_abbrccstring(orvex_fru_t fru, int *err) {
    return fru_text(fru, &FruNames::abbr_cc, err);
}

const char *fru_to_string(orvex_fru_t fru) {
    return code_to_text_or(kFruNames, &FruNames::enum_name, fru, kNoFruText);
}

orvex_fru_t enumstring_to_fru(const char *text, int *err) {
    return fru_code(text, &FruNames::enum_name, Match::kExact, err);
}

orvex_fru_t shortstring_to_fru(const char *text, int *err) {
    return fru_code(text, &FruNames::short_name, Match::kIgnoreCase, err);
}

orvex_fru_t longstring_to_fru(const char *text, int *err) {
    return fru_code(text, &FruNames::long_name, Match::kExact, err);
}

orvex_fru_t string_to_fru(const char *text) {
    const orvex_fru_t by_enum = enumstring_to_fru(text, nullptr);
    if (by_enum != ORVEX_FRU_NONE) return by_enum;
    const orvex_fru_t by_short = shortstring_to_fru(text, nullptr);
    if (by_short != ORVEX_FRU_NONE) return by_short;
    return longstring_to_fru(text, nullptr);
}

}  // namespace orvex
