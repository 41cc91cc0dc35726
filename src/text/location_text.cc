// Location text: a FRU-type prefix, the slot and, when the location has a
// bay, ":" and the bay ("R1:2", "5:0", "FC1"), optionally behind the
// chassis number ("2:F0"). Works in the caller's buffer only.
#include "text/location_text.h"

#include <errno.h>
#include <stdio.h>

#include "common/limits.h"
#include "common/pexa_keys.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr char kLocalText[] = "LOCAL";

// Prefix of each FRU code; nullptr for a code that has no text form.
constexpr const char *kLocationPrefix[ORVEX_FRU_COUNT] = {
    /* RP */ "R",       /* FP */ "F",  /* CC */ "",
    /* none */ nullptr, /* FC */ "FC", /* BP */ "B"};

const char *location_prefix(orvex_fru_t fru) {
    return fru < ORVEX_FRU_COUNT ? kLocationPrefix[fru] : nullptr;
}

// Outcome of a bounded print: 0, ENOSPC when cut, EINVAL when printing
// failed.
int print_outcome(int printed, int buflen) {
    if (printed < 0) return EINVAL;
    return printed < buflen ? 0 : ENOSPC;
}

}  // namespace

int location_to_str(const orvex_loc_t *loc, char *buf, int buflen) {
    if (buf == nullptr || buflen < 1 || loc == nullptr) return EINVAL;
    const size_t size = static_cast<size_t>(buflen);
    if (loc == ORVEX_LOC_LOCAL) return print_outcome(snprintf(buf, size, "%s", kLocalText), buflen);
    const char *prefix = location_prefix(loc->fru);
    if (prefix == nullptr) return EINVAL;
    const int printed = loc->baynum == kNoBay
                            ? snprintf(buf, size, "%s%d", prefix, loc->slotnum)
                            : snprintf(buf, size, "%s%d:%d", prefix, loc->slotnum, loc->baynum);
    return print_outcome(printed, buflen);
}

int global_location_to_str(const orvex_loc_t *loc, char *buf, int buflen) {
    if (loc == nullptr || loc == ORVEX_LOC_LOCAL || buf == nullptr || buflen < 1) return EINVAL;
    int used = 0;
    if (loc->chassisnum != kLocalChassis) {
        used = snprintf(buf, static_cast<size_t>(buflen), "%d:", loc->chassisnum);
        const int outcome = print_outcome(used, buflen);
        if (outcome != 0) return outcome;
    }
    return location_to_str(loc, buf + used, buflen - used);
}

int loc_get_chassis_string(char *buf, int buflen, const orvex_loc_t *loc) {
    if (buf == nullptr || buflen < 1) return -1;
    if (loc == nullptr || loc == ORVEX_LOC_LOCAL || loc->chassisnum == kLocalChassis) return -1;
    uint8_t failed = 0;
    char *word = pexa_get_string_local_chassis(key::kPlogdLocStrEnt, 0, 0, &failed);
    if (word == nullptr) return -1;
    int printed = -1;
    if (failed == 0)
        printed = snprintf(buf, static_cast<size_t>(buflen), "%s %d", word, loc->chassisnum);
    __tavlok_free(word);
    return printed >= 0 && printed < buflen ? printed : -1;
}

// Kept for callers of older releases; the schemes were never provided.
int location_to_str_scheme(const orvex_loc_t *, char *, int) { return ENOENT; }

int location_to_nv_scheme(const orvex_loc_t *, locsvcs_nvlist_t *) { return EINVAL; }

}  // namespace orvex
