// The exported C functions of the dynamic port file: each one call into
// the core.
#include "orvex_svcs.h"

#include "directory/dynamic_port_reader.h"
#include "directory/dynamic_port_writer.h"

// ---- orvex_svcs/services.h ----

ORVEX_API int orvex_sid_set_port(const orvex_svc_port_t *pp) { return orvex::sid_set_port(pp); }

ORVEX_API uint16_t orvex_parse_gen_port_dynamic_entry(const char *path, const char *name) {
    return orvex::parse_gen_port_dynamic_entry(path, name);
}

ORVEX_API char *orvex_parse_gen_port_dynamic_entry2(const char *path, int port) {
    return orvex::parse_gen_port_dynamic_entry2(path, port);
}
