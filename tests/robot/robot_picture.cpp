// Pictures of windows (24-bit BMP files) and the measure of how quickly a window answers.
#include "tests/robot/robot.hpp"
#include "tests/robot/robot_capture.hpp"

#include <algorithm>
#include <fstream>

namespace ov::robot {

namespace detail {

namespace {

// A 24-bit top-down DIB section selected into a memory DC for the duration of one use.
class dib_canvas {
public:
    // A negative height makes the DIB top-down, so row 0 in bits_ is the top of the picture. At 24
    // bits each pixel takes three bytes, stored B, G, R. Both the memory DC and the section are
    // checked together before the section is selected in, so GDI drawing on dc() lands in bits_.
    dib_canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (!dc_ || !bitmap_)
            throw failure("cannot make a " + std::to_string(width) + " x " + std::to_string(height) + " bitmap");
        // The previous object is kept so the destructor can select it back before the bitmap is
        // deleted, since a bitmap still selected into a DC should not be deleted.
        old_ = SelectObject(dc_, bitmap_);
    }
    ~dib_canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    dib_canvas(const dib_canvas&) = delete;
    dib_canvas& operator=(const dib_canvas&) = delete;

    HDC dc() const { return dc_; }

    // GdiFlush makes sure queued GDI drawing has reached bits_ before it is read. DIB rows are
    // padded to a multiple of four bytes: width 5 gives 15 bytes and stride (15 + 3) & ~3 = 16.
    // Only the first 15 bytes of each row are copied, so bgr holds width * 3 * height bytes with
    // no padding.
    pixels take() const {
        GdiFlush();
        pixels result{width_, height_, {}};
        const int stride = (width_ * 3 + 3) & ~3;
        const auto* rows = static_cast<const std::uint8_t*>(bits_);
        for (int y = 0; y < height_; ++y)
            result.bgr.insert(result.bgr.end(), rows + y * stride, rows + y * stride + width_ * 3);
        return result;
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

} // namespace

// A rectangle with right <= left or bottom <= top is refused before any GDI object is made.
// CAPTUREBLT asks BitBlt to include layered windows. The screen DC is released before the result
// is checked, so it is released on failure too.
pixels capture_screen(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        throw failure("nothing to capture: an empty rectangle");
    dib_canvas canvas(width, height);
    HDC screen = GetDC(nullptr);
    const BOOL copied = BitBlt(canvas.dc(), 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
    ReleaseDC(nullptr, screen);
    if (!copied)
        throw failure("cannot copy the screen: error " + std::to_string(GetLastError()));
    return canvas.take();
}

// Fills the whole canvas with background first, then lets draw paint over it, passing data through
// untouched. The brush is deleted before draw runs because FillRect is done with it.
pixels render(int width, int height, COLORREF background, void (*draw)(HDC, const void*), const void* data) {
    dib_canvas canvas(width, height);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, width, height};
    FillRect(canvas.dc(), &all, brush);
    DeleteObject(brush);
    draw(canvas.dc(), data);
    return canvas.take();
}

} // namespace detail

namespace {

// GetUpdateRect with a null rectangle only reports whether the window has an invalid region.
// Visible children are checked recursively, depth first, so one control still waiting to paint
// keeps the whole window pending. Hidden children are skipped because they do not paint.
bool has_pending_paint(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE))
        return true;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && has_pending_paint(child))
            return true;
    return false;
}

// Compares every pixel's three bytes with the first pixel's. A picture of zero or one pixel counts
// as uniform.
bool uniform(const detail::pixels& picture) {
    for (std::size_t i = 3; i < picture.bgr.size(); i += 3)
        if (!std::equal(picture.bgr.begin() + i, picture.bgr.begin() + i + 3, picture.bgr.begin()))
            return false;
    return true;
}

