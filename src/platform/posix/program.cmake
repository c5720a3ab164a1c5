# How the POSIX program is put together beyond its sources: the window
# toolkit in a module of its own, loaded by upd only when a window is
# wanted, and the C++ runtime linked into upd, so that a silent run maps no
# more than the C library.

# The window toolkit: FLTK 1.3 on X11 (Debian: libfltk1.3-dev).
set(FLTK_SKIP_FLUID ON)
set(FLTK_SKIP_OPENGL ON)
set(FLTK_SKIP_FORMS ON)
set(FLTK_SKIP_IMAGES ON)
find_package(FLTK REQUIRED)
find_package(X11 REQUIRED)
include(GNUInstallDirs)

# The module directory of the build tree, for upd and the window tests.
set(UPD_WINDOW_MODULE_DIR ${CMAKE_BINARY_DIR}/window)
add_library(upd-window MODULE
  ${CMAKE_CURRENT_LIST_DIR}/errorbox-fltk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fltk-widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window-module-fltk.cpp
)
target_include_directories(upd-window PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_include_directories(upd-window SYSTEM PRIVATE ${FLTK_INCLUDE_DIR})
target_link_libraries(upd-window PRIVATE ${FLTK_BASE_LIBRARY} X11::X11)
set_target_properties(upd-window PROPERTIES
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${UPD_WINDOW_MODULE_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
install(TARGETS upd-window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/upd)

# upd opens the module by a full path compiled into the program, not through
# a run path, which the loader would search for the C library at every start.
# A full path, because shops copy upd beside their update script, away from
# its prefix. The core library holds no path: each program that can open the
# window links one of these two, its one definition of WindowModulePath().
# upd, the tests and the benchmarks open the build tree's module; the program
# installed as upd (upd_installed) opens the installed one.
add_dependencies(upd upd-window)
add_library(upd-window-path-build OBJECT ${CMAKE_CURRENT_LIST_DIR}/window-module-path.cpp)
target_compile_definitions(upd-window-path-build PRIVATE
  UPD_WINDOW_MODULE_FOLDER="${UPD_WINDOW_MODULE_DIR}")
add_library(upd-window-path-installed OBJECT ${CMAKE_CURRENT_LIST_DIR}/window-module-path.cpp)
target_compile_definitions(upd-window-path-installed PRIVATE
  UPD_WINDOW_MODULE_FOLDER="${CMAKE_INSTALL_FULL_LIBDIR}/upd")
foreach(variant build installed)
  target_include_directories(upd-window-path-${variant} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endforeach()
target_link_libraries(upd PRIVATE upd-window-path-build)

add_executable(upd_installed ${PROJECT_SOURCE_DIR}/src/upd.cpp)
target_link_libraries(upd_installed PRIVATE updcore upd-window-path-installed)
set_target_properties(upd_installed PROPERTIES
  OUTPUT_NAME upd
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)

# The sanitizers want the shared runtimes, and leave symbols of theirs
# undefined in a module.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  foreach(program upd upd_installed)
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL)
  endforeach()
  target_link_options(upd-window PRIVATE -Wl,--no-undefined)
endif()
