# The Windows installer (cpack -G NSIS: kestrune-<version>-win64.exe) and the portable .zip
# (cpack -G ZIP): the programs, the raster module and the DLLs they need in bin/, PROJ's
# database and the geoid grid in share/proj/ (found there from PROJ's DLL), the licences.

if(KESTRUNE_WINDOWS_DEPS)
    file(GLOB windows_dlls ${KESTRUNE_WINDOWS_DEPS}/bin/*.dll)
    install(FILES ${windows_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${KESTRUNE_WINDOWS_DEPS}/share/proj/proj.db
                  ${KESTRUNE_WINDOWS_DEPS}/share/proj/egm96_15.gtx
            DESTINATION ${CMAKE_INSTALL_DATADIR}/proj)
    install(FILES ${KESTRUNE_WINDOWS_DEPS}/versions.txt DESTINATION ${doc_dir}
            RENAME library-versions.txt)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY
        ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir})

set(CPACK_PACKAGE_NAME Kestrune)
set(CPACK_PACKAGE_VENDOR "the Kestrune developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fetch terrain and land-cover tiles for a bounding box")
set(CPACK_PACKAGE_FILE_NAME kestrune-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kestrune)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kestrune)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR NSIS ZIP)

# A 64-bit installer for 64-bit programs: it sees the 64-bit Program Files and registry, and
# runs where no 32-bit Windows layer is installed.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Kestrune")
set(CPACK_NSIS_DISPLAY_NAME "Kestrune")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The page that offers to put kestrune-fetch on PATH (for this user or all); the uninstaller
# takes it off again.
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${CMAKE_INSTALL_BINDIR})
# The window has its Start-menu entry, and the installer and the uninstaller entry show its
# icon (the one compiled into kestrune.exe).
set(CPACK_PACKAGE_EXECUTABLES kestrune Kestrune)
set(CPACK_NSIS_INSTALLED_ICON_NAME "${CMAKE_INSTALL_BINDIR}\\\\kestrune.exe")
set(CPACK_NSIS_MUI_ICON "${CMAKE_BINARY_DIR}/generated/resources/kestrune.ico")
set(CPACK_NSIS_MUI_UNIICON "${CMAKE_BINARY_DIR}/generated/resources/kestrune.ico")
# kestrune-fetch is a console program: its Start-menu entry opens a console in the user's
# folder showing its help, ready for a command.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "SetOutPath '$PROFILE'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Kestrune command line.lnk' '$SYSDIR\\\\cmd.exe' '/k \\\"$INSTDIR\\\\bin\\\\kestrune-fetch.exe\\\" --help'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Kestrune command line.lnk'")
set(CPACK_NSIS_MENU_LINKS
    "${doc_dir}/README.md" "Read me"
    "${doc_dir}/LICENSE" "Licence"
    "${doc_dir}/THIRD-PARTY" "Third-party licences")
include(CPack)
