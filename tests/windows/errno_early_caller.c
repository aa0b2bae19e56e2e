/* A DLL whose start-up and shut-down code make NaN Euclidean calls. Loaded
 * as the first import of errno_early_bundle.c, its start-up runs while the
 * bundle's other import, a plugin, and that plugin's C runtime are mapped but
 * not started yet; at the bundle's unload its shut-down runs after theirs.
 * A call that faulted would fail the load, or leave the shut-down call
 * unreported. */
#include <math.h>
#include <stdint.h>
#include <windows.h>

#include "plovrin.h"

__declspec(dllexport) int startup_call_returned;

static int* shutdown_call_returned;

/* Where the shut-down call reports that it returned. */
__declspec(dllexport) void report_shutdown_call_to(int* returned) {
    shutdown_call_returned = returned;
}

static void nan_call(void) {
    static const int32_t nobs = 2, nvar = 1, mode = PLOVRIN_METRIC_MODE, metric = PLOVRIN_EUCLIDEAN;
    const double data[2] = {0.0, NAN};
    double dissim;
    cldaisy_(&nobs, &nvar, data, NULL, NULL, NULL, &mode, NULL, &metric, NULL, &dissim);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        nan_call();
        startup_call_returned = 1;
    } else if (reason == DLL_PROCESS_DETACH && shutdown_call_returned != NULL) {
        nan_call();
        *shutdown_call_returned = 1;
    }
    return TRUE;
}
