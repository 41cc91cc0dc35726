// Name-value pairs and lists handed out by platform processes: release
// and printing of a pair's value.
#include "text/nvpair.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "common/trace.h"

namespace orvex {
namespace {

// Room for the text and its terminator when the buffer's last byte stays
// untouched.
constexpr unsigned kMinValueBuf = 2;
constexpr uint32_t kCharMask = 0xFFu;

void release_pair(locsvcs_nvpair_t *pair) {
    if (pair->name != nullptr) __tavlok_free(pair->name);
    if (pair->type == LOCSVCS_NV_STRING && pair->value.str != nullptr) {
        __tavlok_free(pair->value.str);
    }
    memset(pair, 0, sizeof *pair);
}

int print_value(const locsvcs_nvpair_t &pair, char *buf, size_t size) {
    switch (pair.type) {
        case LOCSVCS_NV_UINT32: return snprintf(buf, size, "%u", pair.value.u32);
        case LOCSVCS_NV_INT32: return snprintf(buf, size, "%d", pair.value.i32);
        case LOCSVCS_NV_STRING:
            return snprintf(buf, size, "%s", pair.value.str != nullptr ? pair.value.str : "");
        case LOCSVCS_NV_CHAR:
            return snprintf(buf, size, "%c", static_cast<char>(pair.value.u32 & kCharMask));
        default: return -1;
    }
}

}  // namespace

void locsvcs_free_nvpair(locsvcs_nvpair_t *pair) {
    if (pair != nullptr) release_pair(pair);
}

void locsvcs_free_nvlist(locsvcs_nvlist_t *list) {
    if (list == nullptr || list->pairs == nullptr) return;
    for (uint32_t i = 0; i < list->count; ++i) release_pair(&list->pairs[i]);
    __tavlok_free(list->pairs);
    list->pairs = nullptr;
    list->count = 0;
}

int locsvcs_get_value_nvvalue_string(const locsvcs_nvpair_t *pair, char *buf, unsigned buflen) {
    if (pair == nullptr || buf == nullptr || buflen < kMinValueBuf) return EINVAL;
    if (pair->type < LOCSVCS_NV_UINT32 || pair->type > LOCSVCS_NV_CHAR) return EINVAL;
    // The last byte of buf is never written.
    const size_t size = buflen - 1;
    const int printed = print_value(*pair, buf, size);
    if (printed < 0) return EINVAL;
    return static_cast<size_t>(printed) < size ? 0 : ENOSPC;
}

}  // namespace orvex
