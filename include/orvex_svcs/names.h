#ifndef ORVEX_SVCS_NAMES_H
#define ORVEX_SVCS_NAMES_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
