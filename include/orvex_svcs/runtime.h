#ifndef ORVEX_SVCS_RUNTIME_H
#define ORVEX_SVCS_RUNTIME_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
