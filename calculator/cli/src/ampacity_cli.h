// The ampacity command: the calculator's numbers without the window, for people and for scripts.
// It runs the window's own behaviour over plain boxes, so its results are the window's.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ampelor::cli {

// Exit statuses.
enum : int { kOk = 0, kTooLarge = 1, kUsage = 2 };

// Runs the command with its arguments (without the program name). Returns the exit status.
int RunAmpacity(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err);

}  // namespace ampelor::cli
