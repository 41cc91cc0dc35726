// Board slot, subtype and variant texts: the environment where the
// launcher states them, else the CPLD.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace orvex {

// Low 8 bits of the CPLD slot number; 0 when it cannot be read.
uint8_t get_local_sup_slot();
// BOARD_SUBTYPE, else the CPLD "board_subtype"; buf is emptied first.
// EINVAL when the variable does not fit buflen, else the CPLD read's result.
int board_subtype_str(char *buf, size_t buflen);
// BOARD_VTYPE, else the CPLD "board_vtype"; ENOMEM when the variable does
// not fit buflen.
int board_vtype_str(char *buf, size_t buflen);

}  // namespace orvex
