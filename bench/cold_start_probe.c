/* A plain C program that services_cold_start_bench runs with fork and exec:
 * it writes one byte to file descriptor 3 when main begins and, built with
 * the library, another after orvex_services_init and one lookup (the
 * request in argv[1..4]: name fru slot ipct). The bench times each byte as
 * it arrives, on its own clock, so the probe needs none: the reader's
 * wake-up is in every figure alike. Built bare as well (ORVEX_PROBE_BARE),
 * so that the bench can take what any C program pays to reach main from
 * what the library adds to it. */
#include <stdlib.h>
#include <unistd.h>

#ifndef ORVEX_PROBE_BARE
#include "orvex_svcs.h"
#endif

enum { kMarksFd = 3 };

static int mark(void) {
    const char byte = 0;
    return write(kMarksFd, &byte, 1) == 1;
}

int main(int argc, char **argv) {
    if (!mark()) return 3;
#ifndef ORVEX_PROBE_BARE
    {
        orvex_svcs_handle_t *h = NULL;
        orvex_loc_t loc = {ORVEX_FRU_RP, 0, 0, -1, 0};
        orvex_svc_port_t port;
        orvex_sid_t sid;
        int err = 0;
        if (argc != 5) return 2;
        loc.fru = (orvex_fru_t)atoi(argv[2]);
        loc.slotnum = (int16_t)atoi(argv[3]);
        if (orvex_services_init(&h, NULL, 0) != 0) return 1;
        sid = orvex_get_sid_ext(&loc, argv[1], (orvex_ipct_t)atoi(argv[4]), -1, h, &err);
        if (err || orvex_sid_get_port(h, sid, &port) != 0) return 1;
    }
#else
    (void)argc;
    (void)argv;
#endif
    return mark() ? 0 : 3;
}
