#ifndef ORVEX_SVCS_SERVICES_H
#define ORVEX_SVCS_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
