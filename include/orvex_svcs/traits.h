#ifndef ORVEX_SVCS_TRAITS_H
#define ORVEX_SVCS_TRAITS_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
