/* Preloaded (LD_PRELOAD) into every process of the Vulkan tests in the AddressSanitizer build: the
 * test executables and what they start (the program, the X server, shells). In a process that
 * carries the leak checker it opens, before main, each library named in TARVO_TEST_KEEP_LOADED
 * (paths or names as the Vulkan loader opens them, separated by ':') so that the library stays
 * mapped until the process ends. The loader closes the Vulkan driver and the validation layer
 * before the leak checker runs at exit, and what they still held would then be reported from an
 * unknown module, which no suppression can name; kept mapped, the leak checker names their module
 * and the third-party suppressions match it.
 *
 * Plain C, built without the sanitizers: it is loaded into uninstrumented processes too (the X
 * server), where it does nothing. The libraries are opened local, so their entry points do not
 * stand in for the loader's, and never closed. A library that cannot be opened stops the process:
 * the leak check would otherwise run without it and report the driver's allocations as leaks. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void open_for_good(const char* library) {
    if (dlopen(library, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE) == NULL) {
        const char* error = dlerror();
        fprintf(stderr, "TARVO_TEST_KEEP_LOADED: cannot open %s: %s\n", library,
                error != NULL ? error : "unknown loader error");
        abort();
    }
}

/* The sanitizer's runtime is a shared library the executables load, so this preload comes before
 * it, which the runtime refuses unless told otherwise. Its defaults are asked of the first library
 * that defines them (this one: the executables define none); ASAN_OPTIONS still overrides them. */
const char* __asan_default_options(void);
const char* __asan_default_options(void) { return "verify_asan_link_order=0"; }

__attribute__((constructor)) static void keep_loaded(void) {
    /* Only a process with the leak checker needs the libraries. */
    if (dlsym(RTLD_DEFAULT, "__lsan_do_leak_check") == NULL) return;
    const char* list = getenv("TARVO_TEST_KEEP_LOADED");
    if (list == NULL) return;
    char name[4096];
    while (*list != '\0') {
        const char* end = strchr(list, ':');
        const size_t length = end != NULL ? (size_t)(end - list) : strlen(list);
        if (length >= sizeof name) {
            fprintf(stderr, "TARVO_TEST_KEEP_LOADED: a name is longer than %zu bytes\n", sizeof name - 1);
            abort();
        }
        if (length > 0) {
            memcpy(name, list, length);
            name[length] = '\0';
            open_for_good(name);
        }
        list += length;
        if (*list == ':') ++list;
    }
}
