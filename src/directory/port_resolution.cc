// Port resolution: the reserved services from their table, every other
// identifier through the chosen backend's sid_lookup; and sid_lookup of
// the current backends, which reads the record the identifier names.
#include "directory/port_resolution.h"

#include <errno.h>
#include <string.h>

#include "common/fru_names.h"
#include "common/ipct_names.h"
#include "common/location_record.h"
#include "common/trace.h"
#include "directory/backend_tables.h"
#include "directory/backends.h"
#include "directory/dynamic_launch_ports.h"
#include "directory/entry_traces.h"
#include "directory/placement.h"
#include "directory/reserved_services.h"
#include "directory/sid_layout.h"
#include "runtime/handle.h"

namespace orvex {
namespace {

constexpr const char *kSidGetPort = "orvex_sid_get_port";

int reserved_port(orvex_sid_t sid, orvex_svc_port_t *out) {
    const ReservedService *row = reserved_service_at(kSidIndex.get(sid));
    if (!row) return EINVAL;
    copy_text(out->portname, sizeof out->portname, row->port.portname);
    copy_text(out->grp, sizeof out->grp, row->port.grp);
    out->port = 0;
    out->mode = row->port.mode;
    return 0;
}

void trace_port_request(orvex_sid_t sid) {
    const SidParts p = sid_decode(sid);
    SVC_DEBUG("%s[srvc-s]:sid=0x%016llx,fru=%d[%s],slot=%d,bay=%d,ipc=%d[%s],index=%d", kSidGetPort,
              static_cast<unsigned long long>(sid), static_cast<int>(p.fru), fru_to_string(p.fru),
              p.slot, p.bay, static_cast<int>(p.ipct), ipct_to_str(p.ipct), p.index);
}

}  // namespace

bool sid_lookup_acceptable(const orvex_svcs_handle_t *handle, const ImageBase *image,
                           orvex_fru_t fru, uint32_t offset) {
    return handle && image && fru_valid(fru) && offset <= image->bounds[fru].end;
}

int refuse_unparsed_entry(const ImageBase &image, uint32_t offset, int words) {
    const size_t at = offset < image.text.size ? offset : image.text.size;
    SVC_ERROR("get sid conversions: %d, line: %.*s", words, line_print_length(image, offset),
              image.text.data + at);
    return EINVAL;
}

int sid_lookup_begin(orvex_svcs_handle_t *handle, const ImageBase &image, uint32_t offset) {
    handle->lookup_sid = 0;
    memset(handle->lookup_name, 0, sizeof handle->lookup_name);
    clear_port_record(&handle->lookup_port);
    handle->lookup_ipct = 0;
    handle->lookup_owner = 0;
    handle->lookup_peer = 0;
    // Text from inside a line, or a commented-out line, can read as an
    // entry; no identifier the library issues points there.
    const int rec = record_at(image, offset);
    if (rec >= 0 && line_reachable_by_name(image.text.data[offset])) return rec;
    refuse_unparsed_entry(image, offset, kScanEof);
    return -1;
}

int current_sid_lookup(orvex_svcs_handle_t *handle, orvex_sid_t sid) {
    const SidParts parts = sid_decode(sid);
    const ServiceImage *image = service_image();
    if (!sid_lookup_acceptable(handle, image ? &image->base : nullptr, parts.fru, parts.offset))
        return EINVAL;
    const int rec = sid_lookup_begin(handle, image->base, parts.offset);
    if (rec < 0) return EINVAL;
    const EntryRecord &r = image->records[rec];
    const bool debug = debug_traces_on();  // one test for the lookup's debug traces
    trace_entry_parse(*image, r, debug);
    if (r.words < kEntryMinWords) return refuse_unparsed_entry(image->base, parts.offset, r.words);
    // No lookup issues an identifier of another FRU type or transport than
    // its entry serves: a made-up one would get another service's port.
    if (r.ipct != parts.ipct || !entry_serves(r, parts.fru)) return EINVAL;
    const SvcText &text = image->base.text;
    const WordSpan key = entry_field(*image, r, kFieldKey);
    copy_span(handle->lookup_name, sizeof handle->lookup_name, text, key.pos, key.len);

    handle->lookup_ipct = parts.ipct;
    // Start-up chose the table from the launch: its choice is the
    // process's, and costs no read of the environment per lookup.
    const bool dynamic = services_table() == &dynamic_services_vft;
    const int err =
        entry_port(*image, r, parts, parts.ipct, PortMode{dynamic, debug}, &handle->lookup_port);
    if (err) return err;
    if (dynamic && handle->lookup_port.port != 0)
        dynamic_launch_port(handle->lookup_name, run_time_port(r), &handle->lookup_port);
    handle->lookup_owner = r.owner;
    handle->lookup_sid = sid;
    return 0;
}

int sid_get_port(orvex_svcs_handle_t *handle, orvex_sid_t sid, orvex_svc_port_t *out) {
    if (!out) return EINVAL;
    // Every answer but the lookup's own copy starts from a cleared record.
    if (sid_is_reserved(sid)) {
        clear_port_record(out);
        return reserved_port(sid, out);
    }

    if (handle) orvex_svcs_check_owner(handle, "orvex_sid_get_port failed the thread check");
    const bool debug = debug_traces_on();  // one test for the request's own traces
    if (debug) trace_port_request(sid);
    const orvex_services_vft_t *table = services_table();
    const int err = handle && table && table->sid_lookup ? table->sid_lookup(handle, sid) : EINVAL;
    if (err) {
        clear_port_record(out);
        if (debug) SVC_DEBUG("%s[srvc-e]:returns:port=%d", kSidGetPort, -1);
        return err;
    }
    *out = handle->lookup_port;  // the lookup cleared it first
    if (debug)
        SVC_DEBUG("%s[srvc-e]:returns:port=%d,name=%s,grp=%s,mode=%d", kSidGetPort, out->port,
                  out->portname, out->grp, out->mode);
    return 0;
}

}  // namespace orvex
