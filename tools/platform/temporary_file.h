// Anonymous temporary files, for data the tool must hold but should not keep
// in memory. The file is gone from the file system once created and
// disappears with the process.
#ifndef PLOVRIN_TOOLS_PLATFORM_TEMPORARY_FILE_H
#define PLOVRIN_TOOLS_PLATFORM_TEMPORARY_FILE_H

#include <cstdio>
#include <string>

namespace plovrin::platform {

// A new temporary file open for reading and writing, in $TMPDIR (else
// /tmp); null with `error` set when none can be made.
std::FILE* open_temporary_file(std::string& error);

}  // namespace plovrin::platform

#endif
