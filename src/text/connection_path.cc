// Canonical connection path names: "<domain>.<piece>_<piece>", one piece
// per location in the default location order, so that both ends of a
// channel build the same name.
#include "text/connection_path.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "common/errno_text.h"
#include "common/fru_names.h"
#include "common/limits.h"
#include "common/location_order.h"
#include "common/trace.h"

namespace orvex {
namespace {

constexpr size_t kPieceLen = 14;

// Classifies the locations by chassis; a mix of local and explicit
// chassis numbers cannot name one channel consistently.
void check_chassis_kinds(int count, const char *domain, orvex_loc_t *const *locs) {
    bool local = false;
    bool remote = false;
    for (int i = 0; i < count; ++i) {
        (locs[i]->chassisnum == kLocalChassis ? local : remote) = true;
        if (local && remote) {
            SVC_FATAL(
                "Domain '%s' has mixed inter-chassis and intra-chassis numbers (local: %d, "
                "remote: %d).",
                domain, locs[0]->chassisnum, locs[1]->chassisnum);
        }
    }
}

// Chassis numbers appear only between two different explicit chassis.
bool names_chassis(int count, orvex_loc_t *const *locs) {
    return count == ORVEX_CONN_PATH_MAX_LOCS && locs[0]->chassisnum != kLocalChassis &&
           locs[0]->chassisnum != locs[1]->chassisnum;
}

// Writes one piece; *err gets the FRU-name error (false: stop) or, for a
// cut piece, ENOSPC.
bool write_piece(const orvex_loc_t &loc, bool with_chassis, char (&piece)[kPieceLen], int *err) {
    const char *name = fru_to_shortstring(loc.fru, err);
    // A missing text without an error code must still stop the name.
    if (name == nullptr && *err == 0) *err = ENOENT;
    if (*err != 0) {
        SVC_ERROR("Unable to convert %d to FRU string %s[%d].", static_cast<int>(loc.fru),
                  orvex_errno_text(*err), *err);
        return false;
    }
    // One bounded print: a cut piece is the leading part of the whole one.
    const int printed =
        with_chassis
            ? snprintf(piece, kPieceLen, "%u_%s_%d_%d", static_cast<unsigned>(loc.chassisnum), name,
                       loc.slotnum, loc.baynum)
            : snprintf(piece, kPieceLen, "%s_%d_%d", name, loc.slotnum, loc.baynum);
    if (printed < 0 || static_cast<size_t>(printed) >= kPieceLen) *err = ENOSPC;
    return true;
}

}  // namespace

void construct_canonical_connection_path_name(int count, const char *domain, orvex_loc_t **locs,
                                              char *out, size_t outlen, int *err) {
    PLATFORM_ASSERT(err != nullptr);
    if (count > ORVEX_CONN_PATH_MAX_LOCS) {
        SVC_FATAL("Too many locations passed in (%d); maximum %d permitted.", count,
                  ORVEX_CONN_PATH_MAX_LOCS);
    }
    if (count < 0 || domain == nullptr || out == nullptr || (count > 0 && locs == nullptr)) {
        *err = EINVAL;
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (locs[i] == nullptr || locs[i] == ORVEX_LOC_LOCAL) {
            *err = EINVAL;
            return;
        }
    }
    check_chassis_kinds(count, domain, locs);
    const bool with_chassis = names_chassis(count, locs);
    std::sort(locs, locs + count, [](const orvex_loc_t *a, const orvex_loc_t *b) {
        return compare_locations(*a, *b) < 0;
    });
    char pieces[ORVEX_CONN_PATH_MAX_LOCS][kPieceLen] = {};
    int cut = 0;
    for (int i = 0; i < count; ++i) {
        if (!write_piece(*locs[i], with_chassis, pieces[i], err)) return;
        if (*err == ENOSPC) {
            cut = ENOSPC;
            *err = 0;
        }
    }
    const int printed = snprintf(out, outlen, "%s.%s_%s", domain, pieces[0], pieces[1]);
    // A cut name could be another channel's name: report it.
    const bool whole = printed >= 0 && static_cast<size_t>(printed) < outlen;
    *err = whole ? cut : ENOSPC;
}

}  // namespace orvex
