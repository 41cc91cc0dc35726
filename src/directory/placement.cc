// Placement modes: a fixed endpoint, one per slot, one per bay, or an
// elastic range on the first two slots.
#include "directory/placement.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "common/chassis_limits.h"
#include "common/limits.h"
#include "common/trace.h"
#include "directory/backends.h"
#include "slots/bays.h"

namespace orvex {
namespace {

// Elastic services run only on the first two slots of their type.
constexpr int kElasticSlots = 2;

// The texts of a record the traces and names print with "%.*s".
struct Span {
    int len;
    const char *chars;
};
Span span(const ServiceImage &image, const EntryRecord &r, EntryField f) {
    const WordSpan s = entry_field(image, r, f);
    return Span{static_cast<int>(s.len), image.base.text.data + s.pos};
}

// Bounded appends into a fixed text field, for the endpoint names that
// snprintf would form ("%.*s-b%d-p%d"), with its truncation.
class FieldWriter {
public:
    FieldWriter(char *out, size_t cap) : out_(out), cap_(cap) {}
    FieldWriter &text(const char *chars, size_t n) {
        n = std::min(n, room());
        memcpy(out_ + len_, chars, n);
        len_ += n;
        return *this;
    }
    FieldWriter &number(int value) {
        constexpr unsigned kRadix = 10;
        char digits[kIntDigitsMax];
        size_t n = 0;
        // Unsigned arithmetic: the most negative int has no positive twin.
        unsigned magnitude =
            value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[sizeof digits - ++n] = static_cast<char>('0' + magnitude % kRadix);
            magnitude /= kRadix;
        } while (magnitude != 0);
        if (value < 0) digits[sizeof digits - ++n] = '-';
        return text(digits + sizeof digits - n, n);
    }
    void finish() { out_[len_] = '\0'; }

private:
    static constexpr size_t kIntDigitsMax = 12;  // "-2147483648"
    size_t room() const { return cap_ - 1 - len_; }
    char *out_;
    size_t cap_;
    size_t len_ = 0;
};

int local_endpoint(const ServiceImage &image, const EntryRecord &r, const SidParts &p, bool debug,
                   orvex_svc_port_t *out) {
    const auto place = static_cast<Placement>(r.placement);
    const Span key = span(image, r, kFieldKey), port = span(image, r, kFieldPort);
    if (place == Placement::kPerBay && p.bay > kMaxBay) {
        SVC_ERROR("%.*s bay: %d > max: %d", key.len, key.chars, p.bay, kBayCount);
        return EINVAL;
    }
    // Names are at most 35 + 8 characters: they always fit the field.
    FieldWriter name(out->portname, sizeof out->portname);
    name.text(port.chars, static_cast<size_t>(port.len));
    if (place != Placement::kFixed) name.text("-b", 2).number(p.bay);
    if (p.has_peer) name.text("-p", 2).number(p.peer_inst_id);
    name.finish();
    out->peer_inst_id_flag = p.has_peer ? 1u : 0u;
    const WordSpan group = entry_field(image, r, kFieldGroup);
    copy_span(out->grp, sizeof out->grp, image.base.text, group.pos, group.len);
    out->mode = entry_mode(image, r);
    if (debug) SVC_DEBUG("Group %s mode %d", out->grp, out->mode);
    return 0;
}

// A port past 65535 would wrap onto another service's port: refused.
int set_port(const ServiceImage &image, const EntryRecord &r, uint64_t port,
             orvex_svc_port_t *out) {
    if (port > kMaxPortNumber) {
        const Span key = span(image, r, kFieldKey);
        SVC_ERROR("service lookup for %.*s gives port %llu beyond %u", key.len, key.chars,
                  static_cast<unsigned long long>(port), kMaxPortNumber);
        return EINVAL;
    }
    out->port = static_cast<uint16_t>(port);
    return 0;
}

// A bay the FRU type does not have would take the port of a bay of the
// next slot (slot x bays + bay): refused like a bay past the last.
bool bay_of_the_type(const SidParts &p) {
    const unsigned bays = chassis_fru_type_max_bays(p.fru);
    return p.bay <= kMaxBay && (bays == 0 || static_cast<unsigned>(p.bay) < bays);
}

int remote_port(const ServiceImage &image, const EntryRecord &r, const SidParts &p, bool dynamic,
                orvex_svc_port_t *out) {
    const uint64_t base = r.port;
    const Span key = span(image, r, kFieldKey);
    if (dynamic && run_time_port(r)) return set_port(image, r, base, out);
    switch (static_cast<Placement>(r.placement)) {
        case Placement::kPerBay:
            if (!bay_of_the_type(p) || !slot_below_total(p.slot)) {
                SVC_ERROR("service lookup for %.*s invoked with invalid %d/%d", key.len, key.chars,
                          p.slot, p.bay);
                return EINVAL;
            }
            return set_port(image, r,
                            base + static_cast<uint64_t>(p.bay) +
                                static_cast<uint64_t>(p.slot) * chassis_fru_type_max_bays(p.fru),
                            out);
        case Placement::kElastic:
            if (p.slot >= kElasticSlots) {
                SVC_WARN("elastic service lookup for %.*s invoked with non-minimum slot %d",
                         key.len, key.chars, p.slot);
                return EINVAL;
            }
            return set_port(image, r, base + static_cast<uint64_t>(p.bay), out);
        case Placement::kFixed: break;
    }
    // Under dynamic launch the reserved test range replaces the per-slot
    // numbering.
    if (dynamic) return set_port(image, r, base, out);
    if (!slot_below_total(p.slot)) {
        SVC_ERROR("service lookup for %.*s invoked with  invalid %d/%d", key.len, key.chars, p.slot,
                  p.bay);
        return EINVAL;
    }
    return set_port(image, r, base + static_cast<uint64_t>(p.slot), out);
}

// A numbered port is taken only from a port word that is a port number.
bool numbered_port_readable(const ServiceImage &image, const EntryRecord &r) {
    if (r.port_valid) return true;
    const WordSpan key = entry_field(image, r, kFieldKey);
    const WordSpan port = entry_field(image, r, kFieldPort);
    refuse_port_word(image.base.text, key.pos, key.len, port.pos, port.len);
    return false;
}

}  // namespace

