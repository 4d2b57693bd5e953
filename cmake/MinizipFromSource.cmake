# minizip's reader built from zlib's contrib/minizip, for a system that packages none (mingw):
# the same target and the same <minizip/unzip.h> as the system's.
set(minizip_include ${CMAKE_BINARY_DIR}/minizip-include)
foreach(header unzip.h ioapi.h)
    configure_file(${KESTRUNE_MINIZIP_SOURCE_DIR}/${header} ${minizip_include}/minizip/${header}
                   COPYONLY)
endforeach()
add_library(kestrune_minizip STATIC
    ${KESTRUNE_MINIZIP_SOURCE_DIR}/unzip.c ${KESTRUNE_MINIZIP_SOURCE_DIR}/ioapi.c)
target_include_directories(kestrune_minizip PUBLIC ${minizip_include}
                           PRIVATE ${minizip_include}/minizip)
target_link_libraries(kestrune_minizip PUBLIC ZLIB::ZLIB)
# zlib's own code, not Kestrune's: its warnings are not ours to fix.
target_compile_options(kestrune_minizip PRIVATE -w)
add_library(PkgConfig::MINIZIP ALIAS kestrune_minizip)
