# Debian packages from the project's own install rules, through CPack's DEB generator: each
# install component becomes one package, so a package holds exactly what `cmake --install`
# installs of its component. Configured with KTR7_DEBIAN_PACKAGES=ON and the prefix /usr:
#
#   library      libktr-7-1     libKTR-7.so.1, named for its SONAME
#   adapter      libostrel1     libOstrel.so.1: the simulated backplane and the I2C backend
#   development  libktr-7-dev   the headers, the libraries' links, pkg-config and CMake files
#   tools        ktr7-tools     KTR-7-Test, ktr7 and their manual pages
#   python       python3-ktr7   the Python package (standard library only)
#   panel        ktr7-panel     the operator's panel (Qt): apart, so scripts do not pull Qt
#   tango        ktr7ds         the Tango device server and its service
#
# Dependencies on other packages come from the binaries (dpkg-shlibdeps); those between these
# packages are exact versions. Every package carries the machine-readable copyright file and
# the changelog. cmake/debian/PACKAGE/ holds a package's maintainer scripts and triggers (the
# libraries' ldconfig trigger), cmake/debian/PACKAGE.lintian-overrides what lintian must not
# count, each with its reason.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "KTR7_DEBIAN_PACKAGES needs -DCMAKE_INSTALL_PREFIX=/usr")
endif()

set(KTR7_DEBIAN_MAINTAINER "${KTR7_AUTHORS} <ktr7-tools@example.org>")
set(KTR7_DEBIAN_RELEASE 1)
set(KTR7_DEBIAN_VERSION ${PROJECT_VERSION}-${KTR7_DEBIAN_RELEASE})