int refuse_port_word(const SvcText &text, uint32_t key_pos, uint32_t key_len, uint32_t port_pos,
                     uint32_t port_len) {
    SVC_ERROR("service lookup for %.*s: port '%.*s' is not a port number (0 to %u)",
              static_cast<int>(key_len), text.data + key_pos, static_cast<int>(port_len),
              text.data + port_pos, kMaxPortNumber);
    return EINVAL;
}

int entry_port(const ServiceImage &image, const EntryRecord &r, const SidParts &p,
               orvex_ipct_t ipct, PortMode mode, orvex_svc_port_t *out) {
    switch (ipct) {
        case ORVEX_IPCT_LIPC:
        case ORVEX_IPCT_MQIPC: return local_endpoint(image, r, p, mode.debug, out);
        case ORVEX_IPCT_RIPC:
            if (!numbered_port_readable(image, r)) return EINVAL;
            return remote_port(image, r, p, mode.dynamic, out);
        case ORVEX_IPCT_CIPC:
        case ORVEX_IPCT_WEBSOCKET:
            if (!numbered_port_readable(image, r)) return EINVAL;
            out->port = r.port;
            return 0;
        case ORVEX_IPCT_INVALID: {
            const Span key = span(image, r, kFieldKey);
            SVC_ERROR("Invalid transport type %d for svc %.*s",
                      static_cast<int>(ORVEX_IPCT_INVALID), key.len, key.chars);
            return EINVAL;
        }
        case ORVEX_IPCT_ERIPC: SVC_ERROR("service lookup for ERIPC is invalid"); return EINVAL;
        default: SVC_ERROR("service lookup for NATIVE is invalid"); return EINVAL;
    }
}

// The slot reservations of the FRU types, in the order they are summed.
constexpr unsigned (*kSlotReservations[])() = {chassis_max_rps_pf, chassis_max_fps_pf,
                                               chassis_max_ccs_pf, chassis_max_fcs_pf,
                                               chassis_max_bps_pf};

unsigned chassis_slot_total() {
    unsigned total = 0;
    for (auto reservation : kSlotReservations) total += reservation();
    return total;
}

bool slot_below_total(int slot) {
    // The reservations are never negative: once the sum so far passes the
    // slot, the rest need not be read.
    unsigned total = 0;
    for (auto reservation : kSlotReservations) {
        total += reservation();
        if (static_cast<unsigned>(slot) < total) return true;
    }
    return false;
}

const orvex_svc_port_t kClearedPortRecord{};

void copy_text(char *dst, size_t cap, const char *src) {
    if (cap == 0) return;
    const size_t n = strnlen(src, cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace orvex
