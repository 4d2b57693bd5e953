# Writes LicenceTexts.cpp: LICENSE and THIRD-PARTY as raw string literals, so the About box
# shows exactly the files that are shipped. Run at build time whenever either file changes.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P Licences.cmake
file(READ "${SOURCE_DIR}/LICENSE" licence)
file(READ "${SOURCE_DIR}/THIRD-PARTY" third_party)
foreach(text licence third_party)
    if(${text} MATCHES "\\)kestrune\"")
        message(FATAL_ERROR "${text} holds the raw string's delimiter")
    endif()
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Made by resources/Licences.cmake from LICENSE and THIRD-PARTY; not to be edited.
#include \"resources/Licences.h\"

namespace resources {

const char* LicenceText() {
    return R\"kestrune(${licence})kestrune\";
}

const char* ThirdPartyText() {
    return R\"kestrune(${third_party})kestrune\";
}

} // namespace resources
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
