// Reader of the uninstall log: line splitting and the parsing of header and entry lines.
#include "engine/log_parser.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace ov {

// Copies what is left, up to size bytes, from the current position and moves past it; once
// everything has been handed out the count is 0, which the reader takes as the end of the file. It
// never answers -1.
std::ptrdiff_t LogMemorySource::Read(unsigned char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, bytes_.size() - position_);
    if (count != 0) {
        std::memcpy(buffer, bytes_.data() + position_, count);
    }
    position_ += count;
    return static_cast<std::ptrdiff_t>(count);
}

// Each byte becomes one UTF-16 unit: bytes below 0x80 and from 0xA0 up keep their value, and 0x80
// to 0x9F go through the table, so byte 0x85 takes high[5].
std::u16string DecodeWindows1252(std::string_view bytes) {
    // 0x80..0x9F; the five undefined bytes map to themselves.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::u16string text;
    // One unit per byte, so the reservation is exact.
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.push_back(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : static_cast<char16_t>(b));
    }
    return text;
}

// Only these six ASCII characters count; other Unicode white space stays in trimmed text.
bool IsLogSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

// --- Line splitting -------------------------------------------------------------------

LogLineReader::LogLineReader(LogByteSource& source, AnsiDecoder decode) : source_(source), decode_(std::move(decode)) {}

// Hands out chunk_ one byte at a time and refills it from the source when it is used up. Both
// flags stick, so after the first end or failure the source is not read again and every later call
// answers the same.
int LogLineReader::NextByte() {
    if (chunk_position_ == chunk_size_) {
        if (source_failed_) {
            return kError;
        }
        if (source_done_) {
            return kEnd;
        }
        const std::ptrdiff_t got = source_.Read(chunk_, sizeof chunk_);
        // A count larger than the chunk could not have fit, so it is taken as a failure just like
        // a negative one.
        if (got < 0 || static_cast<std::size_t>(got) > sizeof chunk_) {
            source_failed_ = true;
            return kError;
        }
        if (got == 0) {
            source_done_ = true;
            return kEnd;
        }
        chunk_position_ = 0;
        chunk_size_ = static_cast<std::size_t>(got);
    }
    // The byte is unsigned, so 0xFF comes back as 255 and can never be mistaken for kEnd or
    // kError.
    return chunk_[chunk_position_++];
}

// Only the first call decides the encoding; the bytes it reads while deciding are stored in line_
// and passed to NextAnsiFrom as already filled, so they open the first line instead of being lost.
LogLineStatus LogLineReader::Next(std::u16string& line) {
    line.clear();
    if (encoding_ == Encoding::Undecided) {
        const int first = NextByte();
        // An empty file gives End while the encoding stays undecided; a later call gets End again
        // from the sticky flag.
        if (first == kEnd) {
            return LogLineStatus::End;
        }
        if (first == kError) {
            return LogLineStatus::ReadError;
        }
        // Only FF followed by FE counts as the mark: FF 41 starts an ANSI first line holding both
        // bytes.
        if (first == 0xFF) {
            const int second = NextByte();
            if (second == 0xFE) {
                encoding_ = Encoding::Utf16;
                return NextUtf16(line);
            }
            // Not a mark: the file is ANSI and both bytes belong to the first line.
            encoding_ = Encoding::Ansi;
            line_[0] = 0xFF;
            if (second == kError) {
                return LogLineStatus::ReadError;
            }
            if (second == kEnd) {
                line = decode_(std::string_view(reinterpret_cast<const char*>(line_), 1));
                return LogLineStatus::Line; // a one-byte file: its only line, without line end
            }
            line_[1] = static_cast<unsigned char>(second);
            // FF then a line feed makes a first line of the single byte FF; the line feed is not
            // part of the text.
            if (second == '\n') {
                line = decode_(std::string_view(reinterpret_cast<const char*>(line_), 1));
                return LogLineStatus::Line;
            }
            return NextAnsiFrom(line, 2);
        }
        encoding_ = Encoding::Ansi;
        line_[0] = static_cast<unsigned char>(first);
        // A file that starts with a line feed has an empty first line, which ParseUninstallLog
        // skips.
        if (first == '\n') {
            line = decode_(std::string_view());
            return LogLineStatus::Line;
        }
        return NextAnsiFrom(line, 1);
    }
    // After the first line, ANSI lines start with nothing in the buffer.
    return encoding_ == Encoding::Utf16 ? NextUtf16(line) : NextAnsiFrom(line, 0);
}

