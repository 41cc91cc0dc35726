// Service identifier requests: argument checks, the reserved names, local
// resolution, then the chosen backend's get_sid.
#include "directory/get_sid.h"

#include <errno.h>

#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/entry_traces.h"
#include "directory/reserved_services.h"
#include "directory/sid_layout.h"
#include "location/resolve_local.h"
#include "runtime/handle.h"

namespace orvex {
namespace {

// The exported name the traces carry.
constexpr const char *kGetSidExt = "orvex_get_sid_ext";

// `loc` is compared with ORVEX_LOC_LOCAL before any field is read: that value only marks a local
// request, so the function returns without looking into it.
void trace_request(const char *op, const orvex_loc_t *loc, orvex_ipct_t ipct, int peer) {
    if (loc == ORVEX_LOC_LOCAL) {
        SVC_DEBUG("%s[srvc-s]: loc is local", op);
        return;
    }
    SVC_DEBUG("%s[srvc-s]: fru=%d[%s],slot=%d,bay=%d,           peer_inst_id=%d,ipct=%d[%s]", op,
              static_cast<int>(loc->fru), fru_to_string(loc->fru), loc->slotnum, loc->baynum, peer,
              static_cast<int>(ipct), ipct_to_str(ipct));
}

// The fields come from decoding the identifier, not from the request, so the trace shows what the
// caller can later read back out of it.
void trace_result(const char *op, orvex_sid_t sid) {
    const SidParts p = sid_decode(sid);
    SVC_DEBUG(
        "%s[srvc-e]: returns:sid=0x%016llx,fru=%d[%s],           slot=%d,bay=%d, "
        "ipc=%d[%s],peer_inst_id_flag=%d, peer_inst_id=%d,           idx=%d,offset=%d",
        op, static_cast<unsigned long long>(sid), static_cast<int>(p.fru), fru_to_string(p.fru),
        p.slot, p.bay, static_cast<int>(p.ipct), ipct_to_str(p.ipct), p.has_peer ? 1 : 0,
        p.peer_inst_id, p.index, static_cast<int>(p.offset));
}

// Leaves the handle alone: after a refusal here `last_sid` still holds what an earlier request
// recorded, whereas sid_request_done overwrites it.
orvex_sid_t refuse(int *err, int error) {
    if (err) *err = error;
    return ORVEX_SID_INVALID;
}

}  // namespace

// Both `handle` and `err` may be null, and each is then skipped. The identifier is handed back so
// that a get_sid slot can end by returning this call, for a success and for a failure alike.
orvex_sid_t sid_request_done(orvex_svcs_handle_t *handle, int *err, orvex_sid_t sid, int error) {
    if (handle) handle->last_sid = sid;
    if (err) *err = error;
    return sid;
}

orvex_sid_t sid_request_matched(orvex_svcs_handle_t *handle, int *err, const orvex_loc_t &loc,
                                orvex_ipct_t ipct, const SidMatch &match, int peer_inst_id) {
    // `match.debug` carries the level test the slot already made, so a match costs no second one.
    if (match.debug)
        SVC_DEBUG("Service entry for '%s' is a match @(%d/0x%x)", match.what,
                  static_cast<int>(match.offset), static_cast<unsigned>(match.offset));
    const auto offset = static_cast<uint32_t>(match.offset);
    return sid_request_done(handle, err, sid_encode(loc, ipct, offset, peer_inst_id), 0);
}

orvex_sid_t get_sid_ext(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                        int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err) {
    // Null is a caller's error, not a way to ask for the local location: that is ORVEX_LOC_LOCAL,
    // resolved further down.
    PLATFORM_ASSERT(loc != nullptr);
    // Cleared before anything can return, because the reserved-name path below leaves without
    // writing `err` and must report 0.
    if (err) *err = 0;
    // One test of the level for the request's own debug traces.
    const bool debug = debug_traces_on();
    if (debug) {
        SVC_DEBUG("SID request[srvc-s]: %s", name ? name : "(NULL)");
        trace_request(kGetSidExt, loc, ipct, peer_inst_id);
    }

    if (!name || !*name) {
        SVC_ERROR("No service name provided");
        return refuse(err, EINVAL);
    }
    if (!handle) {
        SVC_ERROR("No service handle provided");
        return refuse(err, EINVAL);
    }
    // Comes after the null test, since the check is made on the handle itself.
    orvex_svcs_check_owner(handle, "orvex_get_sid_ext failed the thread check");
    if (!ipct_valid(ipct)) {
        SVC_ERROR("Invalid transport: %d", static_cast<int>(ipct));
        return refuse(err, EINVAL);
    }
    // Index 0 is a reserved service too, so only a negative result means an ordinary name.
    // Reserved names are answered before the location is resolved and the backend table is
    // examined, so they need neither; this path also leaves `last_sid` unchanged.
    const int reserved = reserved_service_index(name);
    if (reserved >= 0) {
        SVC_DEBUG("[srvc-e] %s is a reserved service name", name);
        return sid_reserved(static_cast<unsigned>(reserved));
    }
    if (debug) SVC_DEBUG("[srvc-s] resv_idx = %d", -1);

    // Declared outside the block that fills it: `loc` is pointed at it there and is still read by
    // the backend call at the end.
    orvex_loc_t resolved;
    if (loc == ORVEX_LOC_LOCAL) {
        // The resolver's own error code goes to the caller unchanged, not replaced by EINVAL.
        const int e = resolve_local(handle, &resolved);
        if (e) {
            SVC_ERROR("Location[srvc-s] is local, resolving for local context");
            return refuse(err, e);
        }
        SVC_DEBUG(
            "%s[srvc-s]: name:'%s',fru=%d,slot=%d,bay=%d,               peer_inst_id=%d,"
            "ipct=%d",
            kGetSidExt, name, static_cast<int>(resolved.fru), resolved.slotnum, resolved.baynum,
            peer_inst_id, static_cast<int>(ipct));
        loc = &resolved;
    }

    // Tested only now so that `fru_valid` sees the resolved location as well as one the caller
    // passed; before this point `loc` could still be the local marker, which has no fields to
    // read.
    const orvex_services_vft_t *table = services_table();
    if (!table || !table->get_sid || !table_has_image(table) || !fru_valid(loc->fru))
        return refuse(err, EINVAL);
    // Cut to the identifier's 6 bits, slot 64 would be slot 0 and answer
    // slot 0's port. (A negative field, "none", keeps its old encoding.)
    if (loc->slotnum > kSidSlot.max() || loc->baynum > kSidBay.max()) {
        // With 6 bits for the slot, 63 is the last one accepted and 64 ends here.
        SVC_ERROR("%s: slot %d or bay %d does not fit a service identifier", kGetSidExt,
                  loc->slotnum, loc->baynum);
        return refuse(err, EINVAL);
    }
    // The backend's answer is the answer; it records it in the handle.
    const orvex_sid_t sid = table->get_sid(loc, name, ipct, peer_inst_id, handle, err);
    if (debug) trace_result(kGetSidExt, sid);
    return sid;
}

orvex_sid_t get_sid(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                    orvex_svcs_handle_t *handle, int *err) {
    // kPeerInstNone stands for the absent peer, so both entry points share the same checks and
    // traces.
    return get_sid_ext(loc, name, ipct, kPeerInstNone, handle, err);
}

}  // namespace orvex
