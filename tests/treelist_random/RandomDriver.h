// A seeded random driver for one tree-list window: thousands of random
// messages with random handles (live, deleted, out of range, special
// codes), the invariant checker after every one, and a small reference
// model of the tree compared wherever it can predict the outcome. With a
// hostile parent, notifications and sort comparisons answer at random and
// call back into the control. Shared by the test and the soak program, so
// it reports failures as text instead of through a test framework.
#pragma once

#include <cstdint>
#include <string>

namespace tlrandom {

struct RunOptions {
    uint32_t seed = 1;
    uint32_t operations = 1000;
    bool hostile = false;        // the parent answers at random and calls back
    bool shown = false;          // the parent window is shown (focus moves for real; slower)
};

struct RunResult {
    std::string failure;         // empty when every check held; else names seed and operation
    uint32_t operations = 0;     // operations driven
    uint32_t callbacks = 0;      // calls the hostile parent made back into the control
};

// Creates a parent window and a TreeList in it, drives them and destroys
// both. The class "TreeList" must be registered.
RunResult RunRandomOperations(const RunOptions& options);

// "seed S, operation N (name)" of the operation running now, for a crash
// report that has nothing else to go by.
const char* CurrentPosition();

}  // namespace tlrandom
