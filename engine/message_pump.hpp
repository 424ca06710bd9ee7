// Handing the thread's window messages over while a step waits or works in pieces.
#pragma once

#include <functional>

namespace ov {

// Handles the thread's pending window messages; false once the message loop has been told to
// end (whoever calls it then goes on without it).
using MessagePump = std::function<bool()>;

} // namespace ov
