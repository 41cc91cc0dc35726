/* Footprint of the library in a plain C process: what a C caller pays for
 * loading it, starting it up and looking up every entry of a services
 * file once. Built twice: linked with the library, and bare
 * (ORVEX_PROBE_BARE: the same program without it), so that footprint_bench
 * can subtract what any C process holds. Reads its requests ("name fru
 * slot ipct" lines) from the file argv[1] before measuring; prints "key
 * value" lines, in KiB. */
#define _GNU_SOURCE
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef ORVEX_PROBE_BARE
#include "orvex_svcs.h"
#endif

enum { kMaxRequests = 2048, kNameMax = 64, kLineMax = 512 };

struct request {
    char name[kNameMax];
    int fru, slot, ipct;
};
static struct request requests[kMaxRequests];
static size_t request_count;

static const double kKiB = 1024.0;

/* A "Field:  N kB" line of /proc/self/status. */
static double status_kib(const char *field) {
    FILE *f = fopen("/proc/self/status", "r");
    char line[kLineMax];
    double value = 0;
    const size_t len = strlen(field);
    if (!f) return 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, field, len) == 0) value = strtod(line + len, NULL);
    fclose(f);
    return value;
}

/* Sum of Rss of the mappings whose path contains `part`. */
static double mapped_kib(const char *part) {
    FILE *f = fopen("/proc/self/smaps", "r");
    char line[kLineMax];
    double total = 0;
    int counting = 0;
    if (!f) return 0;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "Rss:", 4) == 0) {
            if (counting) total += strtod(line + 4, NULL);
        } else if (strchr(line, '-') && strchr(line, '-') < strchr(line, ' ') &&
                   strchr(line, ':') > strchr(line, ' ')) {
            counting = strstr(line, part) != NULL; /* a mapping's header line */
        }
    }
    fclose(f);
    return total;
}

static double heap_kib(void) { return (double)mallinfo2().uordblks / kKiB; }

static int read_requests(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    while (request_count < kMaxRequests) {
        struct request *r = &requests[request_count];
        if (fscanf(f, "%63s %d %d %d", r->name, &r->fru, &r->slot, &r->ipct) != 4) break;
        ++request_count;
    }
    fclose(f);
    return request_count > 0;
}

#ifndef ORVEX_PROBE_BARE
static int look_up_all(void) {
    orvex_svcs_handle_t *h = NULL;
    size_t i;
    if (orvex_services_init(&h, NULL, 0) != 0) return 0;
    for (i = 0; i < request_count; ++i) {
        const struct request *r = &requests[i];
        const orvex_loc_t loc = {(orvex_fru_t)r->fru, (int16_t)r->slot, 0, -1, 0};
        orvex_svc_port_t port;
        int err = 0;
        const orvex_sid_t sid =
            orvex_get_sid_ext(&loc, r->name, (orvex_ipct_t)r->ipct, -1, h, &err);
        if (err || orvex_sid_get_port(h, sid, &port) != 0) return 0;
    }
    return 1;
}
#endif

int main(int argc, char **argv) {
    const double libs_at_load = mapped_kib("liborvex_svcs.so") + mapped_kib("liborvex_platform.so");
    double heap_before, heap_used;
    if (argc != 2 || !read_requests(argv[1])) return 2;
    heap_before = heap_kib();
#ifndef ORVEX_PROBE_BARE
    if (!look_up_all()) return 1;
#endif
    /* Before any output: stdout's buffer is the probe's, not the library's. */
    heap_used = heap_kib() - heap_before;
    printf("rss %.1f\n", status_kib("VmRSS:"));
    printf("libs_at_load %.1f\n", libs_at_load);
    printf("libs %.1f\n", mapped_kib("liborvex_svcs.so") + mapped_kib("liborvex_platform.so"));
    printf("heap %.1f\n", heap_used);
    return 0;
}
