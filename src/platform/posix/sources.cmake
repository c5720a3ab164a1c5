set(UPD_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/application-fltk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dirs-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/errorbox-fltk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileage-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fltk-widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms-fltk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ini-edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/forms-common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ini-engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/profile-listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/move-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/name-index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-list-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-write-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg-document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg-store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resolve-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text-posix.cpp
)

# The window toolkit: FLTK 1.3 on X11 (Debian: libfltk1.3-dev).
set(FLTK_SKIP_FLUID ON)
set(FLTK_SKIP_OPENGL ON)
set(FLTK_SKIP_FORMS ON)
set(FLTK_SKIP_IMAGES ON)
find_package(FLTK REQUIRED)
find_package(X11 REQUIRED)
set(UPD_PLATFORM_LIBRARIES ${FLTK_BASE_LIBRARY} X11::X11)
set(UPD_PLATFORM_INCLUDE_DIRS ${FLTK_INCLUDE_DIR})
