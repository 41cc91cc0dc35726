// Runs a suite's stores on Redis. In a run on that backend
// (ORVEX_TEST_PROPDIR=redis, which ctest sets for the suites it registers
// a second time), the directories of a test stay the source: after each
// change the fixture calls mirror_sync(), which empties a private server
// and loads into it every directory below the registered roots as the
// store of its path, and the directory of the global store as "global".
// On the files backend both calls do nothing.
#pragma once

#include <string>

namespace orvex_test {

bool redis_backend_run();
void mirror_root(const std::string &root);
void mirror_sync();
// Syncs when `name` is a variable that moves a store (the global store's
// directory, the sysroot, the chassis store).
void mirror_env_changed(const char *name);

}  // namespace orvex_test
