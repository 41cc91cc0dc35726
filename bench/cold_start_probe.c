/* A plain C program that services_cold_start_bench runs with fork and exec:
 * it writes the wall-clock time (gettimeofday, as a double of
 * microseconds) to file descriptor 3 when main begins and, built with the
 * library, again after orvex_services_init and one lookup (the request in
 * argv[1..4]: name fru slot ipct). The clock is the one the bench reads,
 * so the figures do not wait on the bench being scheduled. Built bare as
 * well (ORVEX_PROBE_BARE), so that the bench can take what any C program
 * pays to reach main from what the library adds to it. */
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef ORVEX_PROBE_BARE
#include "orvex_svcs.h"
#endif

enum { kMarksFd = 3 };

static int mark(void) {
    struct timeval t;
    double us;
    if (gettimeofday(&t, NULL) != 0) return 0;
    us = (double)t.tv_sec * 1e6 + (double)t.tv_usec;
    return write(kMarksFd, &us, sizeof us) == (ssize_t)sizeof us;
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
