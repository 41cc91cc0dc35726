// Reads of the chassis property store shared by the chassis-identity,
// global-resolution and in-chassis-standby code.
#pragma once

#include <stddef.h>

#include "common/trace.h"

namespace orvex {

// Size of the buffers that store texts (object names, numbers, roles)
// are read into.
constexpr size_t kStoreTextLen = 32;

constexpr const char *kStoreRootObject = ".";
constexpr const char *kMastershipObject = "mastership";

// The calling thread's chassis context (0 when it has none).
orvex_propdir_ctx_t chassis_context();

// Reads a text property into buf (size bytes). A value that does not fit
// with its terminator is ENOSPC, never a cut text; on any failure buf is
// left empty. 0 may come with an empty text.
int read_store_text(orvex_propdir_ctx_t ctx, const char *object, const char *property, char *buf,
                    size_t size);

template <size_t N>
int read_store_text(orvex_propdir_ctx_t ctx, const char *object, const char *property,
                    char (&buf)[N]) {
    return read_store_text(ctx, object, property, buf, N);
}

// The name of a chassis's object ("%d"); false when it does not fit.
bool chassis_object_name(int chassis, char (&buf)[kStoreTextLen]);

// Unsigned conversion with automatic base, as texts of the store and the
// environment are read: leading white space, a sign and trailing text are
// accepted, nothing parsed gives 0. The low bits are those of a 64-bit
// conversion on every target.
unsigned long parse_unsigned_auto(const char *text);

// A number of the environment or the CPLD for a 16-bit location field,
// read as parse_unsigned_auto reads it: true with the field's value when
// the number fits 16 bits (0 to 65535, or -32768 to -1 written with a
// sign: -1 marks "none"). A larger number is no slot, bay or chassis: cut
// to 16 bits it would name another unit (65537 as 1).
bool parse_field16(const char *text, int16_t *field);

// A chassis number no chassis has (chassis_number_valid refuses it): what
// a number beyond 16 bits reads as.
constexpr int16_t kChassisBeyondField = INT16_MAX;

// A chassis number of the environment or a store: its 16-bit value, else
// kChassisBeyondField.
int16_t chassis_number_from_text(const char *text);

}  // namespace orvex
