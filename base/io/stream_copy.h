#pragma once

#include <string>

#include "base/io/posix_io.h"

namespace fasplice {

// The folder for temporary copies: $TMPDIR when it is set and not empty, else /tmp.
std::string temporary_folder();

// Reads `stream` (a pipe, a FIFO, a socket, a device: anything without a position to read at) to
// its end and copies it, in pieces of fixed size, into a new file in temporary_folder() that no
// folder lists (O_TMPFILE; elsewhere a file removed as soon as it is made), so that it vanishes
// when the returned descriptor closes. The descriptor reads and writes; its offset is at the end.
// Throws Error naming `path`, the stream's name as the caller gave it.
FileDescriptor copy_stream_to_unnamed_file(int stream, const std::string& path);

}  // namespace fasplice
