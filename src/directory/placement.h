// Port of an entry for the slot, bay and peer instance of an identifier,
// by transport and placement mode.
#pragma once

#include <string.h>

#include "directory/dynamic_launch_ports.h"
#include "directory/image.h"
#include "directory/sid_layout.h"

namespace orvex {

// How a lookup resolves a port: under dynamic launch or not, and whether
// its debug traces are on (tested once per lookup).
struct PortMode {
    bool dynamic;
    bool debug;
};

// Whether the entry's port is assigned at run time (its port word is
// kRunTimePort): under dynamic launch it is read from the dynamic port
// file, and no placement applies to it.
inline bool run_time_port(const EntryRecord &r) { return r.port_valid && r.port == kRunTimePort; }

// Fills `out` (cleared by the caller) from `record` for the place in
// `parts`. 0, or EINVAL (traced) when the transport, the port word or the
// placement does not apply.
int entry_port(const ServiceImage &image, const EntryRecord &record, const SidParts &parts,
               orvex_ipct_t ipct, PortMode mode, orvex_svc_port_t *out);

// The refusal of a numbered port word that is no port number: traced,
// EINVAL; the trace names the entry by its key.
int refuse_port_word(const SvcText &text, uint32_t key_pos, uint32_t key_len, uint32_t port_pos,
                     uint32_t port_len);

// Sum of the slot reservations of every FRU type, and whether `slot` is
// below it.
unsigned chassis_slot_total();
bool slot_below_total(int slot);
// A cleared port record, kept apart so that clearing is a copy of it: a
// compiler turns a memset of this size into a string instruction that
// costs more than the whole lookup around it.
extern const orvex_svc_port_t kClearedPortRecord;
inline void clear_port_record(orvex_svc_port_t *out) { *out = kClearedPortRecord; }
// Bounded copy into a fixed text field (always terminated).
void copy_text(char *dst, size_t cap, const char *src);

// Copy of a span (a word: at most kSvcWordMax bytes) in fixed-size pieces,
// which compile to plain moves: a call of memcpy costs more than the copy.
// Reads and writes stay within the n bytes.
inline void copy_word_bytes(char *dst, const char *src, size_t n) {
    constexpr size_t kPiece = 8;
    size_t i = 0;
    for (; n - i >= kPiece; i += kPiece) memcpy(dst + i, src + i, kPiece);
    for (size_t piece = kPiece / 2; piece > 0; piece /= 2)
        if (n - i >= piece) {
            memcpy(dst + i, src + i, piece);
            i += piece;
        }
}

// Copy of a span of the text into a fixed text field. Inline: every
// answer ends with one.
inline void copy_span(char *dst, size_t cap, const SvcText &text, uint32_t pos, uint32_t len) {
    if (cap == 0) return;
    const size_t n = len < cap - 1 ? len : cap - 1;
    copy_word_bytes(dst, text.data + pos, n);
    dst[n] = '\0';
}

}  // namespace orvex
