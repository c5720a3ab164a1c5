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

# upd finds the module through its run path. Installed, that is an absolute
# path: shops copy upd beside their update script, away from its prefix.
add_dependencies(upd upd-window)
set_target_properties(upd PROPERTIES
  BUILD_RPATH ${UPD_WINDOW_MODULE_DIR}
  INSTALL_RPATH ${CMAKE_INSTALL_FULL_LIBDIR}/upd)

# The sanitizers want the shared runtimes, and leave symbols of theirs
# undefined in a module. Their dlopen calls the system's from their own
# runtime, so the loader would search that runtime's run path (none) instead
# of the program's; the older DT_RPATH of the program is searched whoever
# calls (UPD_WINDOW_RPATH_OPTIONS, for every program that opens windows).
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(UPD_WINDOW_RPATH_OPTIONS -Wl,--disable-new-dtags)
else()
  target_link_options(upd PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL)
  target_link_options(upd-window PRIVATE -Wl,--no-undefined)
endif()
target_link_options(upd PRIVATE ${UPD_WINDOW_RPATH_OPTIONS})