// Writes the value's raw bytes in the machine's order, which on Windows is the little-endian order
// the BMP headers need.
template <typename T> void put(std::ofstream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

void save_picture(HWND window, const std::wstring& bmp_path) {
    RECT area{};
    if (!IsWindow(window) || !GetWindowRect(window, &area))
        throw failure("no window to take a picture of");
    // The picture is taken once the window and its controls have painted: nothing left to
    // paint, and the screen shows more than the background (a window of one colour is taken
    // as it is when the time is up).
    wait_until([&] { return !has_pending_paint(window); }, "the window to finish painting", default_timeout);
    // picture is reassigned inside the predicate, so each check takes a fresh capture and the
    // picture written afterwards is the latest one taken. A timeout only ends the waiting.
    detail::pixels picture;
    try {
        wait_until([&] { return !uniform(picture = detail::capture_screen(area)); },
                   "the window's picture to show more than one colour", milliseconds(1000));
    } catch (const timeout_failure&) {
    }
    // File rows are padded like DIB rows. A picture 5 pixels wide gives 15 bytes and stride 16;
    // with height 2, image_size is 32 and the file is 14 + 40 + 32 = 86 bytes.
    const std::uint32_t stride = (picture.width * 3 + 3) & ~3u;
    const std::uint32_t image_size = stride * picture.height;
    std::ofstream out(bmp_path.c_str(), std::ios::binary);
    if (!out)
        throw failure("cannot write " + utf8(bmp_path));
    // BITMAPFILEHEADER, then BITMAPINFOHEADER; rows bottom-up, each padded to 4 bytes.
    out.write("BM", 2);
    put<std::uint32_t>(out, 14 + 40 + image_size);
    put<std::uint32_t>(out, 0);
    // The pixel data starts right after the 14-byte file header and the 40-byte info header, since
    // there is no colour table.
    put<std::uint32_t>(out, 14 + 40);
    put<std::uint32_t>(out, 40);
    put<std::int32_t>(out, picture.width);
    // A positive height marks the rows as bottom-up, which is why the loop below writes the last
    // row of bgr first.
    put<std::int32_t>(out, picture.height);
    put<std::uint16_t>(out, 1);
    put<std::uint16_t>(out, 24);
    put<std::uint32_t>(out, BI_RGB);
    put<std::uint32_t>(out, image_size);
    put<std::int32_t>(out, 2835); // 72 dpi
    put<std::int32_t>(out, 2835);
    put<std::uint32_t>(out, 0);
    put<std::uint32_t>(out, 0);
    const char padding[3] = {};
    for (int y = picture.height - 1; y >= 0; --y) {
        out.write(reinterpret_cast<const char*>(picture.bgr.data()) + y * picture.width * 3, picture.width * 3);
        // Writes stride minus the row's bytes, that is 0 to 3 zero bytes taken from padding.
        out.write(padding, stride - picture.width * 3);
    }
    if (!out.flush())
        throw failure("cannot write " + utf8(bmp_path));
}

// WM_NULL does nothing, so the time to an answer is how long the window's thread takes to get back
// to its message pump. Every probe is counted, unanswered ones too. longest also covers an
// unanswered probe, whose time is about the limit it was given.
responsiveness measure_responsiveness(HWND window, milliseconds period) {
    using clock = std::chrono::steady_clock;
    responsiveness result;
    const auto end = clock::now() + period;
    while (clock::now() < end) {
        if (!IsWindow(window))
            throw failure("the window to measure is gone");
        // Near the end left can reach 0 or less, so the limit passed is raised to at least 1 ms.
        const auto left = std::chrono::duration_cast<milliseconds>(end - clock::now());
        const auto sent = clock::now();
        DWORD_PTR answer = 0;
        // The time limit is what is left of the period, so the loop never outlives it by much.
        const BOOL answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL,
                                                  static_cast<UINT>(std::max<long long>(left.count(), 1)), &answer);
        const auto took = std::chrono::duration_cast<milliseconds>(clock::now() - sent);
        ++result.probes;
        if (!answered)
            ++result.unanswered;
        result.longest = std::max(result.longest, took);
        Sleep(5); // gives the program's thread the processor between probes
    }
    return result;
}

} // namespace ov::robot
