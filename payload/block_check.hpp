// The archive test on several cores: worker threads decode the stream's blocks (cut apart by
// block_splitter) while the calling thread finds the markers. The answer is only ever "intact"
// (every block decoded with its CRC, the CRCs combine to the stream's, and nothing follows the
// stream) or "undecided" (damage, a false marker, anything the splitter cannot take apart),
// after which the stream has to be tested in one piece.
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
