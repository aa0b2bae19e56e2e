/* A DLL with no code of its own to run, whose imports come in this order:
 * errno_early_caller.dll, then a plugin built with another C runtime than
 * the caller's (the linker orders them by name, hence "early"). The loader
 * maps all three with the plugin's runtime before it starts any, starts them
 * in import order, dependencies first, and shuts them down in reverse. */
__declspec(dllimport) extern int startup_call_returned;
__declspec(dllimport) int* plugin_errno_location(void);

__declspec(dllexport) int bundle_is_linked(void) {
    return startup_call_returned + (plugin_errno_location() != 0);
}
