# Every Windows binary we ship carries a version resource, the one that Explorer's file
# properties and GetFileVersionInfo show: the project's version, the product's name, its authors
# and licence, and the binary's own description and file name, from one template
# (cmake/windows/version.rc.in) compiled by windres as a source of the binary.

set(KTR7_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/windows/version.rc.in)

# ktr7_version_resource(<target> <description>): the version resource of a Windows executable
# or DLL, with <description> as its FileDescription. Elsewhere nothing.
function(ktr7_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(KTR7_RC_FILE_TYPE VFT_APP)
    elseif(type STREQUAL "SHARED_LIBRARY")
        set(KTR7_RC_FILE_TYPE VFT_DLL)
    else()
        message(FATAL_ERROR "ktr7_version_resource(${target}): an executable or a DLL, not ${type}")
    endif()
    # The resource's binary version has four numbers: 1.20 is 1,20,0,0.
    set(numbers "")
    foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
        set(number "${PROJECT_VERSION_${part}}")
        if(number STREQUAL "")
            set(number 0)
        endif()
        list(APPEND numbers ${number})
    endforeach()
    list(JOIN numbers "," KTR7_RC_VERSION)
    set(KTR7_RC_DESCRIPTION "${description}")
    # The file's names as the build makes them (generator expressions, evaluated below).
    set(KTR7_RC_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
    set(KTR7_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")

    set(draft ${CMAKE_CURRENT_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/${target}-version.rc)
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${KTR7_VERSION_RESOURCE_TEMPLATE} ${draft} @ONLY)
    file(GENERATE OUTPUT ${resource} INPUT ${draft})
    target_sources(${target} PRIVATE ${resource})
endfunction()
