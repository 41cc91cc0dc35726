/* hub_port.c: the port of service hub on FP 1, and where the active RP is.
 *
 *   cc -std=c99 $(pkg-config --cflags orvex_svcs) hub_port.c -o hub_port $(pkg-config --libs orvex_svcs)
 *   ORVEX_SYSROOT=$PWD/examples/single-chassis ./hub_port
 */
#include <stdio.h>
#include <string.h>

#include <orvex_svcs.h>

int main(void) {
    orvex_svcs_handle_t *h = NULL;
    if (orvex_services_init(&h, NULL, 0) != 0) return 1;

    orvex_loc_t fp1 = {ORVEX_FRU_FP, 1, 0, -1, 0};
    int err = 0;
    orvex_sid_t sid = orvex_get_sid(&fp1, "hub", ORVEX_IPCT_RIPC, h, &err);
    if (sid == ORVEX_SID_INVALID) {
        fprintf(stderr, "hub: %s\n", strerror(err));
        return 1;
    }
    orvex_svc_port_t port;
    if (orvex_sid_get_port(h, sid, &port) != 0) return 1;

    orvex_loc_t active;
    char where[32];
    if (orvex_resolve_active(h, ORVEX_FRU_RP, &active) != 0) return 1;
    orvex_location_to_str(&active, where, sizeof where);
    printf("hub on F1: port %u; active RP: %s\n", port.port, where);
    return 0;
}