// Stores little-endian byte pairs in line_ until the code unit 000A, the end of the file or a full
// buffer, then builds the text from the stored units without the line feed.
LogLineStatus LogLineReader::NextUtf16(std::u16string& line) {
    // Code units of the line, the line feed included, fill at most the whole buffer.
    const std::size_t capacity = kLineBufferBytes / 2;
    std::size_t units = 0;
    bool line_feed = false;
    for (;;) {
        const int low = NextByte();
        if (low == kError) {
            return LogLineStatus::ReadError;
        }
        if (low == kEnd) {
            if (units == 0) {
                return LogLineStatus::End;
            }
            // 512 units of text with no line feed would fit only because the line feed is missing;
            // refusing them keeps the limit at 511, as for every other line.
            if (units == capacity) {
                return LogLineStatus::TooLong; // the same limit as a line with its line feed
            }
            break; // the last line, ended by the end of the file
        }
        const int high = NextByte();
        if (high == kError) {
            return LogLineStatus::ReadError;
        }
        if (high == kEnd) {
            // The odd last byte ends the reading as Cut even when the units before it would have
            // made a line.
            return LogLineStatus::Cut; // half a code unit: no line can end there
        }
        // Checked before the unit is stored, so a line feed arriving as the 513th unit also makes
        // the line too long.
        if (units == capacity) {
            return LogLineStatus::TooLong;
        }
        line_[2 * units] = static_cast<unsigned char>(low);
        line_[2 * units + 1] = static_cast<unsigned char>(high);
        ++units;
        // The whole unit is compared, so bytes 0A 4E, the character U+4E0A, do not end a line.
        if (low == 0x0A && high == 0x00) {
            line_feed = true;
            break;
        }
    }
    // Only the line feed is dropped; a CR unit before it stays in the text.
    const std::size_t text_units = line_feed ? units - 1 : units;
    line.resize(text_units);
    for (std::size_t i = 0; i < text_units; ++i) {
        line[i] = static_cast<char16_t>(line_[2 * i] | (line_[2 * i + 1] << 8));
    }
    return LogLineStatus::Line;
}

// Same scheme for single bytes: at most 1024 bytes with the line feed, so at most 1023 bytes of
// text, also for a last line without a line feed. The decoder gets the bytes without the line
// feed.
LogLineStatus LogLineReader::NextAnsiFrom(std::u16string& line, std::size_t filled) {
    // `filled` bytes of this line are in the buffer already, none of them a line feed.
    std::size_t size = filled;
    for (;;) {
        const int byte = NextByte();
        if (byte == kError) {
            return LogLineStatus::ReadError;
        }
        if (byte == kEnd) {
            // size includes the bytes Next already stored, so for a file holding only "A" the end
            // of the file still yields the line "A".
            if (size == 0) {
                return LogLineStatus::End;
            }
            if (size == kLineBufferBytes) {
                return LogLineStatus::TooLong; // the same limit as a line with its line feed
            }
            // The last line, ended by the end of the file: logs saved by other editors
            // often lack the final line end.
            line = decode_(std::string_view(reinterpret_cast<const char*>(line_), size));
            return LogLineStatus::Line;
        }
        // Checked before the byte is stored, so a line feed as the 1025th byte also makes the line
        // too long.
        if (size == kLineBufferBytes) {
            return LogLineStatus::TooLong;
        }
        line_[size++] = static_cast<unsigned char>(byte);
        if (byte == '\n') {
            break;
        }
    }
    line = decode_(std::string_view(reinterpret_cast<const char*>(line_), size - 1));
    return LogLineStatus::Line;
}

// --- Parsing ----------------------------------------------------------------------------

