#ifndef ORVEX_SVCS_LOCATION_H
#define ORVEX_SVCS_LOCATION_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
