// The least a program decompressing with Boost.Iostreams' bzip2 filter carries: the filter over
// a few bytes into a discarding sink, built as Setup.exe is. Its size is the floor that library
// sets (see dependency_floor.sh).
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_streambuf.hpp>

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    static const char header[] = {'B', 'Z', 'h', '9'};
    boost::iostreams::filtering_streambuf<boost::iostreams::input> decompressed;
    decompressed.push(boost::iostreams::bzip2_decompressor());
    decompressed.push(boost::iostreams::array_source(header, sizeof header));
    boost::iostreams::basic_null_sink<char> discard;
    try {
        boost::iostreams::copy(decompressed, discard);
    } catch (...) {
        return 1; // the stream is cut short: only the code it takes matters here
    }
    return 0;
}
