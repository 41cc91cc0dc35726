// Board slot, subtype and variant texts: the environment where the
// launcher states them, else the CPLD. No lock: each is a single read.
#include "location/board_texts.h"

#include <errno.h>
#include <string.h>

#include <array>

#include "common/env.h"
#include "common/trace.h"
#include "location/cpld_reader.h"
#include "runtime/store_text.h"

namespace orvex {
namespace {

constexpr uint32_t kSupSlotMask = 0xFFu;

// A board text: the launcher's variable, else the CPLD attribute. The two
// texts refuse a variable that does not fit with different errors.
struct BoardText {
    const char *env;
    const char *attr;
    int too_long;
    const char *too_long_trace;
    bool clears_whole_buffer;
};
constexpr BoardText kSubtype = {"BOARD_SUBTYPE", "board_subtype", EINVAL,
                                "orvex_board_subtype_str: Buffer too small", false};
constexpr BoardText kVariant = {"BOARD_VTYPE", "board_vtype", ENOMEM, "Buffer too small", true};

int board_text(const BoardText &text, char *buf, size_t buflen) {
    PLATFORM_ASSERT(buf != nullptr && buflen >= 1);
    buf[0] = '\0';
    if (const char *value = lookup_env(text.env)) {
        if (text.clears_whole_buffer) memset(buf, 0, buflen);
        // An environment text is copied only whole, terminator included.
        const size_t len = strlen(value);
        if (len >= buflen) {
            SVC_ERROR("%s", text.too_long_trace);
            return text.too_long;
        }
        memcpy(buf, value, len + 1);
        return 0;
    }
    int rc = cpld_attr_read(text.attr, buf, buflen);
    if (rc != 0) SVC_ERROR("Failed to read cpld %s err %d", text.attr, rc);
    return rc;
}

}  // namespace

uint8_t get_local_sup_slot() {
    std::array<char, kCpldValueSize> value{};
    int rc = cpld_attr_read_whole(kCpldSlotNumberAttr, value.data(), value.size());
    if (rc != 0) {
        SVC_ERROR("Failed to open/read boardio slot number err (%d).", rc);
        return 0;
    }
    auto slot = static_cast<uint8_t>(parse_unsigned_auto(value.data()) & kSupSlotMask);
    SVC_DEBUG("Local Sup slot number is %u", static_cast<unsigned>(slot));
    return slot;
}

int board_subtype_str(char *buf, size_t buflen) { return board_text(kSubtype, buf, buflen); }

int board_vtype_str(char *buf, size_t buflen) { return board_text(kVariant, buf, buflen); }

}  // namespace orvex
