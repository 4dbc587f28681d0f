#pragma once

#include <cstdint>
#include <string>

namespace fasplice {

// Appends `size` bytes that stand at `offset` of the open regular file `fd` to the same file, at
// its current position (which moves past them). The copy stays in the kernel where it can (no
// pass through user memory); elsewhere it goes through a buffer. The two ranges must not overlap.
// Throws Error naming `path`.
void append_copy_of_range(int fd, std::uint64_t offset, std::uint64_t size,
                          const std::string& path);

}  // namespace fasplice
