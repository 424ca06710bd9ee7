// The extraction's decompression on a second thread. The calling thread reads the compressed
// stream and writes the decompressed bytes (placing files, reading them back), while a worker
// runs the same bzip2 pipeline as decompress_into over what it was given, a little ahead.
#pragma once

#include <functional>
#include <ios>
#include <streambuf>

namespace ov {

// Writes decompressed bytes on the calling thread; may throw.
using decoded_writer = std::function<void(const char*, std::streamsize)>;

// Decompresses everything `source` holds into `write`, in pieces of at most 4096 bytes, in the
// order and with the errors of decompress_into: what was decoded before the decompressor failed
// is written first, then its error is raised on the calling thread. What `write` throws stops
// the worker and is passed on. `while_waiting` (may be empty) is called every few milliseconds
// while the calling thread waits for the worker. Returns the compressed bytes read.
std::streamsize decompress_ahead_into(std::streambuf& source, const decoded_writer& write,
                                      const std::function<void()>& while_waiting);

} // namespace ov
