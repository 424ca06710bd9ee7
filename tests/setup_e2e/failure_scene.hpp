// What was on screen when an end-to-end test failed: at its first failure, a picture of the
// whole screen (<name>.png) and the list of top-level windows (<name>.txt) are saved under the
// build's screens/failures folder, and the list is printed with the test's output.
#pragma once

namespace e2e {

// Adds the recorder to the test program's listeners; later calls do nothing.
void RecordFailureScenes();

// Records the scene of the running test now, unless it has one already: for a failure that is
// about to unwind the objects that own the programs on screen.
void RecordSceneNow();

} // namespace e2e
