/*
 * Serves reads of an archive through a 4096-byte buffer that it refills from another stream
 * buffer, calling after_read_ after every refill, even one that brings no bytes. Seeks empty the
 * buffer and go straight to the source, so the next read fetches from the new position.
 */
#include "engine/paced_archive_buffer.hpp"

#include <utility>

namespace ov {

PacedArchiveBuffer::PacedArchiveBuffer(std::streambuf& source, std::function<void()> after_read)
    : source_(&source), after_read_(std::move(after_read)) {
    // An empty get area makes the first read call underflow.
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

PacedArchiveBuffer::int_type PacedArchiveBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const std::streamsize got = source_->sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    setg(buffer_.data(), buffer_.data(), buffer_.data() + (got > 0 ? got : 0));
    if (after_read_)
        after_read_();
    // A fetch of no bytes, or a failed one, is reported as end of stream, but only after the
    // callback has run.
    return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

PacedArchiveBuffer::pos_type PacedArchiveBuffer::seekoff(off_type off, std::ios_base::seekdir way,
                                                         std::ios_base::openmode which) {
    // The source is ahead of the reader by what is still buffered here.
    if (way == std::ios_base::cur)
        off -= egptr() - gptr();
    // The buffered bytes belong to the old position, so they are dropped before the source moves.
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    return source_->pubseekoff(off, way, which);
}

PacedArchiveBuffer::pos_type PacedArchiveBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    return source_->pubseekpos(pos, which);
}

} // namespace ov
