/* Run as a unit of a cluster (orvexctl cluster exec UNIT -- ...): the
 * unit's namespace must hold exactly the addresses the library gives it
 * (its slot addresses with both references, its own form and the EOBC
 * forms; the role addresses of the roles the property store gives it),
 * and the library must decode each of them back to this unit. Prints one
 * line per fault; exit status 0 when there is none. */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include <orvex_svcs.h>

#define MAX_ADDRESSES 32
#define LOOPBACK_FIRST_OCTET 127

struct addresses {
    uint32_t net[MAX_ADDRESSES]; /* network order */
    int count;
};

static void add(struct addresses *set, uint32_t addr) {
    int i;
    if (addr == 0) return;
    for (i = 0; i < set->count; ++i)
        if (set->net[i] == addr) return;
    if (set->count < MAX_ADDRESSES) set->net[set->count++] = addr;
}

static int contains(const struct addresses *set, uint32_t addr) {
    int i;
    for (i = 0; i < set->count; ++i)
        if (set->net[i] == addr) return 1;
    return 0;
}

static int same_unit(const orvex_loc_t *a, const orvex_loc_t *b) {
    return a->fru == b->fru && a->slotnum == b->slotnum && a->chassisnum == b->chassisnum;
}

static void expected_slot_addresses(const orvex_loc_t *self, struct addresses *out) {
    add(out, orvex_get_slot_addr(1, *self, 0));
    add(out, orvex_get_slot_addr(0, *self, 0));
    add(out, orvex_get_slot_addr(1, *self, 1));
    add(out, orvex_get_slot_addr_for_eobc_v2(0, self));
    add(out, orvex_get_slot_addr_for_eobc_v2(1, self));
}

/* Role addresses of the roles this unit holds: the system-wide roles on a
 * multi-chassis system, the chassis's own otherwise. */
static void expected_role_addresses(orvex_svcs_handle_t *h, const orvex_loc_t *self,
                                    struct addresses *out) {
    static const orvex_fru_t frus[] = {ORVEX_FRU_RP, ORVEX_FRU_FP, ORVEX_FRU_CC};
    const int multi = orvex_platform_supports_multi_chassis();
    size_t f;
    int role;
    for (f = 0; f < sizeof frus / sizeof frus[0]; ++f) {
        for (role = ORVEX_ROLE_ACTIVE; role <= ORVEX_ROLE_STANDBY; ++role) {
            orvex_loc_t holder;
            const int rc = multi ? orvex_resolve_global_role(h, frus[f], role, &holder)
                                 : orvex_resolve_role(h, frus[f], role, &holder);
            if (rc != 0 || holder.fru != (uint32_t)frus[f] || !same_unit(&holder, self)) continue;
            add(out, orvex_get_role_addr(1, holder, role == ORVEX_ROLE_ACTIVE));
            add(out, orvex_get_role_addr(0, holder, role == ORVEX_ROLE_ACTIVE));
        }
    }
}

static int held_addresses(struct addresses *out) {
    struct ifaddrs *list = NULL, *it;
    if (getifaddrs(&list) != 0) return -1;
    for (it = list; it; it = it->ifa_next) {
        uint32_t addr;
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        addr = ((const struct sockaddr_in *)(const void *)it->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(addr) >> 24) == LOOPBACK_FIRST_OCTET) continue;
        add(out, addr);
    }
    freeifaddrs(list);
    return 0;
}

static const char *dotted(uint32_t net, char *buf) {
    inet_ntop(AF_INET, &net, buf, INET_ADDRSTRLEN);
    return buf;
}

/* A decoded address names this unit: a local form leaves the chassis out
 * (the asking unit's own), and an FC's bay carries the subnet. */
static int names_self(const orvex_loc_t *decoded, const orvex_loc_t *self) {
    return decoded->fru == self->fru && decoded->slotnum == self->slotnum &&
           (decoded->chassisnum == self->chassisnum || decoded->chassisnum == -1);
}

/* The library decodes a role address through the chassis's own mastership
 * (active-rp, standby-rp, ...). On a multi-chassis system the system-wide
 * standby, which holds the standby role address, need not be the standby
 * of its chassis: the decoding then names that one. Accepted only in that
 * case, and reported. */
static int chassis_standby_decoding(orvex_svcs_handle_t *h, uint32_t net,
                                    const orvex_loc_t *decoded) {
    orvex_loc_t standby;
    const unsigned second = (ntohl(net) >> 16) & 0xffu;
    if (!orvex_platform_supports_multi_chassis() || (second != 2 && second != 3)) return 0;
    if (orvex_resolve_standby(h, (orvex_fru_t)decoded->fru, &standby) != 0) return 0;
    return standby.slotnum == decoded->slotnum && decoded->chassisnum == -1;
}

int main(void) {
    orvex_svcs_handle_t *h = NULL;
    orvex_loc_t self;
    struct addresses expected = {{0}, 0}, held = {{0}, 0};
    char name[64], a[INET_ADDRSTRLEN];
    int faults = 0, i, rc;

    if (orvex_services_init(&h, NULL, 0) != 0 || orvex_resolve_global_location(h, &self) != 0) {
        printf("cannot resolve the unit\n");
        return 1;
    }
    orvex_global_location_to_str(&self, name, sizeof name);
    expected_slot_addresses(&self, &expected);
    expected_role_addresses(h, &self, &expected);
    if (held_addresses(&held) != 0) {
        printf("%s: cannot list addresses\n", name);
        return 1;
    }
    for (i = 0; i < expected.count; ++i)
        if (!contains(&held, expected.net[i]))
            printf("%s: missing %s\n", name, dotted(expected.net[i], a)), ++faults;
    for (i = 0; i < held.count; ++i) {
        orvex_loc_t decoded;
        if (!contains(&expected, held.net[i]))
            printf("%s: holds %s, which the library does not give it\n", name,
                   dotted(held.net[i], a)),
                ++faults;
        rc = orvex_get_fru_location(ntohl(held.net[i]), &decoded);
        if (rc == 0 && names_self(&decoded, &self)) continue;
        {
            char back[64] = "-";
            const int accepted = rc == 0 && chassis_standby_decoding(h, held.net[i], &decoded);
            orvex_global_location_to_str(&decoded, back, sizeof back);
            printf("%s: %s decodes to %s (rc %d)%s\n", name, dotted(held.net[i], a), back, rc,
                   accepted ? ", the standby of its chassis" : "");
            if (!accepted) ++faults;
        }
    }
    if (faults == 0) printf("%s: holds its %d addresses\n", name, held.count);
    return faults ? 1 : 0;
}
