// Text-to-code conversions, slot and bay text, and the location printers.
// Each line of the input is one text; a found text must convert back to
// itself, a number must print back to the same number, and no printer may
// write past its buffer or leave it unterminated.
#include <errno.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "fuzz_support.h"
#include "orvex_svcs.h"

namespace {

constexpr orvex_fru_t kFruNotFoundCode = ORVEX_FRU_NONE;
constexpr int kErrAlreadySet = EIO;

void check_fru_conversions(const char *text) {
    int err = 0;
    orvex_fru_t fru = orvex_enumstring_to_fru(text, &err);
    if (err == 0) {
        FUZZ_CHECK(fru < ORVEX_FRU_COUNT);
        int e = 0;
        FUZZ_CHECK(strcmp(orvex_fru_to_enumstring(fru, &e), text) == 0 && e == 0);
    } else {
        FUZZ_CHECK(err == ENOENT && fru == kFruNotFoundCode);
    }

    err = 0;
    fru = orvex_shortstring_to_fru(text, &err);
    if (err == 0) {
        int e = 0;
        FUZZ_CHECK(fru < ORVEX_FRU_COUNT);
        FUZZ_CHECK(strcasecmp(orvex_fru_to_shortstring(fru, &e), text) == 0);
    } else {
        FUZZ_CHECK(err == ENOENT && fru == kFruNotFoundCode);
    }

    err = 0;
    fru = orvex_longstring_to_fru(text, &err);
    if (err == 0) {
        int e = 0;
        FUZZ_CHECK(fru < ORVEX_FRU_COUNT);
        FUZZ_CHECK(strcmp(orvex_fru_to_longstring(fru, &e), text) == 0);
    } else {
        FUZZ_CHECK(err == ENOENT && fru == kFruNotFoundCode);
    }

    FUZZ_CHECK(orvex_string_to_fru(text) < ORVEX_FRU_COUNT);

    // A set error slot makes every conversion refuse without looking.
    err = kErrAlreadySet;
    FUZZ_CHECK(orvex_enumstring_to_fru(text, &err) == static_cast<orvex_fru_t>(-1));
    FUZZ_CHECK(orvex_shortstring_to_fru(text, &err) == static_cast<orvex_fru_t>(-1));
    FUZZ_CHECK(orvex_longstring_to_fru(text, &err) == static_cast<orvex_fru_t>(-1));
    FUZZ_CHECK(err == kErrAlreadySet);
}

void check_other_names(const char *text) {
    int err = 0;
    orvex_role_t role = orvex_string_to_role(text, &err);
    if (err == 0) {
        FUZZ_CHECK(orvex_role_valid(role));
        int e = 0;
        FUZZ_CHECK(strcmp(orvex_role_to_string(role, &e), text) == 0);
    } else {
        FUZZ_CHECK(err == ENOENT && role == ORVEX_ROLE_NONE);
    }

    err = 0;
    orvex_ipct_t ipct = orvex_string_to_ipct(text, &err);
    if (err == 0) {
        FUZZ_CHECK(orvex_ipct_valid(ipct));
        FUZZ_CHECK(strcasecmp(orvex_ipct_to_str(ipct), text) == 0);
    } else {
        FUZZ_CHECK(err == ENOENT && ipct == ORVEX_IPCT_NOT_FOUND);
    }

    err = 0;
    orvex_proct_t proct = orvex_owner_string_to_proct(text, &err);
    if (err == 0) {
        FUZZ_CHECK(proct < OPROC_COUNT);
        FUZZ_CHECK(strncmp(text, "OPROC_", 6) == 0);
    } else {
        FUZZ_CHECK(err == ENOENT && proct == OPROC_INVALID);
    }
}

// Slot and bay texts: a number below 32768 comes back and prints back to
// itself; anything else is -1 with EINVAL or ERANGE.
void check_number_text(int16_t (*convert)(const char *, int *), const char *text) {
    int err = 0;
    int16_t v = convert(text, &err);
    if (err == 0) {
        FUZZ_CHECK(v >= 0);
        char again[16];
        snprintf(again, sizeof again, "%d", v);
        int e = 0;
        FUZZ_CHECK(convert(again, &e) == v && e == 0);
    } else {
        FUZZ_CHECK(v == -1 && (err == EINVAL || err == ERANGE));
    }
    FUZZ_CHECK(convert(text, nullptr) == v);
}

// A location taken from the raw bytes, printed into buffers of every small
// size: the result is terminated within the buffer whatever the outcome.
void check_location_printers(const uint8_t *data, size_t size) {
    if (size < sizeof(orvex_loc_t) + 1) return;
    orvex_loc_t loc;
    memcpy(&loc, data, sizeof loc);
    const size_t buflen = 1 + data[sizeof loc] % 32;

    std::vector<char> buf(buflen, '\x7f');
    int rc = orvex_location_to_str(&loc, buf.data(), static_cast<int>(buflen));
    FUZZ_CHECK(rc == 0 || rc == EINVAL || rc == ENOSPC);
    if (rc != EINVAL) FUZZ_CHECK(memchr(buf.data(), '\0', buflen) != nullptr);

    std::vector<char> gbuf(buflen, '\x7f');
    rc = orvex_global_location_to_str(&loc, gbuf.data(), static_cast<int>(buflen));
    FUZZ_CHECK(rc == 0 || rc == EINVAL || rc == ENOSPC);
    if (rc == 0) FUZZ_CHECK(memchr(gbuf.data(), '\0', buflen) != nullptr);

    std::vector<char> sbuf(buflen, '\x7f');
    int err = -1;
    orvex_slot_to_string(sbuf.data(), static_cast<unsigned>(buflen), loc.slotnum, &err);
    FUZZ_CHECK(err == 0 || err == EINVAL || err == ERANGE);
    if (err == 0) {
        int e = 0;
        FUZZ_CHECK(orvex_string_to_slot(sbuf.data(), &e) == loc.slotnum && e == 0);
    }
    err = -1;
    orvex_bay_to_string(sbuf.data(), static_cast<unsigned>(buflen), loc.baynum, &err);
    FUZZ_CHECK(err == 0 || err == EINVAL || err == ERANGE);
    if (err == 0) {
        int e = 0;
        FUZZ_CHECK(orvex_string_to_bay(sbuf.data(), &e) == loc.baynum && e == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    orvex_fuzz::isolate_platform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const std::string &line : orvex_fuzz::split_lines(data, size)) {
        const char *text = line.c_str();
        check_fru_conversions(text);
        check_other_names(text);
        check_number_text(orvex_string_to_slot, text);
        check_number_text(orvex_string_to_bay, text);
    }
    check_location_printers(data, size);
    return 0;
}
