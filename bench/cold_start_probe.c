/* A plain C program that services_cold_start_bench runs with fork and exec:
 * it sends back the time at which main began and, built with the library,
 * the time after orvex_services_init and one lookup (the request in
 * argv[1..4]: name fru slot ipct). Built bare as well (ORVEX_PROBE_BARE),
 * so that the bench can take what any C program pays to reach main from
 * what the library adds to it. The figures go to file descriptor 3, as two
 * doubles of CLOCK_MONOTONIC microseconds. */
#define _POSIX_C_SOURCE 200809L
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#ifndef ORVEX_PROBE_BARE
#include "orvex_svcs.h"
#endif

enum { kFiguresFd = 3 };

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

int main(int argc, char **argv) {
    double figures[2];
    figures[0] = now_us();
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
    figures[1] = now_us();
    return write(kFiguresFd, figures, sizeof figures) == (ssize_t)sizeof figures ? 0 : 3;
}
