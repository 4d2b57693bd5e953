#pragma once
// Runs the dialog's logic for one command line over the headless back end.

#include "cli/Options.h"

namespace cli {

// Returns the exit status: 0 done, 2 a rejected box or source, 1 any other failure.
int Run(const Options& options);

} // namespace cli