namespace {

void TrimEnd(std::u16string& text) {
    std::size_t end = text.size();
    while (end != 0 && IsLogSpace(text[end - 1])) {
        --end;
    }
    text.resize(end);
}

void TrimStart(std::u16string& text) {
    std::size_t start = 0;
    while (start != text.size() && IsLogSpace(text[start])) {
        ++start;
    }
    text.erase(0, start);
}

void Trim(std::u16string& text) {
    TrimEnd(text);
    TrimStart(text);
}

// The text after the first occurrence of `label`, or nothing when the label is missing.
std::optional<std::u16string> After(const std::u16string& text, std::u16string_view label) {
    const std::size_t at = text.find(label);
    if (at == std::u16string::npos) {
        return std::nullopt;
    }
    return text.substr(at + label.size());
}

void SkipSpace(std::u16string_view text, std::size_t& at) {
    while (at < text.size() && IsLogSpace(text[at])) {
        ++at;
    }
}

// A character that is no digit keeps 99, which fails every base up to 16; a digit at or above the
// base fails too, so 'a' in base 10 gives -1.
int DigitValue(char16_t c, int base) {
    int digit = 99;
    if (c >= u'0' && c <= u'9') {
        digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
        digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
        digit = c - u'A' + 10;
    }
    return digit < base ? digit : -1;
}

// A 32-bit signed number in `base` after optional white space and sign, as a C++ stream
// reads it; nothing on no digits or overflow.
std::optional<std::int32_t> ReadNumber(std::u16string_view text, std::size_t& at, int base) {
    SkipSpace(text, at);
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    // A negative number may reach 2147483648, so INT32_MIN itself can be read; a positive one
    // stops at 2147483647. Checking after each digit keeps the 64-bit number far from overflow.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    std::int64_t number = 0;
    std::size_t digits = 0;
    while (at < text.size()) {
        const int digit = DigitValue(text[at], base);
        if (digit < 0) {
            break;
        }
        // In base 16, "-80000000" reaches the limit exactly and reads as INT32_MIN, while
        // "80000000" goes past INT32_MAX and gives nothing; a "0x" prefix stops the number after
        // its 0.
        number = number * base + digit;
        if (number > limit) {
            return std::nullopt;
        }
        ++at;
        ++digits;
    }
    // A sign without digits fails, although at has already moved past the spaces and the sign.
    if (digits == 0) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -number : number);
}

bool Expect(std::u16string_view text, std::size_t& at, char16_t c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

} // namespace

// Walking "12:1ff:1 -- C:\a": index 12, field 0x1FF, ok true, word "--", path "C:\a".
std::optional<LogEntryLine> ParseLogEntryLine(std::u16string_view line) {
    std::size_t at = 0;
    const auto index = ReadNumber(line, at, 10);
    // The index is only checked, never kept.
    if (!index || *index < 0 || !Expect(line, at, u':')) {
        return std::nullopt;
    }
    const auto field = ReadNumber(line, at, 16);
    // The field must not be negative before it is shifted; 0x1FF gives kind 1 with the low byte ff
    // read as -1, 0x203 gives kind 2 with value 3, and 0x700 is refused because its kind is 7.
    if (!field || *field < 0 || (*field >> 8) > 6 || !Expect(line, at, u':')) {
        return std::nullopt;
    }
    LogEntryLine entry;
    entry.kind = *field >> 8;
    entry.value = (*field & 0xFF) == 0xFF ? -1 : (*field & 0xFF);
    // The flag must follow the second colon directly, with no white space between them; white
    // space between the flag and "--" is optional.
    if (at >= line.size() || (line[at] != u'0' && line[at] != u'1')) {
        return std::nullopt;
    }
    entry.ok = line[at++] == u'1';
    SkipSpace(line, at);
    const std::size_t word = at;
    while (at < line.size() && !IsLogSpace(line[at])) {
        ++at;
    }
    // The word runs to the next white space, so "1 --C:\a" reads the word "--C:\a" and fails:
    // white space or the end of the line must follow "--".
    if (line.substr(word, at - word) != u"--") {
        return std::nullopt;
    }
    SkipSpace(line, at);
    // A shortcut whose making failed is written without a path (it only gets one once made),
    // and the registry entries' paths are not read; a folder or file entry always has one.
    if (at == line.size() && entry.kind <= 1) {
        return std::nullopt;
    }
    entry.path.assign(line.substr(at));
    return entry;
}

const char* DescribeLogStop(LogStop stop) {
    switch (stop) {
    case LogStop::EndOfFile:
        return "end of file";
    case LogStop::ReadError:
        return "read error";
    case LogStop::LineTooLong:
        return "line longer than the reader's buffer";
    case LogStop::CutLine:
        return "file ends inside a UTF-16 code unit";
    case LogStop::NoVersionLine:
        return "no version line";
    case LogStop::UnsupportedVersion:
        return "unsupported format version";
    case LogStop::NoTitleLine:
        return "no \"Install\" line";
    case LogStop::NoInstallPathLine:
        return "no \"Install Path : \" line";
    case LogStop::NoShortcutPathLine:
        return "no \"Shortcut Path : \" line";
    case LogStop::BadEntryLine:
        return "malformed entry line";
    }
    // Reached only for a value that is none of the listed enumerators.
    return "?";
}

