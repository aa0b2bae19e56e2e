/* A Windows host as its C runtime sees errno: this one program is built once
 * against each C runtime the toolchain can target (the Universal CRT,
 * msvcrt.dll, msvcr80-120.dll) and reads errno the way any program built
 * with that runtime does. It loads plovrin.dll from its own folder, as a
 * host shipping the DLL beside itself does.
 *
 * Checked, for a table of calls: a NaN Euclidean result leaves EDOM in this
 * thread's errno, and every other call leaves the earlier value; a call on
 * another thread changes that thread's errno only; and no C runtime that was
 * not loaded before the calls is loaded after them.
 *
 * HOST_RUNTIME names the runtime the program is built with.
 * Prints one line per failure and exits with 1 if there was any. */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include "plovrin.h"

typedef void (*cldaisy_fn)(const int32_t*, const int32_t*, const double*, const void*,
                           const double*, const void*, const int32_t*, const int32_t*,
                           const int32_t*, const void*, double*);

static cldaisy_fn cldaisy;
static int failures;

enum { max_obs = 40, max_var = 5 };

struct call {
    const char* name;
    int32_t nobs, nvar, mode, metric;
    /* A cell of observation `bad_obs` (from 1) in variable `bad_var` set to
       `bad_value`, with `bad_value2` in the reference's same variable. */
    int32_t bad_obs, bad_var;
    double bad_value, bad_value2;
    int expect_edom;
};

static void run_call(const struct call* c, double* dissim) {
    double data[max_obs * max_var];
    double weights[max_var];
    int32_t types[max_var];
    int32_t i, j;
    for (j = 0; j < max_var; ++j) {
        weights[j] = 1.0 + j;
        types[j] = j == 0 ? 3 : 4;
        for (i = 0; i < c->nobs; ++i) data[i + j * c->nobs] = (double)((i * 7 + j * 3) % 11);
    }
    if (c->bad_obs > 0) {
        data[(c->bad_obs - 1) + (c->bad_var - 1) * c->nobs] = c->bad_value;
        data[(c->bad_var - 1) * c->nobs] = c->bad_value2;
    }
    cldaisy(&c->nobs, &c->nvar, data, NULL, weights, NULL, &c->mode, types, &c->metric, NULL,
            dissim);
}

static const struct call calls[] = {
    /* name                          nobs nvar mode metric obs var  value     ref  EDOM */
    {"Euclidean, NaN cell",             3,  2,  0,  1,     2,  2,  NAN,      0.0,  1},
    {"Euclidean, many rows, NaN cell", 40,  5,  0,  1,    33,  4,  NAN,      1.0,  1},
    {"Euclidean, infinities meet",      9,  3,  0,  1,     5,  1,  INFINITY, INFINITY, 1},
    {"Euclidean, no NaN",              40,  5,  0,  1,     0,  0,  0.0,      0.0,  0},
    {"Euclidean, infinite result",      9,  3,  0,  1,     4,  2,  INFINITY, 0.0,  0},
    {"Manhattan, NaN cell",            40,  5,  0,  2,    17,  3,  NAN,      1.0,  0},
    {"Manhattan, infinities meet",      9,  3,  0,  2,     5,  1,  INFINITY, INFINITY, 0},
    {"mixed, NaN quantitative cell",   40,  5,  1,  1,    12,  2,  NAN,      1.0,  0},
    {"mixed, NaN nominal cell",        40,  5,  1,  1,    12,  1,  NAN,      1.0,  0},
    {"one observation",                 1,  5,  0,  1,     1,  2,  NAN,      NAN,  0},
    {"no variables",                   40,  0,  0,  1,     0,  0,  0.0,      0.0,  0},
};

static const int earlier = 1234;

static void check_calls(void) {
    size_t k;
    for (k = 0; k < sizeof calls / sizeof calls[0]; ++k) {
        double dissim[max_obs];
        int seen;
        errno = earlier;
        run_call(&calls[k], dissim);
        seen = errno;
        if (seen != (calls[k].expect_edom ? EDOM : earlier)) {
            printf("FAIL %s: errno %d, expected %d\n", calls[k].name, seen,
                   calls[k].expect_edom ? EDOM : earlier);
            ++failures;
        }
    }
}

static int thread_errno;

static DWORD WINAPI nan_call_on_thread(LPVOID unused) {
    double dissim[max_obs];
    (void)unused;
    errno = 0;
    run_call(&calls[0], dissim);
    thread_errno = errno;
    return 0;
}

static void check_other_thread(void) {
    HANDLE thread;
    errno = earlier;
    thread = CreateThread(NULL, 0, nan_call_on_thread, NULL, 0, NULL);
    if (thread == NULL || WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) {
        printf("FAIL cannot run a second thread\n");
        ++failures;
        return;
    }
    CloseHandle(thread);
    if (thread_errno != EDOM) {
        printf("FAIL NaN Euclidean call on a second thread: its errno %d\n", thread_errno);
        ++failures;
    }
    if (errno != earlier) {
        printf("FAIL NaN Euclidean call on a second thread: this thread's errno %d\n", errno);
        ++failures;
    }
}

static const char* const runtimes[] = {
    "ucrtbase.dll", "ucrtbased.dll", "msvcrt.dll",   "msvcr120.dll", "msvcr120d.dll",
    "msvcr110.dll", "msvcr110d.dll", "msvcr100.dll", "msvcr100d.dll", "msvcr90.dll",
    "msvcr90d.dll", "msvcr80.dll",   "msvcr80d.dll",
};
enum { runtime_count = sizeof runtimes / sizeof runtimes[0] };

static void loaded_runtimes(int* loaded) {
    int i;
    for (i = 0; i < runtime_count; ++i) loaded[i] = GetModuleHandleA(runtimes[i]) != NULL;
}

int main(void) {
    int before[runtime_count], after[runtime_count];
    int i;
    HMODULE library;
    loaded_runtimes(before);
    if (GetModuleHandleA(HOST_RUNTIME) == NULL) {
        printf("FAIL this host's runtime %s is not loaded\n", HOST_RUNTIME);
        return 1;
    }
    {
        typedef int* (*errno_location_fn)(void);
        const errno_location_fn own = (errno_location_fn)(void*)GetProcAddress(
            GetModuleHandleA(HOST_RUNTIME), "_errno");
        if (own == NULL || own() != &errno) {
            printf("FAIL errno here is not %s's\n", HOST_RUNTIME);
            return 1;
        }
    }
    library = LoadLibraryA("plovrin.dll");
    if (library == NULL) {
        printf("FAIL cannot load plovrin.dll (error %lu)\n", GetLastError());
        return 1;
    }
    cldaisy = (cldaisy_fn)(void*)GetProcAddress(library, "cldaisy_");
    if (cldaisy == NULL) {
        printf("FAIL plovrin.dll has no cldaisy_\n");
        return 1;
    }
    check_calls();
    check_other_thread();
    loaded_runtimes(after);
    for (i = 0; i < runtime_count; ++i) {
        if (after[i] && !before[i]) {
            printf("FAIL the calls loaded %s\n", runtimes[i]);
            ++failures;
        }
    }
    for (i = 0; i < runtime_count; ++i) {
        if (before[i]) printf("runtime loaded: %s\n", runtimes[i]);
    }
    printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
