// Canonical connection path names: "<domain>.<piece>_<piece>", one piece
// per location in the default location order, so that both ends of a
// channel build the same name.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "common/location_order.h"
#include "common/trace.h"
#include "common/errno_text.h"

namespace orvex {
namespace {

constexpr int kLocalChassis = -1;
constexpr size_t kPieceLen = 14;

// Classifies the locations by chassis; a mix of local and explicit
// chassis numbers cannot name one channel consistently.
void check_chassis_kinds(int count, const char *domain, orvex_loc_t *const *locs) {
    bool local = false;
    bool remote = false;
    for (int i = 0; i < count; ++i) {
        (locs[i]->chassisnum == kLocalChassis ? local : remote) = true;
        if (local && remote) {
            SVC_FATAL("Domain '%s' has mixed inter-chassis and intra-chassis numbers (local: %d, "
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

// Accounts for a bounded print into a piece at *used; false once the
// piece is cut.
bool piece_append(size_t *used, int printed) {
    const size_t room = kPieceLen - *used;
    if (printed < 0 || static_cast<size_t>(printed) >= room) {
        *used = kPieceLen - 1;
        return false;
    }
    *used += static_cast<size_t>(printed);
    return true;
}

// Writes one piece; *err gets the FRU-name error (false: stop) or, for a
// cut piece, ENOSPC.
bool write_piece(const orvex_loc_t &loc, bool with_chassis, char (&piece)[kPieceLen], int *err) {
    const char *name = orvex_fru_to_shortstring(loc.fru, err);
    // A missing text without an error code must still stop the name.
    if (name == nullptr && *err == 0) *err = ENOENT;
    if (*err != 0) {
        SVC_ERROR("Unable to convert %d to FRU string %s[%d].", static_cast<int>(loc.fru),
                  orvex_errno_text(*err), *err);
        return false;
    }
    size_t used = 0;
    bool whole = true;
    if (with_chassis) {
        whole = piece_append(&used,
                             snprintf(piece, kPieceLen, "%u_", static_cast<unsigned>(loc.chassisnum)));
    }
    whole = piece_append(&used,
                         snprintf(piece + used, kPieceLen - used, "%s_%d_%d", name, loc.slotnum,
                                  loc.baynum)) &&
            whole;
    if (!whole) *err = ENOSPC;
    return true;
}

}  // namespace
}  // namespace orvex

using namespace orvex;

extern "C" {

ORVEX_API void construct_canonical_connection_path_name(int count, const char *domain,
                                                        orvex_loc_t **locs, char *out,
                                                        size_t outlen, int *err) {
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

}  // extern "C"
