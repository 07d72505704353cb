#pragma once

#include <filesystem>
#include <functional>

namespace zoq::test {

// Runs `work` in a forked child and returns what it returns, or -1 when the
// child did not exit normally. Permissions do not bind root, so when this
// process is root the child first becomes the unprivileged user and group 65534
// (nobody, nogroup) with no supplementary groups, and `folder` (with all it
// holds) is handed to that user so the child can work in it. Test assertions do
// not cross the fork: `work` reports through its result.
int runUnprivileged(const std::filesystem::path& folder, const std::function<int()>& work);

}  // namespace zoq::test
