# Writes OUTPUT, a C++ source whose function FUNCTION returns the text of INPUT as a
# std::string_view: the map's data compiled into the program, so every back end draws the same
# world without reading a file at run time. Run at build time whenever INPUT changes.
#   cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -P EmbedText.cmake
file(READ "${INPUT}" text)
if(text MATCHES "\\)kestrune\"")
    message(FATAL_ERROR "${INPUT} holds the raw string's delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Made by platform/EmbedText.cmake from ${INPUT}; not to be edited.
#include \"platform/MapDataTexts.h\"

namespace platform {

std::string_view ${FUNCTION}() {
    static constexpr char text[] = R\"kestrune(${text})kestrune\";
    return {text, sizeof text - 1};
}

} // namespace platform
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
