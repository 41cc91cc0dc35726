#!/bin/sh
# The platform's header compiles on its own (with only its own include
# directory: it must not need the library's), and together with the
# library's header in either order, as strict C99 and as C++17. The unit
# uses every shared record by its field names, so the two definitions
# behind the common guards cannot drift apart unnoticed.
#   header_alone.sh PLATFORM_INCLUDE_DIR LIBRARY_INCLUDE_DIR CC CXX
set -eu
platform_inc=$1 library_inc=$2 cc=$3 cxx=$4

unit() {
    for header in "$@"; do printf '#include <%s>\n' "$header"; done
    cat <<'UNIT'
int use_shared_records(void);
int use_shared_records(void) {
    orvex_loc_t loc;
    orvex_errmsg_rate_t rate;
    orvex_errmsg_desc_t desc;
    orvex_propdir_ctx_t ctx = 0;
    orvex_fru_t fru = ORVEX_FRU_BP;
    loc.fru = fru;
    loc.slotnum = 1;
    loc.baynum = 0;
    loc.chassisnum = -1;
    loc.nodenum = 0;
    rate.limit = 5000;
    rate.count = 0;
    rate.stamp = 0;
    desc.facility = "TEST";
    desc.name = "UNIT";
    desc.format = "%s";
    desc.rate = &rate;
    desc.severity = 3u << 16;
    desc.state = 0;
    errmsg_raise(&desc, "text");
    return propdir_location_from_object(ctx, "bp/1/0", &loc);
}
UNIT
}

status=0
check() {
    what=$1
    shift
    for lang in c c++; do
        if [ $lang = c ]; then
            compiler=$cc std=-std=c99
        else
            compiler=$cxx std=-std=c++17
        fi
        if ! unit "$@" | "$compiler" -x $lang $std -pedantic-errors -Wall -Wextra -Werror \
            -fsyntax-only -I"$platform_inc" ${includes:-} -; then
            echo "$what does not compile as $lang" >&2
            status=1
        fi
    done
}

includes= check "orvex_platform.h alone" orvex_platform.h
includes=-I$library_inc check "orvex_platform.h before orvex_svcs.h" orvex_platform.h orvex_svcs.h
includes=-I$library_inc check "orvex_svcs.h before orvex_platform.h" orvex_svcs.h orvex_platform.h
includes=-I$library_inc check "orvex_svcs/types.h before orvex_platform.h" orvex_svcs/types.h \
    orvex_platform.h
[ $status = 0 ] && echo "orvex_platform.h compiles alone and with orvex_svcs.h, as C99 and C++17"
exit $status
