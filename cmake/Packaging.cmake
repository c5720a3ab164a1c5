# Installation in the usual places, and the Debian package built from it.
include(GNUInstallDirs)

# upd_installed is upd with the installed window module's path (program.cmake).
if(TARGET upd_installed)
  install(TARGETS upd_installed upd-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(TARGETS upd upd-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages and the changelog go in compressed, as Debian keeps them.
find_program(UPD_GZIP gzip)
# Appends to list_var the file to install for source: its gzip -9n copy, or
# the source itself where there is no gzip.
function(upd_compressed source list_var)
  if(NOT UPD_GZIP)
    set(${list_var} ${${list_var}} ${source} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed
    COMMAND ${UPD_GZIP} -9n -c ${source} > ${compressed}
    DEPENDS ${source} VERBATIM)
  set(${list_var} ${${list_var}} ${compressed} PARENT_SCOPE)
endfunction()
foreach(page upd.1 upd-check.1)
  upd_compressed(${CMAKE_CURRENT_SOURCE_DIR}/man/${page} UPD_MAN_PAGES)
endforeach()
set(UPD_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog)
upd_compressed(${UPD_CHANGELOG} UPD_DOC_FILES)
add_custom_target(compressed-docs ALL DEPENDS ${UPD_MAN_PAGES} ${UPD_DOC_FILES})
install(FILES ${UPD_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence in Debian's machine-readable form, and the changelog.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright ${UPD_DOC_FILES}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/upd)

set(CPACK_PACKAGE_NAME upd)
# The version is the project's; the changelog's latest entry must name it.
file(STRINGS ${UPD_CHANGELOG} UPD_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT UPD_CHANGELOG_TOP MATCHES "^upd \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the first line of ${UPD_CHANGELOG} must name version ${PROJECT_VERSION}")
endif()
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A reserved documentation domain until the project has an address of its own.
set(CPACK_PACKAGE_CONTACT "upd maintainers <upd@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "application update tool: replaces files, writes INI entries and registry values")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION [[
upd closes a running application, replaces its files with the new copies
beside it, writes INI entries and registry values as its update script says,
and keeps a run log. upd-check finds the silent pitfalls of an update script
and shows what a run would do.]])
set(CPACK_GENERATOR DEB)
# Where the package puts its files is where upd looks for its window module.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# Debian ships programs stripped; the release build has no debugging
# information worth a detached file.
set(CPACK_STRIP_FILES ON)
# The dependencies come from the programs' and the window module's library
# needs: FLTK, Xlib and the C++ runtime for the module, the C library for
# upd, which carries its own C++ runtime.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# upd opens libcrypto only when a script has checksums (hash-posix.cpp), so
# dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
include(CPack)
