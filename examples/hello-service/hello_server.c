/* hello_server: a service of the simulated router. Started on a unit, it
 * asks the library which port service "hub" uses over RIPC at its own
 * location, listens there on every address of the unit, and answers each
 * connection with who it is: the entry that owns the port (the library's
 * reverse lookup), its location and the address it was reached on.
 *
 *   hello_server [-n COUNT]    answer COUNT connections, then exit
 *                              (default: until stopped)
 */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <orvex_svcs.h>

#define SERVICE "hub"
#define BACKLOG 16
#define TEXT_LEN 64

/* Library lookups made, printed at the end (the simulation's figures). */
static unsigned lookups;

static int fail(const char *what, int err) {
    fprintf(stderr, "hello_server: %s: %s\n", what, strerror(err));
    return 1;
}

/* The port of SERVICE at the calling unit. 0 or an errno value. */
static int own_port(orvex_svcs_handle_t *h, uint16_t *port) {
    int err = 0;
    orvex_svc_port_t record;
    const orvex_sid_t sid = orvex_get_sid(ORVEX_LOC_LOCAL, SERVICE, ORVEX_IPCT_RIPC, h, &err);
    ++lookups;
    if (sid == ORVEX_SID_INVALID) return err ? err : EINVAL;
    err = orvex_sid_get_port(h, sid, &record);
    ++lookups;
    if (err) return err;
    *port = record.port;
    return 0;
}

static int listen_on(uint16_t port) {
    struct sockaddr_in any;
    const int on = 1;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    memset(&any, 0, sizeof any);
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, (struct sockaddr *)&any, sizeof any) != 0 || listen(fd, BACKLOG) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

/* One answer: "<entry> on <location> at <address>:<port>". */
static void answer(int conn, const orvex_loc_t *self, const char *where) {
    struct sockaddr_in local;
    socklen_t len = sizeof local;
    char entry[TEXT_LEN] = "?";
    char addr[INET_ADDRSTRLEN] = "?";
    char reply[3 * TEXT_LEN];
    int n;
    if (getsockname(conn, (struct sockaddr *)&local, &len) == 0) {
        inet_ntop(AF_INET, &local.sin_addr, addr, sizeof addr);
        if (orvex_port_get_service_name(entry, sizeof entry, (orvex_fru_t)self->fru,
                                        ntohs(local.sin_port), NULL) != 0)
            snprintf(entry, sizeof entry, "?");
        ++lookups;
    }
    n = snprintf(reply, sizeof reply, "%s on %s at %s:%u\n", entry, where, addr,
                 (unsigned)ntohs(local.sin_port));
    if (n > 0 && write(conn, reply, (size_t)n) != n) perror("hello_server: write");
}

int main(int argc, char **argv) {
    orvex_svcs_handle_t *h = NULL;
    orvex_loc_t self;
    char where[TEXT_LEN];
    uint16_t port = 0;
    long count = -1;
    long served = 0;
    int err, fd;

    if (argc == 3 && strcmp(argv[1], "-n") == 0) {
        char *end = NULL;
        count = strtol(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || count <= 0) count = 0;
    }
    if ((argc != 1 && argc != 3) || count == 0 || (argc == 3 && strcmp(argv[1], "-n") != 0)) {
        fprintf(stderr, "usage: hello_server [-n COUNT]\n");
        return 2;
    }
    if ((err = orvex_services_init(&h, NULL, 0)) != 0) return fail("services", err);
    /* Chassis included on multi-chassis systems: the location as others see it. */
    if ((err = orvex_resolve_global_location(h, &self)) != 0) return fail("own location", err);
    ++lookups;
    orvex_global_location_to_str(&self, where, sizeof where);
    if ((err = own_port(h, &port)) != 0) return fail(SERVICE " port", err);
    if ((fd = listen_on(port)) < 0) return fail("listen", errno);
    printf("hello_server: %s listening on port %u\n", where, (unsigned)port);
    fflush(stdout);
    while (count < 0 || served < count) {
        const int conn = accept(fd, NULL, NULL);
        if (conn < 0) {
            if (errno == EINTR) continue;
            return fail("accept", errno);
        }
        answer(conn, &self, where);
        close(conn);
        ++served;
        printf("hello_server: %ld connections, %u lookups\n", served, lookups);
        fflush(stdout);
    }
    close(fd);
    return 0;
}
