#pragma once
// A system error number as the short phrase a tile's outcome gives as its reason.

#include <string>

namespace platform {

// The system's own text for an errno value ("Permission denied").
std::string SystemErrorText(int error);

// "disk full" for ENOSPC, "disk quota exceeded" for EDQUOT, else the system's own text with a
// small first letter ("permission denied").
std::string ErrorReason(int error);

} // namespace platform
