/*
 * A Google Test listener clears a per-test flag when each test starts and calls RecordSceneNow on
 * every failed assertion; the flag lets only the first call in a test write anything, whether it
 * comes from the listener or from test code. RecordSceneNow prints the list of visible windows,
 * then saves the screen picture and the same list as text under a name built from the suite and
 * test names. An error while saving is printed, not thrown.
 */
#include "tests/setup_e2e/failure_scene.hpp"

#include "tests/robot/png_file.hpp"
#include "tests/robot/robot.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace e2e {
namespace {

bool scene_recorded = false; // for the running test

class FailureSceneRecorder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { scene_recorded = false; }

    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed())
            RecordSceneNow();
    }
};

} // namespace

void RecordSceneNow() {
    if (scene_recorded)
        return;
    scene_recorded = true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    // Slashes in the names of parameterized tests would otherwise point into subfolders; for
    // example, 'Inst/Suite.Name/0' becomes 'Inst_Suite.Name_0'.
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    const std::wstring base = std::wstring(FAILURE_SCREENS_DIR) + L"/" + ov::robot::wide(name);
    const std::string windows = ov::robot::describe_windows();
    std::cout << "On screen at the failure of " << name << ":\n" << windows;
    try {
        ov::robot::save_screen(base + L".png");
        std::ofstream(std::wstring(base + L".txt").c_str()) << windows;
        std::cout << "Picture: " << ov::robot::utf8(base) << ".png\n";
    } catch (const std::exception& e) {
        std::cout << "No picture of the screen: " << e.what() << "\n";
    }
    std::cout.flush();
}

void RecordFailureScenes() {
    static bool added = false;
    if (added)
        return;
    added = true;
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureSceneRecorder);
}

} // namespace e2e
