# The import library for a real Ostrel.dll names each function as that DLL exports it. How a DLL
# names a __stdcall function depends on how it was built: plain (Ostrel_Open), decorated as MinGW
# does (Ostrel_Open@0) or as MSVC does (_Ostrel_Open@0). A name the DLL lacks fails only at the
# program's start; a wrong argument list or calling convention links and then corrupts the stack.
# So with KTR7_OSTREL_DLL given, the build reads the DLL's export table (objdump), requires every
# function of the adapter's export table and derives the naming:
#
#   decorated names   __stdcall, and each @N must be the argument bytes of Ostrel.h's declaration
#   plain names       they carry no sizes and do not show the convention:
#                     KTR7_OSTREL_CALLING_CONVENTION decides (default cdecl)
#
# Without a DLL the plain names are assumed, with KTR7_OSTREL_CALLING_CONVENTION's convention.

# ktr7_ostrel_imports(<def variable> <convention variable>): writes the .def file from which
# dlltool makes the import library, and sets the convention (cdecl or stdcall) the tools must
# call the DLL with. Reads the adapter's export table (KTR7_OSTREL_FUNCTIONS,
# KTR7_OSTREL_ARGUMENT_BYTES) and KTR7_OSTREL_DLL.
function(ktr7_ostrel_imports def_variable convention_variable)
    set(convention ${KTR7_OSTREL_CALLING_CONVENTION})
    set(dll_name Ostrel.dll)
    set(decorated OFF)
    set(source "the assumed plain names")
    set(exported ${KTR7_OSTREL_FUNCTIONS})
    if(KTR7_OSTREL_DLL)
        ktr7_dll_exports(${KTR7_OSTREL_DLL} exported)
        get_filename_component(dll_name ${KTR7_OSTREL_DLL} NAME)
        set(source "the exports of ${KTR7_OSTREL_DLL}")
    endif()

    # Each function's name in the DLL: a decorated one, where there is one, before the plain.
    set(missing "")
    set(plain "")
    set(wrong_sizes "")
    set(found "")
    foreach(entry IN LISTS KTR7_OSTREL_ARGUMENT_BYTES)
        string(REGEX MATCH "^([A-Za-z0-9_]+)@([0-9]+)$" entry ${entry})
        set(function ${CMAKE_MATCH_1})
        set(bytes ${CMAKE_MATCH_2})
        set(name "")
        foreach(export IN LISTS exported)
            if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND export MATCHES "^_?${function}@([0-9]+)$")
                set(name ${export})
                if(NOT CMAKE_MATCH_1 EQUAL bytes)
                    list(APPEND wrong_sizes "${export} (Ostrel.h's ${function} takes ${bytes} bytes)")
                endif()
                break()
            elseif(export STREQUAL function)
                set(name ${export})
            endif()
        endforeach()
        if(name STREQUAL "")
            list(APPEND missing ${function})
        elseif(name STREQUAL function)
            list(APPEND plain ${function})
        endif()
        list(APPEND found "${function}@${bytes}=${name}")
    endforeach()

    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "${KTR7_OSTREL_DLL} does not export ${missing}: "
                            "KTR-7.dll, KTR-7-Test.exe and ktr7.exe call the eleven adapter functions")
    endif()
    list(LENGTH plain plain_count)
    list(LENGTH KTR7_OSTREL_FUNCTIONS function_count)
    if(plain_count GREATER 0 AND plain_count LESS function_count)
        list(JOIN plain ", " plain)
        message(FATAL_ERROR "${KTR7_OSTREL_DLL} decorates some names but not ${plain}: "
                            "one calling convention cannot call them all")
    endif()
    if(wrong_sizes)
        list(JOIN wrong_sizes ", " wrong_sizes)
        message(FATAL_ERROR "${KTR7_OSTREL_DLL} exports ${wrong_sizes}: its arguments differ "
                            "from Ostrel.h's, and a call would corrupt the stack")
    endif()
    if(plain_count EQUAL 0)
        set(convention stdcall)
        message(STATUS "Ostrel.dll: decorated names, __stdcall with the argument bytes checked")
    else()
        message(STATUS "Ostrel.dll: plain names, __${convention} as "
                       "KTR7_OSTREL_CALLING_CONVENTION says (plain names do not show it)")
    endif()

    # Each line: the symbol the tools' objects call, == the name the DLL exports.
    set(text "; Generated from ${source}.\nLIBRARY \"${dll_name}\"\nEXPORTS\n")
    foreach(entry IN LISTS found)
        string(REGEX MATCH "^([A-Za-z0-9_]+)@([0-9]+)=(.*)$" entry ${entry})
        set(symbol ${CMAKE_MATCH_1})
        if(convention STREQUAL "stdcall" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
            set(symbol ${CMAKE_MATCH_1}@${CMAKE_MATCH_2})
        endif()
        string(APPEND text "    ${symbol} == ${CMAKE_MATCH_3}\n")
    endforeach()
    set(def ${CMAKE_CURRENT_BINARY_DIR}/Ostrel-imports.def)
    set(draft ${CMAKE_CURRENT_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/Ostrel-imports.def)
    file(WRITE ${draft} "${text}")
    configure_file(${draft} ${def} COPYONLY)
    set(${def_variable} ${def} PARENT_SCOPE)
    set(${convention_variable} ${convention} PARENT_SCOPE)
endfunction()

# ktr7_dll_exports(<dll> <variable>): the names in the DLL's export table, which must be built
# for this build's architecture. A new DLL configures again.
function(ktr7_dll_exports dll variable)
    if(NOT EXISTS ${dll} OR IS_DIRECTORY ${dll})
        message(FATAL_ERROR "KTR7_OSTREL_DLL: no file ${dll}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dll})
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${dll}
                    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        string(STRIP "${error}" error)
        message(FATAL_ERROR "KTR7_OSTREL_DLL: ${dll} is no ${CMAKE_SYSTEM_PROCESSOR} DLL "
                            "(${CMAKE_OBJDUMP} cannot read it: ${error})")
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(format pei-i386)
    else()
        set(format pei-x86-64)
    endif()
    if(NOT text MATCHES "file format ${format}\n")
        string(REGEX MATCH "file format [^\n]*" found "${text}")
        message(FATAL_ERROR "KTR7_OSTREL_DLL: ${dll} is no ${CMAKE_SYSTEM_PROCESSOR} DLL "
                            "(${found}, not ${format})")
    endif()
    # The export table's names, one "[ index] name" line each, below its heading.
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([ \t]*\\[[ 0-9]+\\] [^\n]+\n)*" table
           "${text}")
    string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" entries "${table}")
    set(names "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" name "${entry}")
        list(APPEND names ${name})
    endforeach()
    set(${variable} ${names} PARENT_SCOPE)
endfunction()
