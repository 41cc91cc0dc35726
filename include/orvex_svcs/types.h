/*
 * liborvex_svcs: the codes, records and export macro that every family
 * header of the interface shares, with the layout checks of the records
 * (their sizes and offsets are the same on every target: other processes
 * and stored files rely on them). Included by each family header; see
 * orvex_svcs.h for the conventions of the whole interface.
 */
#ifndef ORVEX_SVCS_TYPES_H
#define ORVEX_SVCS_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORVEX_SVCS_BUILDING)
#define ORVEX_API __attribute__((visibility("default")))
#else
#define ORVEX_API
#endif

#ifdef __cplusplus
#define ORVEX_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C" {
#else
#define ORVEX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#ifndef ORVEX_FRU_CODES_DEFINED /* also in orvex_platform.h */
#define ORVEX_FRU_CODES_DEFINED
/* FRU type codes (orvex_loc_t.fru). */
typedef uint32_t orvex_fru_t;
enum {
    ORVEX_FRU_RP = 0,
    ORVEX_FRU_FP = 1,
    ORVEX_FRU_CC = 2,
    ORVEX_FRU_NONE = 3,
    ORVEX_FRU_FC = 4,
    ORVEX_FRU_BP = 5,
    ORVEX_FRU_COUNT = 6
};
#endif

/* Role codes; ORVEX_ROLE_NONE reads as "any role" in active/standby
 * resolution. */
typedef uint32_t orvex_role_t;
enum { ORVEX_ROLE_ACTIVE = 0, ORVEX_ROLE_STANDBY = 1, ORVEX_ROLE_NONE = 2 };

/* IPC transport codes; a text naming no transport converts to
 * ORVEX_IPCT_NOT_FOUND. */
typedef uint32_t orvex_ipct_t;
enum {
    ORVEX_IPCT_LIPC = 0,
    ORVEX_IPCT_RIPC = 1,
    ORVEX_IPCT_MQIPC = 2,
    ORVEX_IPCT_CIPC = 3,
    ORVEX_IPCT_WEBSOCKET = 4,
    ORVEX_IPCT_INVALID = 5,
    ORVEX_IPCT_ERIPC = 6,
    ORVEX_IPCT_NATIVE = 7,
    ORVEX_IPCT_NOT_FOUND = 8
};

/* Process-type codes 0..265, named by the process-type table. */
typedef uint32_t orvex_proct_t;
enum {
    OPROC_ZEPD_RP = 0,
    OPROC_NRD = 11,
    OPROC_MAX = 40,
    OPROC_SELF = 41,
    OPROC_ANY = 42,
    OPROC_INVALID = 43,
    OPROC_UNKNOWN = 44,
    OPROC_COUNT = 266
};

#ifndef ORVEX_LOC_T_DEFINED /* also in orvex_platform.h */
#define ORVEX_LOC_T_DEFINED
/* A place in the system. The signed fields use -1 for "not given";
 * chassisnum -1 is the local chassis. */
typedef struct orvex_loc {
    uint32_t fru;       /* orvex_fru_t */
    int16_t slotnum;    /* relative slot among the slots of its type */
    int16_t baynum;     /* bay within the FRU */
    int16_t chassisnum; /* absolute chassis number, -1 local */
    uint16_t nodenum;   /* cluster node number, 0 unless resolved */
} orvex_loc_t;
#endif

ORVEX_STATIC_ASSERT(sizeof(orvex_loc_t) == 12, "orvex_loc_t is 12 bytes");
ORVEX_STATIC_ASSERT(offsetof(orvex_loc_t, fru) == 0, "fru at 0");
ORVEX_STATIC_ASSERT(offsetof(orvex_loc_t, slotnum) == 4, "slotnum at 4");
ORVEX_STATIC_ASSERT(offsetof(orvex_loc_t, baynum) == 6, "baynum at 6");
ORVEX_STATIC_ASSERT(offsetof(orvex_loc_t, chassisnum) == 8, "chassisnum at 8");
ORVEX_STATIC_ASSERT(offsetof(orvex_loc_t, nodenum) == 10, "nodenum at 10");

