/* hello_client: finds the active unit of a FRU type (the system-wide
 * active one on multi-chassis systems), the port of service "hub" over
 * RIPC there and its address, connects and prints the answer.
 *
 *   hello_client [role|slot] [rp|fp]
 *     role  connect to the role address of the active unit (default)
 *     slot  connect to the active unit's slot address
 */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <orvex_svcs.h>

#define SERVICE "hub"
#define TEXT_LEN 64
#define ANSWER_LEN 256
#define TIMEOUT_SECONDS 2

static unsigned lookups;

static int fail(const char *what, int err) {
    fprintf(stderr, "hello_client: %s: %s\n", what, strerror(err));
    return 1;
}

/* Where to connect: the active unit's port and address (network order). */
static int locate(orvex_svcs_handle_t *h, orvex_fru_t fru, int via_role, orvex_loc_t *active,
                  uint16_t *port, uint32_t *addr) {
    orvex_svc_port_t record;
    uint32_t host = 0;
    int err = orvex_resolve_global_active(h, fru, active);
    orvex_sid_t sid;
    ++lookups;
    if (err) return err;
    sid = orvex_get_sid(active, SERVICE, ORVEX_IPCT_RIPC, h, &err);
    ++lookups;
    if (sid == ORVEX_SID_INVALID) return err ? err : EINVAL;
    if ((err = orvex_sid_get_port(h, sid, &record)) != 0) return err;
    ++lookups;
    *port = record.port;
    ++lookups; /* the address, below */
    if (via_role) {
        *addr = orvex_get_role_addr(1, *active, 1);
        return *addr ? 0 : EINVAL;
    }
    if ((err = orvex_location_get_addr(active, &host)) != 0) return err;
    *addr = htonl(host);
    return 0;
}

/* Connects, reads the answer into buf. 0 or an errno value. */
static int ask(uint32_t addr, uint16_t port, char *buf, size_t len) {
    struct sockaddr_in to;
    struct timeval limit = {TIMEOUT_SECONDS, 0};
    size_t got = 0;
    ssize_t n;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return errno;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addr;
    if (connect(fd, (struct sockaddr *)&to, sizeof to) != 0) {
        const int err = errno;
        close(fd);
        return err;
    }
    while (got + 1 < len && (n = read(fd, buf + got, len - 1 - got)) > 0) got += (size_t)n;
    buf[got] = '\0';
    close(fd);
    return got ? 0 : EPIPE;
}

int main(int argc, char **argv) {
    orvex_svcs_handle_t *h = NULL;
    orvex_loc_t active;
    orvex_fru_t fru = ORVEX_FRU_RP;
    char where[TEXT_LEN], dotted[INET_ADDRSTRLEN], reply[ANSWER_LEN];
    uint16_t port = 0;
    uint32_t addr = 0;
    int via_role = 1;
    int err;

    if (argc > 1) via_role = strcmp(argv[1], "slot") != 0;
    if (argc > 2) fru = orvex_string_to_fru(argv[2]);
    if (argc > 3 || (argc > 1 && via_role && strcmp(argv[1], "role") != 0) ||
        !orvex_fru_valid(fru)) {
        fprintf(stderr, "usage: hello_client [role|slot] [rp|fp]\n");
        return 2;
    }
    if ((err = orvex_services_init(&h, NULL, 0)) != 0) return fail("services", err);
    if ((err = locate(h, fru, via_role, &active, &port, &addr)) != 0)
        return fail("active unit", err);
    orvex_global_location_to_str(&active, where, sizeof where);
    inet_ntop(AF_INET, &addr, dotted, sizeof dotted);
    printf("active %s, %s port %u, %s address %s\n", where, SERVICE, (unsigned)port,
           via_role ? "role" : "slot", dotted);
    if ((err = ask(addr, port, reply, sizeof reply)) != 0) return fail(dotted, err);
    printf("answer: %s", reply);
    printf("hello_client: %u lookups, 1 connection\n", lookups);
    return 0;
}
