/* A plugin as a host loads it: a DLL built with a C runtime of its own
 * (built once against each runtime the toolchain can target, like
 * errno_host.c), which hands out where its runtime keeps this thread's errno
 * and makes a NaN Euclidean call of its own through plovrin.dll's import
 * library. The lifetime tests load, call and free these plugins, and with
 * them their runtimes. */
#include <errno.h>
#include <math.h>
#include <stdint.h>

#include "plovrin.h"

__declspec(dllexport) int* plugin_errno_location(void) { return &errno; }

__declspec(dllexport) void plugin_nan_call(void) {
    static const int32_t nobs = 2, nvar = 1, mode = PLOVRIN_METRIC_MODE, metric = PLOVRIN_EUCLIDEAN;
    const double data[2] = {0.0, NAN};
    double dissim;
    cldaisy_(&nobs, &nvar, data, NULL, NULL, NULL, &mode, NULL, &metric, NULL, &dissim);
}