/* Stands for the calling FRU where a function accepts it; never
 * dereferenced. */
#define ORVEX_LOC_LOCAL ((orvex_loc_t *)(uintptr_t)0x7fffffff)

/* 64-bit service identifier. */
typedef uint64_t orvex_sid_t;
#define ORVEX_SID_INVALID ((orvex_sid_t)0x7FFFFFFFFFFFFFFFULL)

#define ORVEX_SVC_PORTNAME_LEN 64
#define ORVEX_SVC_GRP_LEN 65

/* Port record: answer of the port resolution. */
typedef struct orvex_svc_port {
    char portname[ORVEX_SVC_PORTNAME_LEN]; /* endpoint name, or empty */
    uint16_t port;                         /* port number, 0 for named endpoints */
    char grp[ORVEX_SVC_GRP_LEN];           /* owning group of a local endpoint */
    int32_t mode;                          /* permission bits of a local endpoint */
    uint32_t peer_inst_id_flag;            /* 1: identifier carries a peer instance */
} orvex_svc_port_t;

ORVEX_STATIC_ASSERT(offsetof(orvex_svc_port_t, port) == 64, "port at 64");
ORVEX_STATIC_ASSERT(offsetof(orvex_svc_port_t, grp) == 66, "grp at 66");
ORVEX_STATIC_ASSERT(offsetof(orvex_svc_port_t, mode) == 132, "mode at 132");
ORVEX_STATIC_ASSERT(offsetof(orvex_svc_port_t, peer_inst_id_flag) == 136,
                    "peer_inst_id_flag at 136");
ORVEX_STATIC_ASSERT(sizeof(orvex_svc_port_t) == 140, "orvex_svc_port_t is 140 bytes");

#ifndef ORVEX_PROPDIR_CTX_T_DEFINED /* the platform's, in orvex_platform.h */
#define ORVEX_PROPDIR_CTX_T_DEFINED
/* Opaque property-store context: pointer-sized, 0 means none. */
typedef uintptr_t orvex_propdir_ctx_t;
#endif

/* Service handle: opaque; owned by the library, used by its creating
 * thread, lives until the process ends. */
typedef struct orvex_svcs_handle orvex_svcs_handle_t;

#define ORVEX_SVCS_ATTR_UPDATE 0x1u

/* Optional creation attributes of orvex_services_init. */
typedef struct orvex_svcs_attr {
    const orvex_loc_t *loc; /* location to answer with, or ORVEX_LOC_LOCAL */
    uint32_t flags;         /* ORVEX_SVCS_ATTR_UPDATE */
} orvex_svcs_attr_t;

#ifndef ORVEX_ERRMSG_DESC_T_DEFINED /* the platform's, in orvex_platform.h */
#define ORVEX_ERRMSG_DESC_T_DEFINED
/* Error-message descriptor handed to the platform's error-message
 * facility. The rate record and state word belong to the facility. */
typedef struct orvex_errmsg_rate {
    uint32_t limit; /* initialised to 5000 */
    uint32_t count;
    uint32_t stamp;
} orvex_errmsg_rate_t;

typedef struct orvex_errmsg_desc {
    const char *facility;
    const char *name;
    const char *format;
    orvex_errmsg_rate_t *rate;
    uint32_t severity; /* severity in the upper 16 bits */
    uint32_t *state;
} orvex_errmsg_desc_t;
#endif

/* Backend table of the service directory: five slots, in this order. */
typedef struct orvex_services_vft {
    int (*init)(void);
    orvex_sid_t (*get_sid)(const orvex_loc_t *loc, const char *name, orvex_ipct_t ipct,
                           int8_t peer_inst_id, orvex_svcs_handle_t *handle, int *err);
    int (*sid_lookup)(orvex_svcs_handle_t *handle, orvex_sid_t sid);
    int (*port_get_service_name)(char *name, size_t len, orvex_fru_t fru, unsigned port,
                                 const char *portname);
    int (*sid_set_port)(const char *name, uint16_t port);
} orvex_services_vft_t;

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_SVCS_TYPES_H */
