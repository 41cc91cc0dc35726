// Slots of the service-directory backends and the pieces they share.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>  // abort() of SVC_FATAL

#include <type_traits>

#include "directory/service_entry.h"
#include "common/trace.h"

namespace orvex {

// ---- Backend slots, declared by the types of the table's slots. ----
using InitSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::init)>;
using GetSidSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::get_sid)>;
using SidLookupSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::sid_lookup)>;
using PortNameSlot = std::remove_pointer_t<decltype(orvex_services_vft_t::port_get_service_name)>;

// The current backends (default and dynamic-launch tables) and the legacy
// backend.
InitSlot current_services_init, legacy_services_init;
GetSidSlot current_get_sid, legacy_get_sid;
SidLookupSlot current_sid_lookup, legacy_sid_lookup;
PortNameSlot current_port_get_service_name, legacy_port_get_service_name;

// ---- Shared pieces. ----

// Whether debug traces are on: tested once per request, so that a request
// with debug traces off pays one test for all of them.
inline bool svc_debug_enabled() {
    return trace_level_enabled(orvex_svcs_trace_id(), TRACE_LEVEL_DEBUG) != 0;
}
#define SVC_DEBUG_IF(enabled, ...)            \
    do {                                      \
        if (enabled) SVC_DEBUG(__VA_ARGS__);  \
    } while (0)

// Buffer of a service name's entry key, and the longest service name.
constexpr size_t kEntryKeyMax = kSvcWordMax;

// The backend table in use, or nullptr before start-up.
inline const orvex_services_vft_t *services_table() { return orvex_services_vft; }

// Whether a get_sid slot was given a location record it can read: the
// slots are exported through the tables, so they see the local sentinel
// (resolved only by orvex_get_sid_ext) as well as null.
inline bool sid_request_location(const orvex_loc_t *loc) {
    return loc != nullptr && loc != ORVEX_LOC_LOCAL;
}

// Records the outcome of a get_sid slot in the handle and the error slot.
orvex_sid_t sid_request_done(orvex_svcs_handle_t *handle, int *err, orvex_sid_t sid, int error);
// The success of a get_sid slot: the entry of `what` at `offset` answers.
orvex_sid_t sid_request_matched(orvex_svcs_handle_t *handle, int *err, const orvex_loc_t &loc,
                                orvex_ipct_t ipct, const char *what, int64_t offset,
                                int peer_inst_id);

// Checks common to every sid_lookup slot: a handle, a mapped file, a FRU
// type and an offset within that type's entries.
bool sid_lookup_acceptable(const orvex_svcs_handle_t *handle, orvex_fru_t fru, uint32_t offset);
// The refusal of an identifier whose offset holds no entry (`words` read):
// traced, EINVAL.
int refuse_unparsed_entry(const SvcText &text, uint32_t offset, int words);
// First step of a sid_lookup slot past those checks: clears the handle's
// lookup fields (lookup_sid through lookup_peer), and refuses like an
// offset without an entry (kScanEof words) one where no entry line begins.
int sid_lookup_begin(orvex_svcs_handle_t *handle, const SvcText &text, uint32_t offset);
// Sets lookup_owner from an owner word unless it names no process type.
orvex_proct_t proct_or_zero(const char *word);

// Sum of the slot reservations of every FRU type, and whether `slot` is
// below it.
unsigned chassis_slot_total();
bool slot_below_total(int slot);
// Decimal port word kept in 16 bits.
uint16_t port_word_number(const char *word);
// Octal permission word; 0 when empty or not a number.
int32_t mode_word_number(const char *word);
// Bounded copy into a fixed text field (always terminated).
void copy_text(char *dst, size_t cap, const char *src);

// Under dynamic launch, moves a numbered port into the host's reserved
// test range or reads it from the dynamic port file.
void dynamic_launch_port(const char *entry_key, orvex_svc_port_t *port);

// ---- Line walks of the reverse lookup and the legacy backend. ----

// Characters a walk copies of one line, newline included.
constexpr size_t kWalkLineChars = 131;
constexpr size_t kWalkLineBuffer = kWalkLineChars + 1;

// Line buffer of a walk, from the platform allocator; nullptr when none.
char *walk_line_buffer();
void walk_line_release(char *buf);

// Copies the line at `pos` (up to kWalkLineChars characters, without its
// newline) into `buf` and answers the offset of the next line. An over-long
// line is skipped whole: its tail is never read as a line of its own.
size_t walk_line_copy(const SvcText &text, size_t pos, char *buf);

// Comment and blank lines of the walks: first character '#', a space or
// the newline.
bool walk_line_skipped(char first);

// Whether `offset` is where an entry line begins: the start of a line that
// is neither a comment nor begins with white space. Only there can a lookup
// by name find an entry, so only there can an identifier point.
bool svc_entry_line_start(const SvcText &text, size_t offset);

// Copies an entry key found by a reverse lookup into name/len: 0, or
// EINVAL (traced) when it does not fit.
int reverse_lookup_answer(char *name, size_t len, const char *key);

// The reverse lookup of the current backends, two ways. The walk is the
// reference: it parses the lines in order with their traces and takes a
// line buffer (ENOMEM without one). The index allocates nothing; it answers
// kReverseIndexDeclined whenever it cannot give exactly the walk's answer
// and traces: debug traces on, or an error trace the walk would emit.
constexpr int kReverseIndexDeclined = -1;
int reverse_lookup_by_index(char *name, size_t len, orvex_fru_t fru, unsigned port,
                            const char *portname);
int reverse_lookup_by_walk(char *name, size_t len, orvex_fru_t fru, unsigned port,
                           const char *portname);

}  // namespace orvex
