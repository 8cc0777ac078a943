/* Preloaded (LD_PRELOAD) into a program that a desktop test starts: the monotonic clocks stand
 * still from the process's first reading of them on, so a wait that only a time-out would end
 * never ends. What such a program still does, it does because what it waited for came, not
 * because a deadline passed. The wall clock goes on as usual.
 *
 * Plain C, built without the sanitizers (they come with the program, after this preload). */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

static clock_gettime_fn real_clock_gettime;
static struct timespec frozen;
static pthread_once_t frozen_once = PTHREAD_ONCE_INIT;

static void freeze(void) {
    real_clock_gettime = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    if (real_clock_gettime == NULL || real_clock_gettime(CLOCK_MONOTONIC, &frozen) != 0) {
        fprintf(stderr, "frozen_clock: the system's clock_gettime cannot be found or read\n");
        abort();
    }
}

int clock_gettime(clockid_t clock, struct timespec* time) {
    pthread_once(&frozen_once, freeze);
    switch (clock) {
    case CLOCK_MONOTONIC:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_MONOTONIC_COARSE:
    case CLOCK_BOOTTIME:
        if (time == NULL) {
            errno = EFAULT;
            return -1;
        }
        *time = frozen;
        return 0;
    default:
        return real_clock_gettime(clock, time);
    }
}

/* An AddressSanitizer build of the program loads the sanitizer's runtime after this preload,
 * which the runtime refuses unless told otherwise; ASAN_OPTIONS still overrides this. */
const char* __asan_default_options(void);
const char* __asan_default_options(void) { return "verify_asan_link_order=0"; }
