// Reverse lookup: the service that owns a port number or endpoint name.
#pragma once

#include <stddef.h>

#include <stdint.h>

#include "directory/placement.h"
#include "directory/text_scan.h"
#include "orvex_svcs.h"

namespace orvex {

// Entry key of the first entry for `fru` that carries `port` (0: none) or
// `portname` (may be null), through the chosen backend.
int port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                          const char *portname);

// port_get_service_name of the current backends.
int current_port_get_service_name(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                  const char *portname);

// The refusal of an answer cut to fit the caller's buffer (`name`, as
// cut): traced, EINVAL.
int refuse_cut_answer(const char *name);

// Copies an entry key found by a reverse lookup into name/len: 0, or
// EINVAL (traced) when it does not fit. Inline: every answer ends here.
inline int reverse_lookup_answer(char *name, size_t len, const SvcText &text, uint32_t pos,
                                 uint32_t key_len) {
    copy_span(name, len, text, pos, key_len);
    return key_len < len ? 0 : refuse_cut_answer(name);
}

}  // namespace orvex
