#include "demo/common/instance_unit.hpp"

namespace demo {

namespace {

// The name the setup program and every program of the family share (product name, a dot and
// the family's GUID), machine-wide.
constexpr wchar_t kSemaphoreName[] = L"Global\\Vestrilo.{a3526b56-ca7c-4e16-8a26-da7758a378fd}";

} // namespace

instance_unit::instance_unit()
{
    // Same counting as the setup program: initial count 0, one unit per running process.
    semaphore_ = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, kSemaphoreName);
    held_ = semaphore_ && ReleaseSemaphore(semaphore_, 1, nullptr);
}

instance_unit::~instance_unit()
{
    if (held_)
        WaitForSingleObject(semaphore_, 0); // takes this process's unit back
    if (semaphore_)
        CloseHandle(semaphore_);
}

} // namespace demo
