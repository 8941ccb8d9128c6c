# ktr7_install_manual_page(PAGE COMPONENT): installs a manual page of section 1; compressed
# (gzip -9n, as Debian's manual pages are) when the build makes Debian packages.
function(ktr7_install_manual_page page component)
    # Windows has no man to read them: a Windows build installs none (ktr7.exe --help and
    # KTR-7-Test.exe's own help stand in).
    if(WIN32)
        return()
    endif()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
    if(NOT KTR7_DEBIAN_PACKAGES)
        install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
        return()
    endif()
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9nc ${source} > ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing the manual page ${page}")
    string(MAKE_C_IDENTIFIER "manual_page_${page}" target)
    add_custom_target(${target} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
