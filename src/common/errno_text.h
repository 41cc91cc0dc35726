// Text of an errno value, safe from any thread.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

const char *orvex_errno_text(int err);

#ifdef __cplusplus
}
#endif
