// Board slot, subtype and variant texts: the environment where the
// launcher states them, else the CPLD. No lock: each is a single read.
#include <errno.h>
#include <string.h>

#include <array>

#include "services/cpld_reader.h"
#include "services/env_lookup.h"
#include "services/store_text.h"
#include "services_internal.h"

namespace {

constexpr char kSlotNumberAttr[] = "slot_number";
constexpr size_t kSlotValueSize = 16;
constexpr uint32_t kSupSlotMask = 0xFFu;

// An environment text is copied only whole, terminator included.
bool fits(const char *value, size_t buflen) { return strlen(value) < buflen; }

}  // namespace

// Returns 0 when the read fails and also when the text parses to 0, so a caller cannot tell the
// two apart by the result.
extern "C" uint8_t orvex_get_local_sup_slot(void) {
    // Zero-filled, so a value shorter than 16 bytes is terminated when it is parsed.
    std::array<char, kSlotValueSize> value{};
    int rc = orvex_cpld_attr_read(kSlotNumberAttr, value.data(), value.size());
    if (rc != 0) {
        SVC_ERROR("Failed to open/read boardio slot number err (%d).", rc);
        return 0;
    }
    // The base follows the prefix and only the low 8 bits are kept: "0x1F" gives 31, "257" gives
    // 1.
    auto slot = static_cast<uint8_t>(orvex::parse_unsigned_auto(value.data()) & kSupSlotMask);
    SVC_DEBUG("Local Sup slot number is %u", static_cast<unsigned>(slot));
    return slot;
}

extern "C" int orvex_board_subtype_str(char *buf, size_t buflen) {
    PLATFORM_ASSERT(buf != nullptr && buflen >= 1);
    buf[0] = '\0';
    if (const char *value = orvex::lookup_env("BOARD_SUBTYPE")) {
        // An environment value that is too long ends the call with buf empty; the CPLD is not
        // tried instead. Eight characters need a buflen of 9.
        if (!fits(value, buflen)) {
            SVC_ERROR("orvex_board_subtype_str: Buffer too small");
            return EINVAL;
        }
        memcpy(buf, value, strlen(value) + 1);
        return 0;
    }
    int rc = orvex_cpld_attr_read("board_subtype", buf, buflen);
    if (rc != 0) SVC_ERROR("Failed to read cpld board_subtype err %d", rc);
    return rc;
}

extern "C" int orvex_board_vtype_str(char *buf, size_t buflen) {
    PLATFORM_ASSERT(buf != nullptr && buflen >= 1);
    buf[0] = '\0';
    if (const char *value = orvex::lookup_env("BOARD_VTYPE")) {
        // Clears the whole buffer, so the bytes after a copied text are zero too.
        memset(buf, 0, buflen);
        if (!fits(value, buflen)) {
            SVC_ERROR("Buffer too small");
            // The same condition yields EINVAL in orvex_board_subtype_str, so callers cannot share
            // one check for it.
            return ENOMEM;
        }
        memcpy(buf, value, strlen(value) + 1);
        return 0;
    }
    int rc = orvex_cpld_attr_read("board_vtype", buf, buflen);
    if (rc != 0) SVC_ERROR("Failed to read cpld board_vtype err %d", rc);
    return rc;
}
