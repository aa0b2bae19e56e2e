// How the one exported routine is marked: everything else is built hidden.
// On Windows the module-definition file (plovrin.def) names the export
// instead; on ELF targets the version script (plovrin.map) confirms it.
#ifndef PLOVRIN_PLATFORM_EXPORTED_H
#define PLOVRIN_PLATFORM_EXPORTED_H

#if defined(_WIN32)
#define PLOVRIN_EXPORTED
#else
#define PLOVRIN_EXPORTED [[gnu::visibility("default")]]
#endif

#endif  // PLOVRIN_PLATFORM_EXPORTED_H
