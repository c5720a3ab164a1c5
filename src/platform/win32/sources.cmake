# The Win32 backend: the Windows API the tool names, in its ANSI forms.
set(UPD_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../common/caches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/dialog-common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/hash-bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ini-edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ini-engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/ini-file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/profile-entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/profile-listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/profile-snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../common/root-keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blocks-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cng-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command-line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dirs-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filedata-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/held-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-list-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/private-key-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/public-key-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read-file-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run-lock-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signature-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/security-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system-module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trusted-keys-win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watched-start-win32.cpp
)
# ANSI functions throughout; user32, gdi32 and advapi32 are linked, psapi,
# bcrypt (SHA-256, signatures), crypt32 (public keys) and the ToolHelp
# functions are found at run time.
target_compile_definitions(updcore PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(updcore PUBLIC user32 gdi32 advapi32)
# A GUI program: no console window opens when it starts.
set(CMAKE_WIN32_EXECUTABLE ON)
# The tool's texts are Polish and its strings are in the ANSI code page:
# string literals are stored in Windows' Polish code page, as its users have.
target_compile_options(updcore PRIVATE -fexec-charset=CP1250)
