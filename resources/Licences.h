#pragma once
// The licence of Kestrune's own code and the notice of the libraries and data it uses, as the
// files LICENSE and THIRD-PARTY of the source tree say them (compiled in at build time).

namespace resources {

const char* LicenceText();
const char* ThirdPartyText();

} // namespace resources
