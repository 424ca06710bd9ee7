// The least a program built on Boost.Filesystem carries: one path and one query of the file
// system, built as Setup.exe is. Its size is the floor that library sets (see dependency_floor.sh).
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR command_line, int) {
    boost::system::error_code error;
    return boost::filesystem::exists(boost::filesystem::path(command_line), error) ? 1 : 0;
}
