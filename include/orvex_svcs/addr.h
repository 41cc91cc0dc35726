#ifndef ORVEX_SVCS_ADDR_H
#define ORVEX_SVCS_ADDR_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
