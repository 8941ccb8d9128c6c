# A library's exports are written once, as a table in its CMakeLists.txt: each function, its
# ordinal in the DLL (- for none) and the bytes of its arguments on 32-bit x86 (the N of a
# __stdcall function's decorated name, function@N). Everything else comes from the table:
#
#   <name>.def           the DLL's exports under their plain names, for the linker and objdump
#   <name>-stdcall.def   the same with decorated names, for dlltool's __stdcall import libraries
#   <name>.map           the shared object's version script: these functions, nothing else
#   <name>-exports.cpp   compiled in every build: the header declares each function with those
#                        argument bytes (a static_assert per function)
#
# and configuring checks that the header declares no function the table lacks.

set(KTR7_EXPORTS_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/exports_check.cpp.in)

# ktr7_exports(<prefix> <dll name> HEADER <header> CALL <calling-convention macro>
#              TABLE <function> <ordinal or -> <argument bytes> ...)
# Writes the files above into the current binary directory and sets, in the caller's scope:
#   <prefix>_FUNCTIONS       the functions' names
#   <prefix>_ARGUMENT_BYTES  function@bytes for each
#   <prefix>_DEF, <prefix>_STDCALL_DEF, <prefix>_MAP, <prefix>_CHECK_SOURCE   the files' paths
function(ktr7_exports prefix dll)
    cmake_parse_arguments(ARG "" "HEADER;CALL" "TABLE" ${ARGN})
    get_filename_component(header ${ARG_HEADER} ABSOLUTE)
    get_filename_component(name ${dll} NAME_WE)
    set(source_list "${CMAKE_CURRENT_LIST_FILE}")
    file(RELATIVE_PATH source_list ${PROJECT_SOURCE_DIR} ${source_list})
    set(generated "Generated from the export table in ${source_list}")

    list(LENGTH ARG_TABLE cells)
    math(EXPR rows "${cells} / 3")
    math(EXPR remainder "${cells} % 3")
    if(rows EQUAL 0 OR NOT remainder EQUAL 0)
        message(FATAL_ERROR "${source_list}: the export table has three columns per function")
    endif()

    set(functions "")
    set(argument_bytes "")
    set(def "; ${generated}.\nLIBRARY \"${dll}\"\nEXPORTS\n")
    set(stdcall_def "${def}")
    set(map "/* ${generated}. */\n{\n    global:\n")
    set(checks "")
    math(EXPR last "${rows} - 1")
    foreach(row RANGE ${last})
        math(EXPR at "${row} * 3")
        list(GET ARG_TABLE ${at} function)
        math(EXPR at "${at} + 1")
        list(GET ARG_TABLE ${at} ordinal)
        math(EXPR at "${at} + 1")
        list(GET ARG_TABLE ${at} bytes)
        if(NOT function MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR NOT ordinal MATCHES "^([1-9][0-9]*|-)$"
           OR NOT bytes MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${source_list}: export table row '${function} ${ordinal} ${bytes}': "
                                "expected a function, an ordinal (or -) and its argument bytes")
        endif()
        if(function IN_LIST functions)
            message(FATAL_ERROR "${source_list}: ${function} is in the export table twice")
        endif()
        list(APPEND functions ${function})
        list(APPEND argument_bytes ${function}@${bytes})
        set(at_ordinal "")
        if(NOT ordinal STREQUAL "-")
            set(at_ordinal " @${ordinal}")
        endif()
        string(APPEND def "    ${function}${at_ordinal}\n")
        string(APPEND stdcall_def "    ${function}@${bytes}${at_ordinal}\n")
        string(APPEND map "        ${function};\n")
        string(APPEND checks "static_assert(ArgumentBytes(&${function}) == ${bytes},\n"
                             "              \"${function}: ${source_list} gives ${bytes} argument bytes\");\n")
    endforeach()
    string(APPEND map "    local:\n        *;\n};\n")

    # The header declares exactly the table's functions (the argument bytes are checked when the
    # generated source compiles). Editing the header configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
    file(READ ${header} text)
    string(REGEX MATCHALL "${ARG_CALL}[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*\\(" declarations
           "${text}")
    set(declared "")
    foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE "^${ARG_CALL}[ \t\r\n]+([A-Za-z0-9_]+).*$" "\\1" declaration
               "${declaration}")
        list(APPEND declared ${declaration})
    endforeach()
    set(undeclared ${functions})
    list(REMOVE_ITEM undeclared ${declared})
    set(unlisted ${declared})
    list(REMOVE_ITEM unlisted ${functions})
    if(undeclared OR unlisted)
        message(FATAL_ERROR "${ARG_HEADER} and the export table in ${source_list} differ:\n"
                            "  not declared in the header: ${undeclared}\n"
                            "  not in the table: ${unlisted}")
    endif()

    # Each file is rewritten only when its text changes, so that nothing relinks needlessly.
    foreach(kind IN ITEMS def stdcall_def map)
        string(REPLACE "_" "-" file ${name}.${kind})
        string(REPLACE ".stdcall-def" "-stdcall.def" file ${file})
        set(draft ${CMAKE_CURRENT_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/${file})
        file(WRITE ${draft} "${${kind}}")
        configure_file(${draft} ${CMAKE_CURRENT_BINARY_DIR}/${file} COPYONLY)
        string(TOUPPER ${kind} kind)
        set(${prefix}_${kind} ${CMAKE_CURRENT_BINARY_DIR}/${file} PARENT_SCOPE)
    endforeach()
    get_filename_component(KTR7_EXPORTS_HEADER ${header} NAME)
    set(KTR7_EXPORTS_CALL ${ARG_CALL})
    set(KTR7_EXPORTS_GENERATED "${generated}")
    set(KTR7_EXPORTS_CHECKS "${checks}")
    configure_file(${KTR7_EXPORTS_TEMPLATE} ${CMAKE_CURRENT_BINARY_DIR}/${name}-exports.cpp @ONLY)
    set(${prefix}_CHECK_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${name}-exports.cpp PARENT_SCOPE)
    set(${prefix}_FUNCTIONS ${functions} PARENT_SCOPE)
    set(${prefix}_ARGUMENT_BYTES ${argument_bytes} PARENT_SCOPE)
endfunction()

# ktr7_windows_dll(<target> <prefix> <convention>): <target>.dll exporting the functions of
# <prefix>'s table under their plain names, with an import library that fits the calling
# convention and, but for 32-bit __stdcall, one for Microsoft's linker (<name>.lib), installed with
# the .def file.
#
# With __stdcall on 32-bit Windows a function's symbol carries the bytes of its arguments
# (_KTR_7_Get5V@4). The DLL still exports the plain name from the .def file (the linker's
# stdcall fixup resolves it to the decorated symbol); its import library, which callers link
# with, is then made by dlltool from the decorated .def, mapped to the plain names (-k).
# Microsoft's linker would look for those decorated names too, so that build makes no .lib.
function(ktr7_windows_dll target prefix convention)
    target_sources(${target} PRIVATE ${${prefix}_DEF})
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
    if(convention STREQUAL "stdcall" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_DLLTOOL} -d ${${prefix}_STDCALL_DEF} -l $<TARGET_LINKER_FILE:${target}>
                    -D $<TARGET_FILE_NAME:${target}> -k
            COMMENT "Import library of ${target} for __stdcall callers")
        return()
    endif()

    # The .lib from the same .def file; on 32-bit x86 LLVM's dlltool gives each symbol the
    # underscore that Microsoft's compiler puts before a __cdecl name and imports the plain one.
    get_filename_component(name ${${prefix}_DEF} NAME_WE)
    set(msvc_library ${CMAKE_CURRENT_BINARY_DIR}/${name}.lib)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(machine i386)
    else()
        set(machine i386:x86-64)
    endif()
    add_custom_command(OUTPUT ${msvc_library}
        COMMAND ${KTR7_LLVM_DLLTOOL} -m ${machine} -d ${${prefix}_DEF} -l ${msvc_library}
        DEPENDS ${${prefix}_DEF}
        COMMENT "Import library of ${target} for Microsoft's linker")
    add_custom_target(${target}_msvc_import_library ALL DEPENDS ${msvc_library})
    install(FILES ${${prefix}_DEF} ${msvc_library} DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT development)
endfunction()
