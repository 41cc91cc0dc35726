// Owner, transport and peer of a service identifier. Reserved identifiers
// are answered from the built-in table; every other identifier by a fresh
// lookup through the chosen backend, whose result the handle then holds.
#include "directory/sid_accessors.h"

#include <errno.h>

#include "common/trace.h"
#include "directory/backends.h"
#include "directory/reserved_services.h"
#include "directory/sid_layout.h"
#include "runtime/handle.h"

namespace orvex {
namespace {

// Selects what one call asks for. The three public getters share a single path and differ only in
// this value and their trace strings, so a new attribute needs a case in each switch below.
enum class SidAttr { kOwner, kIpct, kPeer };

// Decodes the identifier for the trace alone; offset and peer bits are not printed. For example,
// 0x0000012310812000 gives fru=1, slot=2, bay=1, ipc=1, index=0.
void trace_request(SidAttr attr, const char *op, orvex_sid_t sid) {
    const SidParts p = sid_decode(sid);
    const auto id = static_cast<unsigned long long>(sid);
    const auto fru = static_cast<int>(p.fru);
    const auto ipct = static_cast<int>(p.ipct);
    // The formats print the same values and differ only in spacing, so merging them would change
    // the emitted text.
    switch (attr) {
        case SidAttr::kOwner:
            SVC_DEBUG("%s[srvc-s]:sid=0x%016llx,fru=%d,slot=%d, bay=%d,        ipc=%d, index=%d",
                      op, id, fru, p.slot, p.bay, ipct, p.index);
            break;
        case SidAttr::kIpct:
            SVC_DEBUG("%s[srvc-s]:sid=0x%016llx,fru=%d,slot=%d, bay=%d,\t    ipc=%d, index=%d", op,
                      id, fru, p.slot, p.bay, ipct, p.index);
            break;
        case SidAttr::kPeer:
            SVC_DEBUG("%s[srvc-s]:sid=0x%016llx,fru=%d,slot=%d,bay=%d,ipc=%d,index=%d", op, id, fru,
                      p.slot, p.bay, ipct, p.index);
            break;
    }
}

void trace_answer(SidAttr attr, const char *op, long value) {
    switch (attr) {
        case SidAttr::kOwner:
            SVC_DEBUG("%s[srvc-e]:returns:owner=%d", op, static_cast<int>(value));
            break;
        case SidAttr::kIpct:
            SVC_DEBUG("%s[srvc-e]:returns:ipctype=%d", op, static_cast<int>(value));
            break;
        case SidAttr::kPeer:
            SVC_DEBUG("%s[srvc-e]:returns:peer=%d", op, static_cast<int>(value));
            break;
    }
}

// Reads what the backend's sid_lookup left in the handle, so it is meaningful only right after a
// lookup that returned 0, with a non-null handle.
uint32_t lookup_result(SidAttr attr, const orvex_svcs_handle_t *handle) {
    switch (attr) {
        case SidAttr::kOwner: return handle->lookup_owner;
        case SidAttr::kIpct: return handle->lookup_ipct;
        case SidAttr::kPeer: break;
    }
    return handle->lookup_peer;
}

// The common path for an identifier that is not reserved; `*out` is
// written only on success.
int lookup_attr(SidAttr attr, const char *op, const char *owner_trace, orvex_svcs_handle_t *handle,
                orvex_sid_t sid, uint32_t *out) {
    // The thread check comes before the lookup writes to the handle. A null handle skips it and
    // ends as EINVAL below, after the request trace.
    if (handle) orvex_svcs_check_owner(handle, owner_trace);
    trace_request(attr, op, sid);
    const orvex_services_vft_t *table = services_table();
    // The tests short-circuit from left to right: without a handle, a table or a sid_lookup slot
    // nothing is called and the result is EINVAL.
    const int err = handle && table && table->sid_lookup ? table->sid_lookup(handle, sid) : EINVAL;
    if (err) {
        // Failure is traced as -1, whatever the error code; the code itself goes back to the
        // caller.
        trace_answer(attr, op, -1);
        return err;
    }
    *out = lookup_result(attr, handle);
    trace_answer(attr, op, static_cast<long>(*out));
    return 0;
}

// Answers of a reserved identifier: the owner of its row (no row: false),
// the transport LIPC, the peer "any".
bool reserved_answer(SidAttr attr, orvex_sid_t sid, uint32_t *out) {
    switch (attr) {
        case SidAttr::kOwner: {
            // The index field is 13 bits wide but the table has two rows: index 1 finds a row,
            // index 2 gets nullptr and the caller sees EINVAL.
            const ReservedService *row = reserved_service_at(kSidIndex.get(sid));
            if (!row) return false;
            *out = row->owner;
            return true;
        }
        case SidAttr::kIpct: *out = ORVEX_IPCT_LIPC; return true;
        case SidAttr::kPeer: break;
    }
    *out = OPROC_ANY;
    return true;
}

int answer_attr(SidAttr attr, const char *op, const char *owner_trace, orvex_svcs_handle_t *handle,
                orvex_sid_t sid, uint32_t *out) {
    if (!out) return EINVAL;
    // Reserved identifiers are settled before the handle is looked at, so they work with a null
    // handle and emit no request or answer trace.
    if (sid_is_reserved(sid)) return reserved_answer(attr, sid, out) ? 0 : EINVAL;
    // Without a handle the transport is the identifier's own.
    if (attr == SidAttr::kIpct && !handle) {
        *out = kSidIpct.get(sid);
        return 0;
    }
    // Owner and peer requests with a null handle also come here, and fail with EINVAL.
    return lookup_attr(attr, op, owner_trace, handle, sid, out);
}

}  // namespace

int sid_get_owner(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_proct_t *owner) {
    return answer_attr(SidAttr::kOwner, "orvex_sid_get_owner",
                       "orvex_sid_get_owner failed the thread check", handle, sid, owner);
}

int sid_get_ipctype(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_ipct_t *ipct) {
    return answer_attr(SidAttr::kIpct, "orvex_sid_get_ipctype",
                       "orvex_sid_get_ipctype failed the thread check", handle, sid, ipct);
}

// The peer comes from the handle's lookup_peer after a fresh lookup, not from the identifier's own
// peer bits.
int sid_get_peer(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_proct_t *peer) {
    return answer_attr(SidAttr::kPeer, "orvex_sid_get_peer",
                       "orvex_sid_get_peer failed the thread check", handle, sid, peer);
}

}  // namespace orvex
