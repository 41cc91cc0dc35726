// Property-store object names "[<chassis>/]<fru>/<slot>/<bay>". Each line
// is one name. A refused name leaves the location untouched; an accepted
// one names a FRU type and prints back to a name that parses to the same
// location.
#include <errno.h>
#include <string.h>

#include "fuzz_support.h"
#include "orvex_platform.h"

namespace {

constexpr uint8_t kUntouched = 0xa5;
const char *const kFruShortNames[] = {"rp", "fp", "cc", "", "fc", "bp"};

orvex_loc_t untouched_location() {
    orvex_loc_t loc;
    memset(&loc, kUntouched, sizeof loc);
    return loc;
}

void check_name(const char *name) {
    orvex_loc_t loc = untouched_location();
    const int rc = propdir_location_from_object(0, name, &loc);
    if (rc != 0) {
        FUZZ_CHECK(rc == EINVAL);
        const orvex_loc_t same = untouched_location();
        FUZZ_CHECK(memcmp(&loc, &same, sizeof loc) == 0);
        return;
    }
    FUZZ_CHECK(loc.fru < ORVEX_FRU_COUNT && loc.fru != ORVEX_FRU_NONE);
    FUZZ_CHECK(loc.slotnum >= 0 && loc.baynum >= 0 && loc.chassisnum >= -1);

    char again[64];
    if (loc.chassisnum >= 0)
        snprintf(again, sizeof again, "%d/%s/%d/%d", loc.chassisnum, kFruShortNames[loc.fru],
                 loc.slotnum, loc.baynum);
    else
        snprintf(again, sizeof again, "%s/%d/%d", kFruShortNames[loc.fru], loc.slotnum, loc.baynum);
    orvex_loc_t back = untouched_location();
    FUZZ_CHECK(propdir_location_from_object(0, again, &back) == 0);
    FUZZ_CHECK(back.fru == loc.fru && back.slotnum == loc.slotnum && back.baynum == loc.baynum &&
               back.chassisnum == loc.chassisnum);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    orvex_fuzz::isolate_platform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const std::string &line : orvex_fuzz::split_lines(data, size)) check_name(line.c_str());
    return 0;
}
