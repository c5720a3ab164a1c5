# Installation in the usual places, and the Debian package built from it.
include(GNUInstallDirs)

# upd_installed is upd with the installed window module's path (program.cmake).
if(TARGET upd_installed)
  install(TARGETS upd_installed upd-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(TARGETS upd upd-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages go in compressed, as Debian keeps them.
find_program(UPD_GZIP gzip)
foreach(page upd.1 upd-check.1)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${page})
  if(UPD_GZIP)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${UPD_GZIP} -9n -c ${source} > ${compressed}
      DEPENDS ${source} VERBATIM)
    list(APPEND UPD_MAN_PAGES ${compressed})
  else()
    list(APPEND UPD_MAN_PAGES ${source})
  endif()
endforeach()
add_custom_target(man-pages ALL DEPENDS ${UPD_MAN_PAGES})
install(FILES ${UPD_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME upd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "upd maintainers <upd@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "application update tool: replaces files, writes INI entries and registry values")
set(CPACK_PACKAGE_DESCRIPTION
  "upd closes a running application, replaces its files with the new copies beside it, writes INI entries and registry values as its update script says, and keeps a run log. upd-check finds the silent pitfalls of an update script and shows what a run would do.")
set(CPACK_GENERATOR DEB)
# Where the package puts its files is where upd looks for its window module.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# The dependencies come from the programs' and the window module's library
# needs: FLTK, Xlib and the C++ runtime for the module, the C library for
# upd, which carries its own C++ runtime.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# upd opens libcrypto only when a script has checksums (hash-posix.cpp), so
# dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
include(CPack)
