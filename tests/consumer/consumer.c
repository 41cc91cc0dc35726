/*
 * A consumer of the installed library, written in C99 and also compiled
 * as C++: location record helpers, name conversions and the exported
 * objects. Prints what it checked; exits nonzero on a mismatch.
 */
#include <stdio.h>
#include <string.h>

#include "orvex_svcs.h"

/* Runs a fixed list of checks from main, each passed to check(), which prints a mismatch to stderr
   and adds it to this count. A failed check does not stop the ones after it. At the end the count
   is printed and decides the exit status. */
static int failures;

static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "consumer: FAILED %s\n", what);
        ++failures;
    }
}

/* Tests both pointers before strcmp, so a conversion that returns NULL counts as a mismatch
   instead of crashing the program. */
static int same_text(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

int main(void) {
    const orvex_loc_t fp = {ORVEX_FRU_FP, 2, 0, -1, 3};
    orvex_loc_t copy;
    int err = 0;

    orvex_loc_copy(&copy, &fp);
    check(orvex_loc_equal(&copy, &fp) == 1, "orvex_loc_copy / orvex_loc_equal");
    /* fp has nodenum 3, so after this line the two records differ in that field alone. */
    copy.nodenum = 0;
    check(orvex_loc_equal(&copy, &fp) == 0, "orvex_loc_equal compares nodenum");
    check(orvex_fru_valid(ORVEX_FRU_BP) == 1 && orvex_fru_valid(ORVEX_FRU_NONE) == 0,
          "orvex_fru_valid");

    check(same_text(orvex_fru_to_longstring(ORVEX_FRU_CC, &err), "carrier-card") && err == 0,
          "orvex_fru_to_longstring");
    check(same_text(orvex_fru_to_abbrccstring(ORVEX_FRU_CC, &err), "SLOT"),
          "orvex_fru_to_abbrccstring");
    check(orvex_string_to_fru("bootstrap-plane") == ORVEX_FRU_BP, "orvex_string_to_fru");
    check(orvex_shortstring_to_fru("FC", &err) == ORVEX_FRU_FC && err == 0,
          "orvex_shortstring_to_fru");
    check(orvex_string_to_ipct("MqIpc", &err) == ORVEX_IPCT_MQIPC && err == 0,
          "orvex_string_to_ipct");
    check(same_text(orvex_ipct_to_shortstring(ORVEX_IPCT_INVALID), "INVALID"),
          "orvex_ipct_to_shortstring");
    check(orvex_owner_string_to_proct("OPROC_ANY", &err) == OPROC_ANY && err == 0,
          "orvex_owner_string_to_proct");
    /* The preset 5 shows whether the call writes its error slot: it must still be there
       afterwards. */
    err = 5;
    check(orvex_fru_to_enumstring(ORVEX_FRU_RP, &err) == NULL && err == 5, "error slot");

    check(same_text(msg_SERVICES_NOINIT.facility, "SERVICES") &&
              same_text(msg_SERVICES_INVALID_PROPDIR.name, "INVALID_PROPDIR"),
          "error-message descriptors");
    /* The && skips the unlock when the lock was not obtained. */
    check(pthread_mutex_lock(&svc_mutex) == 0 && pthread_mutex_unlock(&svc_mutex) == 0,
          "svc_mutex");

    printf("consumer: %s slot %d is %s, %d failure(s)\n", orvex_fru_to_enumstring(fp.fru, NULL),
           fp.slotnum, orvex_fru_to_longstring(fp.fru, NULL), failures);
    /* Folded to 1 because an exit status keeps 8 bits: 256 failures would read as 0. */
    return failures ? 1 : 0;
}
