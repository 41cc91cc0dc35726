#ifndef ORVEX_SVCS_SLOTS_H
#define ORVEX_SVCS_SLOTS_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
