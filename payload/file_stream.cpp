/*
 * Reads and writes files through a raw OS handle, either a Win32 handle or a POSIX descriptor, and
 * keeps a per-thread record of the last OS error. open, close, write_all and read_block are the
 * platform primitives. underflow, seekoff, overflow and xsputn build buffered reading and
 * unbuffered writing on top of them. Each primitive that fails stores its error through
 * record_last_error, so a caller can read it with recorded_file_error after the stream only
 * reports failure.
 */
#include "payload/file_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <type_traits>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ov {

namespace {

// Nothing to destroy when a thread ends: MinGW frees a thread_local object's storage before it
// runs the object's destructor.
static_assert(std::is_trivially_destructible_v<std::error_code>);
// Kept per thread, so file operations on two threads do not overwrite each other's recorded error.
thread_local std::error_code last_file_error;

// Must run right after the failing call, before anything else can change GetLastError or errno.
void record_last_error() {
#ifdef _WIN32
    last_file_error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    last_file_error = std::error_code(errno, std::generic_category());
#endif
}

} // namespace

std::error_code recorded_file_error() noexcept { return last_file_error; }
void reset_recorded_file_error() noexcept { last_file_error.clear(); }

file_streambuf::~file_streambuf() { close(); }

#ifdef _WIN32

bool file_streambuf::open(const boost::filesystem::path& path, access how) {
    close();
    // Cleared first, so after a successful open no error from an earlier operation remains
    // recorded.
    reset_recorded_file_error();
    const bool reading = how == access::read;
    // Reading: others may read but not write. Writing: no sharing at all.
    HANDLE h = CreateFileW(path.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, reading ? FILE_SHARE_READ : 0, nullptr,
                           reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        record_last_error();
        return false;
    }
    handle_ = h;
    // Only reading needs a buffer, because writes go straight to the handle. The get area starts
    // empty, so the first read reaches underflow.
    if (reading)
        in_buffer_.resize(file_read_block_size);
    setg(in_buffer_.data(), in_buffer_.data(), in_buffer_.data());
    return true;
}

bool file_streambuf::is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

bool file_streambuf::close() {
    if (!is_open())
        return true;
    const bool closed = CloseHandle(handle_) != 0;
    if (!closed)
        record_last_error();
    handle_ = INVALID_HANDLE_VALUE;
    setg(nullptr, nullptr, nullptr);
    return closed;
}

bool file_streambuf::write_all(const char* s, std::size_t n) {
    while (n > 0) {
        // WriteFile takes a 32-bit count, so each call writes at most 1 GiB; a 3 GiB buffer takes
        // three calls or more.
        const DWORD step = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD written = 0;
        // A call that succeeds but writes zero bytes counts as a failure, so the loop cannot spin
        // forever.
        if (!WriteFile(handle_, s, step, &written, nullptr) || written == 0) {
            record_last_error();
            return false;
        }
        s += written;
        n -= written;
    }
    return true;
}

std::ptrdiff_t file_streambuf::read_block() {
    DWORD got = 0;
    // End of file is a successful read of zero bytes and returns 0, not -1.
    if (!ReadFile(handle_, in_buffer_.data(), static_cast<DWORD>(in_buffer_.size()), &got, nullptr)) {
        record_last_error();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

#else

bool file_streambuf::open(const boost::filesystem::path& path, access how) {
    close();
    reset_recorded_file_error();
    const int flags = how == access::read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        record_last_error();
        return false;
    }
    // A folder opens for reading here but reads fail; refuse it at once, as Windows does.
    struct stat info;
    if (how == access::read && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        // Set so that record_last_error reports EISDIR rather than whatever close left in errno.
        errno = EISDIR;
        record_last_error();
        return false;
    }
    fd_ = fd;
    if (how == access::read)
        in_buffer_.resize(file_read_block_size);
    setg(in_buffer_.data(), in_buffer_.data(), in_buffer_.data());
    return true;
}

bool file_streambuf::is_open() const { return fd_ >= 0; }

bool file_streambuf::close() {
    if (!is_open())
        return true;
    const bool closed = ::close(fd_) == 0;
    if (!closed)
        record_last_error();
    fd_ = -1;
    setg(nullptr, nullptr, nullptr);
    return closed;
}

bool file_streambuf::write_all(const char* s, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd_, s, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so EIO is recorded instead; without this check
            // the loop would never advance.
            if (written == 0)
                errno = EIO;
            record_last_error();
            return false;
        }
        s += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

std::ptrdiff_t file_streambuf::read_block() {
    ssize_t got;
    do
        got = ::read(fd_, in_buffer_.data(), in_buffer_.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        record_last_error();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

#endif

file_streambuf::int_type file_streambuf::underflow() {
    if (!is_open())
        return traits_type::eof();
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // Reached only when the buffer is exhausted. A read error and end of file both yield eof, and
    // recorded_file_error tells them apart.
    const std::ptrdiff_t got = read_block();
    if (got < 0)
        return traits_type::eof();
    setg(in_buffer_.data(), in_buffer_.data(), in_buffer_.data() + got);
    return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

file_streambuf::pos_type file_streambuf::seekoff(off_type off, std::ios_base::seekdir way,
                                                 std::ios_base::openmode which) {
    const pos_type failed(off_type(-1));
    // Only input positioning is supported. For example, a query of offset 0 from cur, with 4096
    // bytes buffered and 1000 consumed, asks the OS to move by -3096, which gives the reader's
    // true position.
    if (!is_open() || !(which & std::ios_base::in) || (which & std::ios_base::out))
        return failed;
    // The file is ahead of the reader by what is still buffered.
    if (way == std::ios_base::cur)
        off -= egptr() - gptr();
#ifdef _WIN32
    LARGE_INTEGER distance;
    distance.QuadPart = off;
    LARGE_INTEGER now;
    const DWORD method = way == std::ios_base::beg ? FILE_BEGIN : way == std::ios_base::cur ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(handle_, distance, &now, method))
        return failed;
    const std::int64_t position = now.QuadPart;
#else
    const off_t now = lseek(fd_, static_cast<off_t>(off),
                            way == std::ios_base::beg ? SEEK_SET
                            : way == std::ios_base::cur ? SEEK_CUR
                                                        : SEEK_END);
    if (now < 0)
        return failed;
    const std::int64_t position = now;
#endif
    // The buffer is emptied after every successful seek, so the next read starts at the new
    // position.
    setg(in_buffer_.data(), in_buffer_.data(), in_buffer_.data());
    return pos_type(off_type(position));
}

file_streambuf::pos_type file_streambuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

file_streambuf::int_type file_streambuf::overflow(int_type c) {
    if (!is_open())
        return traits_type::eof();
    // Writing is unbuffered, so an eof argument, which only asks for a flush, needs no work.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    // A failed write returns eof, which the output stream turns into badbit.
    return write_all(&byte, 1) ? c : traits_type::eof();
}

std::streamsize file_streambuf::xsputn(const char* s, std::streamsize n) {
    if (!is_open() || n <= 0)
        return 0;
    // If the write fails partway, 0 is reported even when some bytes already reached the file.
    return write_all(s, static_cast<std::size_t>(n)) ? n : 0;
}

} // namespace ov
