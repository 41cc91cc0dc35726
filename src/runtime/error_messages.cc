// The six error messages of facility "SERVICES" and their raise functions.
// The rate record and state word of each message are written by the
// facility; the library only provides them.
#include "runtime/error_messages.h"

#include "orvex_platform.h"
#include "runtime/thread_ids.h"

namespace {

// Ties each message's constant descriptor to a function in namespace orvex that hands it, with its
// arguments, to errmsg_raise. A descriptor joins the names, a printf-style format and a severity
// word to two writable records, a rate record and a state word. Both records are picked by the
// same Message index, so a descriptor must use one enumerator in both places or two messages would
// share state. The raise functions return nothing, so a caller keeps its own error code whatever
// happens to the message.
constexpr const char *kFacility = "SERVICES";
// First field of every rate record at start-up; the two fields after it begin at 0.
constexpr uint32_t kRateLimit = 5000;
constexpr unsigned kSeverityShift = 16;

// Puts the severity in the upper half of the 32-bit word and leaves the low 16 bits 0: 2 becomes
// 0x20000 and 3 becomes 0x30000.
constexpr uint32_t severity_word(uint32_t severity) { return severity << kSeverityShift; }

constexpr uint32_t kSeverityCritical = 2;
// The severities count as in syslog, where a lower number is more serious. Shifting 0 gives 0, so
// an emergency descriptor carries an all-zero severity word.
constexpr uint32_t kSeverityEmergency = 0;
constexpr uint32_t kSeverityError = 3;

// Index of each message's writable records.
enum Message : size_t {
    kNoInit,
    kNoResolveLocal,
    kNoResolveActive,
    kNoResolveStandby,
    kInvalidOwnership,
    kInvalidPropdir,
    // Must stay last: its value, 6, is the number of messages and the length of both record
    // arrays.
    kMessageCount
};

// One initializer per message. A new message needs its own here, because an entry left out would
// still compile but start with 0 in place of kRateLimit.
orvex_errmsg_rate_t g_rate[kMessageCount] = {{kRateLimit, 0, 0}, {kRateLimit, 0, 0},
                                             {kRateLimit, 0, 0}, {kRateLimit, 0, 0},
                                             {kRateLimit, 0, 0}, {kRateLimit, 0, 0}};
// Static storage, so each state word is 0 before the first raise.
uint32_t g_state[kMessageCount];

// "%s" is given a text, never a null pointer, whatever the caller passed.
const char *text_or_empty(const char *text) { return text != nullptr ? text : ""; }

}  // namespace

extern "C" {

// Fields are filled by position, so their order must follow orvex_errmsg_desc_t. The conversions
// in the format must match what the raise function passes, here one text.
const orvex_errmsg_desc_t msg_SERVICES_NOINIT = {kFacility,
                                                 "NOINIT",
                                                 "Error initializing services: %s",
                                                 &g_rate[kNoInit],
                                                 severity_word(kSeverityCritical),
                                                 &g_state[kNoInit]};
const orvex_errmsg_desc_t msg_SERVICES_NORESOLVE_LOCAL = {kFacility,
                                                          "NORESOLVE_LOCAL",
                                                          "Error resolving local FRU: %s",
                                                          &g_rate[kNoResolveLocal],
                                                          severity_word(kSeverityCritical),
                                                          &g_state[kNoResolveLocal]};
const orvex_errmsg_desc_t msg_SERVICES_NORESOLVE_ACTIVE = {kFacility,
                                                           "NORESOLVE_ACTIVE",
                                                           "Error resolving active FRU: %s",
                                                           &g_rate[kNoResolveActive],
                                                           severity_word(kSeverityCritical),
                                                           &g_state[kNoResolveActive]};
const orvex_errmsg_desc_t msg_SERVICES_NORESOLVE_STANDBY = {kFacility,
                                                            "NORESOLVE_STANDBY",
                                                            "Error resolving standby FRU: %s",
                                                            &g_rate[kNoResolveStandby],
                                                            severity_word(kSeverityCritical),
                                                            &g_state[kNoResolveStandby]};
// The three %p conversions take the handle, the owning thread and the calling thread, in that
// order. This is the one message with emergency severity, although orvex_svcs_check_owner lets the
// operation continue after raising it.
const orvex_errmsg_desc_t msg_SERVICES_INVALID_OWNERSHIP = {
    kFacility,
    "INVALID_OWNERSHIP",
    "Error using service handle %p - invalid ownership (%p, %p)",
    &g_rate[kInvalidOwnership],
    severity_word(kSeverityEmergency),
    &g_state[kInvalidOwnership]};
const orvex_errmsg_desc_t msg_SERVICES_INVALID_PROPDIR = {kFacility,
                                                          "INVALID_PROPDIR",
                                                          "Thread %p has no global propdir context",
                                                          &g_rate[kInvalidPropdir],
                                                          severity_word(kSeverityError),
                                                          &g_state[kInvalidPropdir]};

}  // extern "C"

namespace orvex {

void em_services_NOINIT(const char *text) {
    errmsg_raise(&msg_SERVICES_NOINIT, text_or_empty(text));
}

// resolve_local passes the errno text of the code it is about to return, so message and result
// agree.
void em_services_NORESOLVE_LOCAL(const char *text) {
    errmsg_raise(&msg_SERVICES_NORESOLVE_LOCAL, text_or_empty(text));
}

void em_services_NORESOLVE_ACTIVE(const char *fru_enum_name) {
    errmsg_raise(&msg_SERVICES_NORESOLVE_ACTIVE, text_or_empty(fru_enum_name));
}

void em_services_NORESOLVE_STANDBY(const char *fru_enum_name) {
    errmsg_raise(&msg_SERVICES_NORESOLVE_STANDBY, text_or_empty(fru_enum_name));
}

// %p takes pointers: the thread ids are converted, not passed as integers.
void em_services_INVALID_OWNERSHIP(const orvex_svcs_handle_t *handle, pthread_t owner,
                                   pthread_t caller) {
    // The handle is cast because %p expects a void pointer, not a pointer to another type.
    errmsg_raise(&msg_SERVICES_INVALID_OWNERSHIP, static_cast<const void *>(handle),
                 thread_ptr(owner), thread_ptr(caller));
}

void em_services_INVALID_PROPDIR(pthread_t thread) {
    errmsg_raise(&msg_SERVICES_INVALID_PROPDIR, thread_ptr(thread));
}

}  // namespace orvex
