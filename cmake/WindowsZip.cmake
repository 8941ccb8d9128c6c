# The Windows zip, one per architecture, made by CPack's ZIP generator from everything a Windows
# build installs, which is these components (cmake --build build-windows --target package;
# docs/windows.md):
#
#   KTR-7-<version>-win64.zip, KTR-7-<version>-win32.zip, each with one folder of that name:
#     bin/       KTR-7-Test.exe, ktr7.exe, KTR-7.dll, Ostrel.dll     tools, library, adapter
#     include/   KTR-7.h, Ostrel.h                                    development
#     lib/       the import libraries for MinGW (lib*.dll.a) and for Microsoft's linker (*.lib),
#                the DLLs' .def files, the CMake package and the pkg-config file
#     LICENSE, README-Windows.txt (CR LF line ends)                   windows
#
# Binaries stripped with the toolchain's strip. Made from the builds with the simulated adapter
# and __cdecl only: a build against the real Ostrel.dll has no Ostrel.dll of its own to ship, and
# 32-bit __stdcall callers need an import library for Microsoft's linker that this one is not.
if(KTR7_REAL_OSTREL OR (KTR7_CALLING_CONVENTION STREQUAL "stdcall" AND CMAKE_SIZEOF_VOID_P EQUAL 4))
    message(STATUS "Windows zip: none from a build with the real adapter or __stdcall")
    return()
endif()

# What README-Windows.txt says of the architecture.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KTR7_ZIP_ARCHITECTURE win64)
    set(KTR7_ZIP_BITS 64-bit)
else()
    set(KTR7_ZIP_ARCHITECTURE win32)
    set(KTR7_ZIP_BITS 32-bit)
endif()
set(KTR7_ZIP_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${KTR7_ZIP_ARCHITECTURE})

configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README-Windows.txt.in
    ${CMAKE_BINARY_DIR}/README-Windows.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/README-Windows.txt
    DESTINATION . COMPONENT windows)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${KTR7_AUTHORS})
set(CPACK_PACKAGE_FILE_NAME ${KTR7_ZIP_NAME})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
