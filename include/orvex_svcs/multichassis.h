#ifndef ORVEX_SVCS_MULTICHASSIS_H
#define ORVEX_SVCS_MULTICHASSIS_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
