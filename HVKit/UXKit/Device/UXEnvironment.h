#pragma once

// Whether tests run in this process, asked once: the platform's tests flag (set by the test
// harness before any test runs), or else a value for "XCInjectBundle" in the environment.
bool isRunningTests();
