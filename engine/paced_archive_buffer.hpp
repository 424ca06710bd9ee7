// A read-only stream buffer over the archive that calls a function each time it fetches the
// next piece of the archive. The bzip2 decoder reads a whole compressed block before it writes
// anything, so the notifications of the file placement (which come with what it writes) leave
// long gaps; reading is steady and marks moments between which the windows can be kept alive.
#pragma once

#include <array>
#include <functional>
#include <streambuf>

namespace ov {

class PacedArchiveBuffer : public std::streambuf {
public:
    // Reads from `source`, which must outlive this buffer; `after_read` (may be empty) is
    // called after each piece is fetched.
    PacedArchiveBuffer(std::streambuf& source, std::function<void()> after_read);

    void set_after_read(std::function<void()> after_read) { after_read_ = std::move(after_read); }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    std::streambuf* source_;
    std::function<void()> after_read_;
    std::array<char, 4096> buffer_{};
};

} // namespace ov
