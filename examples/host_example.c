/* A host that loads plovrin by name at run time and prints the
 * dissimilarities of a small built-in data set to its first observation, in
 * metric mode (Euclidean and Manhattan) and in mixed mode. */
#include <stdint.h>
#include <stdio.h>

#include "plovrin.h"

#if defined(_WIN32)
#include <windows.h>
#define LIBRARY_NAME "plovrin.dll"
#define open_library(name) LoadLibraryA(name)
#define find_symbol(library, symbol) ((void*)GetProcAddress(library, symbol))
#define close_library(library) FreeLibrary(library)
#define load_error() "the Windows loader refused it"
typedef HMODULE library_handle;
#else
#include <dlfcn.h>
#define LIBRARY_NAME "libplovrin.so"
#define open_library(name) dlopen(name, RTLD_NOW | RTLD_LOCAL)
#define find_symbol(library, symbol) dlsym(library, symbol)
#define close_library(library) dlclose(library)
#define load_error() dlerror()
typedef void* library_handle;
#endif

/* The routine is looked up at run time: the header gives its named codes,
 * and its declaration is the shape of this pointer. */
typedef void (*cldaisy_fn)(const int32_t*, const int32_t*, const double*, const void*,
                           const double*, const void*, const int32_t*, const int32_t*,
                           const int32_t*, const void*, double*);

enum { NOBS = 5, NVAR = 4 };

/* Column-major: one column per variable. Variable 1 is asymmetric binary
 * (has a symptom), 2 symmetric binary (sex), 3 nominal (blood group code),
 * 4 quantitative (temperature). */
// clang-format off
static const double data[NOBS * NVAR] = {
    1, 1, 0, 0, 1,
    0, 1, 0, 1, 0,
    2, 2, 1, 3, 2,
    37.2, 38.9, 36.6, 37.0, 37.2,
};
// clang-format on
static const double weights[NVAR] = {1, 1, 1, 0.5};
static const int32_t types[NVAR] = {PLOVRIN_ASYMMETRIC_BINARY, PLOVRIN_SYMMETRIC_BINARY,
                                    PLOVRIN_NOMINAL, PLOVRIN_QUANTITATIVE};

static void print_slots(const char* title, const double* dissim) {
    printf("%s\n", title);
    for (int l = 2; l <= NOBS; ++l) printf("  observation %d: %.17g\n", l, dissim[l - 2]);
}

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : LIBRARY_NAME;
    library_handle library = open_library(name);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", name, load_error());
        return 1;
    }
    cldaisy_fn cldaisy;
    *(void**)&cldaisy = find_symbol(library, "cldaisy_");
    if (!cldaisy) {
        fprintf(stderr, "%s has no cldaisy_: %s\n", name, load_error());
        return 1;
    }

    const int32_t nobs = NOBS, nvar = NVAR;
    const int32_t metric_mode = PLOVRIN_METRIC_MODE, mixed_mode = PLOVRIN_MIXED_MODE;
    const int32_t euclidean = PLOVRIN_EUCLIDEAN, manhattan = PLOVRIN_MANHATTAN;
    double dissim[NOBS - 1];

    cldaisy(&nobs, &nvar, data, NULL, NULL, NULL, &metric_mode, NULL, &euclidean, NULL, dissim);
    print_slots("Euclidean distance to observation 1:", dissim);
    cldaisy(&nobs, &nvar, data, NULL, NULL, NULL, &metric_mode, NULL, &manhattan, NULL, dissim);
    print_slots("Manhattan distance to observation 1:", dissim);
    cldaisy(&nobs, &nvar, data, NULL, weights, NULL, &mixed_mode, types, NULL, NULL, dissim);
    print_slots("Mixed-type dissimilarity to observation 1:", dissim);

    close_library(library);
    return 0;
}
