#ifndef ORVEX_SVCS_TEXT_H
#define ORVEX_SVCS_TEXT_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
