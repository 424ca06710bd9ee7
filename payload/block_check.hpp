// The archive test on several cores. A bzip2 stream is a series of blocks, each starting with
// a 48-bit marker at any bit position and carrying the CRC of its own data; the stream ends with
// another marker and the combination of all block CRCs. Blocks decode independently, so worker
// threads can each test some of them while the calling thread finds the markers.
//
// A marker's bit pattern can also occur inside compressed data. Such a false marker cuts a
// block in two, and the pieces fail to decode; so can any damage. The answer is therefore only
// ever "intact" (every block decoded with its CRC, the CRCs combine to the stream's, and nothing
// follows the stream) or "undecided", after which the stream has to be tested in one piece.
#pragma once

#include <functional>
#include <streambuf>

namespace ov {

enum class block_check_result { intact, undecided };

// Reads `source` from its current position to its end and tests the bzip2 stream there with
// `workers` threads. `while_waiting` (may be empty) is called on the calling thread at least
// every few milliseconds while the workers are busy; what it throws is passed on once the
// workers have stopped.
block_check_result check_blocks_in_parallel(std::streambuf& source, unsigned workers,
                                            const std::function<void()>& while_waiting);

// How many workers are worth starting on this machine: none on a single core.
unsigned block_check_workers();

} // namespace ov
