#pragma once
// Numbers as people type them into Kestrune's fields and options: with a point as the decimal
// separator, whatever the locale of the system or of the user says.

namespace platform {

// strtod in the "C" locale: the value of the number at the start of `text`, with `end` (when
// not null) set after it.
double StrtodClassic(const char* text, char** end);

} // namespace platform
