// The product's running programs hold one unit each of the family's instance semaphore, the
// machine-wide counter the setup program reads to tell that the product is running (it asks
// the user to close it before installing).
#pragma once

#include <windows.h>

namespace demo {

// Adds one unit to the instance semaphore for as long as the object lives; nothing when the
// semaphore cannot be created or opened.
class instance_unit {
public:
    instance_unit();
    ~instance_unit();
    instance_unit(const instance_unit&) = delete;
    instance_unit& operator=(const instance_unit&) = delete;

    bool held() const { return held_; }

private:
    HANDLE semaphore_ = nullptr;
    bool held_ = false;
};

} // namespace demo