// Reads line after line until the end or the first wrong line. counter counts non-empty lines: 0
// must be the version line, 2, 3 and 4 give the title and the two folders, and other comment lines
// are passed over. Entry lines are lines without leading slashes.
LogContents ParseUninstallLog(LogByteSource& source, const AnsiDecoder& decode) {
    LogContents log;
    LogLineReader reader(source, decode);
    std::u16string line;
    std::size_t counter = 0;  // lines processed (the header's line numbers)
    std::size_t physical = 0; // lines read, for the stop position
    // Records why and where reading stopped and hands back the result, so that every failure ends
    // in a single return.
    auto stop = [&](LogStop why) {
        log.stop = why;
        log.stop_line = physical;
        return log;
    };
    for (;;) {
        const LogLineStatus status = reader.Next(line);
        // Counted for every read, empty lines included; when the third read fails, stop_line is 3.
        // End leaves stop_line at 0.
        ++physical;
        switch (status) {
        case LogLineStatus::Line:
            break;
        case LogLineStatus::End:
            return log;
        case LogLineStatus::ReadError:
            return stop(LogStop::ReadError);
        case LogLineStatus::TooLong:
            return stop(LogStop::LineTooLong);
        case LogLineStatus::Cut:
            return stop(LogStop::CutLine);
        }
        // Only a line with nothing before its line feed is skipped; a line of blanks or a lone CR
        // is emptied by TrimEnd below and goes on to the entry branch.
        if (line.empty()) {
            continue; // a line of no characters (a line feed alone) is skipped without counting
        }
        TrimEnd(line);
        // All leading slashes are removed and then the white space, so "/// Install Path : C:\a"
        // reads like "// Install Path : C:\a".
        if (line.size() >= 2 && line[0] == u'/' && line[1] == u'/') {
            std::size_t slashes = 0;
            while (slashes < line.size() && line[slashes] == u'/') {
                ++slashes;
            }
            line.erase(0, slashes);
            TrimStart(line);
            if (counter == 0) {
                // After finds the label anywhere in the line, so text before it is allowed.
                const auto rest = After(line, u"Uninstall Log File v");
                if (!rest) {
                    return stop(LogStop::NoVersionLine);
                }
                std::size_t at = 0;
                // "v1" and "v01" both read 1; with "v1.2" the number stops at 1 and the rest is
                // not looked at.
                const auto version = ReadNumber(*rest, at, 10);
                if (!version) {
                    return stop(LogStop::NoVersionLine);
                }
                // Stored before the check, so with UnsupportedVersion the caller still sees the
                // version, for example 2.
                log.version = *version;
                if (*version != 1) {
                    return stop(LogStop::UnsupportedVersion);
                }
            } else if (counter == 2) {
                auto rest = After(line, u"Install");
                if (!rest) {
                    return stop(LogStop::NoTitleLine);
                }
                // The title is the text after the first "Install" up to the first "--", trimmed:
                // "Install Demo -- x" gives "Demo".
                const std::size_t update = rest->find(u"--");
                if (update != std::u16string::npos) {
                    rest->resize(update);
                }
                Trim(*rest);
                log.title = std::move(*rest);
            } else if (counter == 3 || counter == 4) {
                auto rest = After(line, counter == 3 ? u"Install Path : " : u"Shortcut Path : ");
                if (!rest) {
                    return stop(counter == 3 ? LogStop::NoInstallPathLine : LogStop::NoShortcutPathLine);
                }
                Trim(*rest);
                (counter == 3 ? log.install_folder : log.shortcut_folder) = std::move(*rest);
            }
        } else {
            // Any version other than 1 has already stopped the reading, so this refuses only an
            // entry line that comes before any version line.
            if (log.version != 1) {
                return stop(LogStop::NoVersionLine);
            }
            auto entry = ParseLogEntryLine(line);
            if (!entry) {
                return stop(LogStop::BadEntryLine);
            }
            log.entries.push_back(std::move(*entry));
        }
        // Comment and entry lines are counted alike: an entry line at count 2, 3 or 4 takes that
        // place, and the header item that belongs there stays absent.
        ++counter;
    }
}

} // namespace ov
