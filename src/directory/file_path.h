// Where the services file is: the environment decides, else the default
// path under the platform's sysroot.
#pragma once

#include <stddef.h>

namespace orvex {

constexpr const char *kServicesDefaultPath = "/usr/orvex/conf/global.service.conf";
constexpr const char *kLegacyServicesDefaultPath = "/usr/orvex/conf/services.conf";

// The path of the services file, at most kServicesPathMax characters.
constexpr size_t kServicesPathMax = 255;
struct ServicesPath {
    char text[kServicesPathMax + 1];
    // A path that does not fit is never cut (that could name another
    // file): `fits` is false, and `head`/`tail` hold its two parts for the
    // traces.
    bool fits;
    const char *head;
    const char *tail;
};

// "ORVEX_SRVCONF_PATH", else "SW_FRU_BASE" followed by the default, else
// the default (under the sysroot).
void services_path_form(const char *default_path, ServicesPath *out);

}  // namespace orvex
