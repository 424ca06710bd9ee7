// Text conversion and the one wait loop every wait of the robot goes through.
#include "tests/robot/robot.hpp"

#include <thread>

namespace ov::robot {

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    // The first call only measures: with no output buffer it returns the byte count, which sizes
    // the string before the second call fills it; the input length is passed explicitly, so no
    // terminator is counted or written.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring wide(const std::string& utf8_text) {
    if (utf8_text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), static_cast<int>(utf8_text.size()), nullptr, 0);
    std::wstring result(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), static_cast<int>(utf8_text.size()), result.data(), size);
    return result;
}

// The condition is tested before the deadline is checked, so a zero timeout still tests it once;
// the loop sleeps 25 ms between tests, so a 100 ms timeout gives about five tests.
void wait_until(const std::function<bool()>& condition, const std::string& what, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw timeout_failure("gave up after " + std::to_string(timeout.count()) + " ms waiting for " + what);
        std::this_thread::sleep_for(milliseconds(25));
    }
}

} // namespace ov::robot