# Each component: its package's name, section, summary, description, and the packages of this
# project it needs beyond what its binaries show.
set(KTR7_DEBIAN_COMPONENTS library adapter development tools python panel tango)
set(KTR7_DEBIAN_library_NAME libktr-7-1)
set(KTR7_DEBIAN_library_SECTION libs)
set(KTR7_DEBIAN_library_SUMMARY "KTR-7 device library")
set(KTR7_DEBIAN_library_DESCRIPTION
    "One C function per command of the KTR-7 laser-and-detector instrument,
through the Ostrel adapter library: engineering units in, clamped settings
out.")
set(KTR7_DEBIAN_library_DEPENDS adapter)

set(KTR7_DEBIAN_adapter_NAME libostrel1)
set(KTR7_DEBIAN_adapter_SECTION libs)
set(KTR7_DEBIAN_adapter_SUMMARY "Ostrel adapter library: simulated QMB backplane and I2C backend")
set(KTR7_DEBIAN_adapter_DESCRIPTION
    "A stand-in for the Ostrel adapter's library: a simulated QMB backplane
with simulated KTR-7 devices behind it, or a real I2C bus through Linux
i2c-dev, with call traces and their replay.")

set(KTR7_DEBIAN_development_NAME libktr-7-dev)
set(KTR7_DEBIAN_development_SECTION libdevel)
set(KTR7_DEBIAN_development_SUMMARY "KTR-7 device library: development files")
set(KTR7_DEBIAN_development_DESCRIPTION
    "Headers of the KTR-7 device library and of the Ostrel adapter library,
the links to both libraries, a pkg-config file and a CMake package
(find_package(KTR-7)).")
set(KTR7_DEBIAN_development_DEPENDS library adapter)

set(KTR7_DEBIAN_tools_NAME ktr7-tools)
set(KTR7_DEBIAN_tools_SECTION science)
set(KTR7_DEBIAN_tools_SUMMARY "KTR-7 console program and command-line tool")
set(KTR7_DEBIAN_tools_DESCRIPTION
    "KTR-7-Test, the operator's console program that queries and sets the
KTR-7 by single key presses, and ktr7, the command line for scripts,
logging and Prometheus metrics.")
set(KTR7_DEBIAN_tools_DEPENDS library adapter)

set(KTR7_DEBIAN_python_NAME python3-ktr7)
set(KTR7_DEBIAN_python_SECTION python)
set(KTR7_DEBIAN_python_ARCHITECTURE all)
set(KTR7_DEBIAN_python_SUMMARY "KTR-7 device library for Python 3")
set(KTR7_DEBIAN_python_DESCRIPTION
    "The KTR-7 laser-and-detector instrument from Python scripts, through the
device library and the adapter library (ctypes; nothing beyond the
standard library).")
set(KTR7_DEBIAN_python_EXTRA_DEPENDS "python3:any, libktr-7-1 (>= ${KTR7_DEBIAN_VERSION}), libostrel1 (>= ${KTR7_DEBIAN_VERSION})")

set(KTR7_DEBIAN_panel_NAME ktr7-panel)
set(KTR7_DEBIAN_panel_SECTION science)
set(KTR7_DEBIAN_panel_ARCHITECTURE all)
set(KTR7_DEBIAN_panel_SUMMARY "KTR-7 operator's panel")
set(KTR7_DEBIAN_panel_DESCRIPTION
    "A desktop panel for the KTR-7: readings, state, settings and trend
plots, on the local adapter or over Tango through KTR7DS.")
set(KTR7_DEBIAN_panel_EXTRA_DEPENDS
    "python3:any, python3-ktr7 (= ${KTR7_DEBIAN_VERSION}), python3-pyqt5, python3-pyqtgraph")
set(KTR7_DEBIAN_panel_RECOMMENDS python3-tango)

set(KTR7_DEBIAN_tango_NAME ktr7ds)
set(KTR7_DEBIAN_tango_SECTION science)
set(KTR7_DEBIAN_tango_SUMMARY "KTR-7 Tango device server")
set(KTR7_DEBIAN_tango_DESCRIPTION
    "KTR7DS puts the KTR-7 on the lab's Tango control system, so that many
clients share the instrument; with a systemd service template,
ktr7ds@INSTANCE.")
set(KTR7_DEBIAN_tango_DEPENDS library adapter)
set(KTR7_DEBIAN_tango_EXTRA_DEPENDS "adduser")
set(KTR7_DEBIAN_tango_RECOMMENDS i2c-tools)

# The copyright file and the changelog of every package, and its manual pages compressed.
set(KTR7_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.Debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${KTR7_DEBIAN_CHANGELOG} @ONLY)
execute_process(COMMAND gzip -9nf ${KTR7_DEBIAN_CHANGELOG} COMMAND_ERROR_IS_FATAL ANY)

get_cmake_property(KTR7_INSTALLED_COMPONENTS COMPONENTS)
set(CPACK_COMPONENTS_ALL "")
foreach(component IN LISTS KTR7_DEBIAN_COMPONENTS)
    if(NOT component IN_LIST KTR7_INSTALLED_COMPONENTS)
        message(STATUS "Debian package ${KTR7_DEBIAN_${component}_NAME}: nothing to put in it here")
        continue()
    endif()
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KTR7_DEBIAN_${component}_NAME})
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${KTR7_DEBIAN_CHANGELOG}.gz
        DESTINATION ${doc} COMPONENT ${component})
    set(overrides ${CMAKE_CURRENT_LIST_DIR}/debian/${KTR7_DEBIAN_${component}_NAME}.lintian-overrides)
    if(EXISTS ${overrides})
        install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME ${KTR7_DEBIAN_${component}_NAME} COMPONENT ${component})
    endif()
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${KTR7_DEBIAN_${component}_NAME})
    set(CPACK_DEBIAN_${upper}_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${KTR7_DEBIAN_${component}_SECTION})
    set(CPACK_COMPONENT_${upper}_DESCRIPTION
        "${KTR7_DEBIAN_${component}_SUMMARY}\n${KTR7_DEBIAN_${component}_DESCRIPTION}")
    if(KTR7_DEBIAN_${component}_ARCHITECTURE)
        set(CPACK_DEBIAN_${upper}_PACKAGE_ARCHITECTURE ${KTR7_DEBIAN_${component}_ARCHITECTURE})
    endif()
    set(CPACK_COMPONENT_${upper}_DEPENDS ${KTR7_DEBIAN_${component}_DEPENDS})
    if(KTR7_DEBIAN_${component}_EXTRA_DEPENDS)
        set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${KTR7_DEBIAN_${component}_EXTRA_DEPENDS}")
    endif()
    if(KTR7_DEBIAN_${component}_RECOMMENDS)
        set(CPACK_DEBIAN_${upper}_PACKAGE_RECOMMENDS "${KTR7_DEBIAN_${component}_RECOMMENDS}")
    endif()
    set(control ${CMAKE_CURRENT_LIST_DIR}/debian/${KTR7_DEBIAN_${component}_NAME})
    if(EXISTS ${control})
        file(GLOB scripts ${control}/*)
        set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${scripts})
        set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ktr7-tools)
set(CPACK_PACKAGE_VENDOR ${KTR7_AUTHORS})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KTR7_DEBIAN_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KTR7_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KTR7_DEBIAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are found in the build and named by the packages' exact dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
