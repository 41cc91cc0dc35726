// Port resolution: the reserved services from their table, every other
// identifier through the chosen backend's sid_lookup; and sid_lookup of
// the current backends, which parses the entry the identifier names again.
#include <errno.h>
#include <string.h>

#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/proct_table.h"
#include "common/trace.h"
#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/image.h"
#include "directory/placement.h"
#include "directory/sid_layout.h"
#include "runtime/handle.h"

namespace orvex {
namespace {

// Longest entry text the refusal trace prints.
constexpr size_t kTraceLineMax = kWalkLineChars;

int reserved_port(orvex_sid_t sid, orvex_svc_port_t *out) {
    const ReservedService *row = reserved_service_at(kSidIndex.get(sid));
    if (!row) return EINVAL;
    copy_text(out->portname, sizeof out->portname, row->port.portname);
    copy_text(out->grp, sizeof out->grp, row->port.grp);
    out->port = 0;
    out->mode = row->port.mode;
    return 0;
}

void trace_port_request(const char *op, orvex_sid_t sid) {
    const SidParts p = sid_decode(sid);
    SVC_DEBUG("%s[srvc-s]:sid=0x%016llx,fru=%d[%s],slot=%d,bay=%d,ipc=%d[%s],index=%d", op,
              static_cast<unsigned long long>(sid), static_cast<int>(p.fru), fru_to_string(p.fru),
              p.slot, p.bay, static_cast<int>(p.ipct), ipct_to_str(p.ipct), p.index);
}

}  // namespace

bool sid_lookup_acceptable(const orvex_svcs_handle_t *handle, orvex_fru_t fru, uint32_t offset) {
    return handle && services_image() && fru_valid(fru) && offset <= orvex_svc_fru_index[fru].end;
}

int refuse_unparsed_entry(const SvcText &text, uint32_t offset, int words) {
    SVC_ERROR("get sid conversions: %d, line: %.*s", words,
              svc_line_print_length(text, offset, kTraceLineMax),
              text.data + (offset < text.size ? offset : text.size));
    return EINVAL;
}

int sid_lookup_begin(orvex_svcs_handle_t *handle, const SvcText &text, uint32_t offset) {
    handle->lookup_sid = 0;
    memset(handle->lookup_name, 0, sizeof handle->lookup_name);
    memset(&handle->lookup_port, 0, sizeof handle->lookup_port);
    handle->lookup_ipct = 0;
    handle->lookup_owner = 0;
    handle->lookup_peer = 0;
    // Text from inside a line, or a commented-out line, can read as an
    // entry; no identifier the library issues points there.
    return svc_entry_line_start(text, offset) ? 0 : refuse_unparsed_entry(text, offset, kScanEof);
}

orvex_proct_t proct_or_zero(const char *word) {
    const orvex_proct_t proct = owner_string_to_proct(word, nullptr);
    return proct == OPROC_INVALID ? 0 : proct;
}

int current_sid_lookup(orvex_svcs_handle_t *handle, orvex_sid_t sid) {
    const SidParts parts = sid_decode(sid);
    if (!sid_lookup_acceptable(handle, parts.fru, parts.offset)) return EINVAL;
    const SvcText &text = *services_image();
    if (const int err = sid_lookup_begin(handle, text, parts.offset)) return err;

    ServiceEntry entry;
    const int words = parse_service_entry_cached(text, parts.offset, &entry);
    if (words < kEntryMinWords) return refuse_unparsed_entry(text, parts.offset, words);
    copy_text(handle->lookup_name, sizeof handle->lookup_name, entry.key);

    const orvex_ipct_t ipct = string_to_ipct(entry.transport, nullptr);
    if (ipct != ORVEX_IPCT_NOT_FOUND) {
        handle->lookup_ipct = ipct;
        const bool dynamic = env_is_orvex_dynamic_launch() != 0;
        const int err = entry_port(entry, parts, ipct, dynamic, &handle->lookup_port);
        if (err) return err;
        if (dynamic && handle->lookup_port.port != 0)
            dynamic_launch_port(entry.key, &handle->lookup_port);
    }
    handle->lookup_owner = proct_or_zero(entry.owner);
    handle->lookup_sid = sid;
    return 0;
}

}  // namespace orvex

using namespace orvex;

extern "C" int orvex_sid_get_port(orvex_svcs_handle_t *handle, orvex_sid_t sid,
                                  orvex_svc_port_t *out) {
    if (!out) return EINVAL;
    memset(out, 0, sizeof *out);
    if (sid_is_reserved(sid)) return reserved_port(sid, out);

    if (handle) orvex_svcs_check_owner(handle, "orvex_sid_get_port failed the thread check");
    const bool debug = svc_debug_enabled();
    if (debug) trace_port_request(__func__, sid);
    const orvex_services_vft_t *table = services_table();
    const int err =
        handle && table && table->sid_lookup ? table->sid_lookup(handle, sid) : EINVAL;
    if (err) {
        SVC_DEBUG_IF(debug, "%s[srvc-e]:returns:port=%d", __func__, -1);
        return err;
    }
    *out = handle->lookup_port;
    SVC_DEBUG_IF(debug, "%s[srvc-e]:returns:port=%d,name=%s,grp=%s,mode=%d", __func__, out->port,
                 out->portname, out->grp, out->mode);
    return 0;
}
