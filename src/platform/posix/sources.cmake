set(UPD_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/application-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/changes-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileage-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filedata-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file-lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ec-calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash-posix.cpp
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
  ${CMAKE_CURRENT_LIST_DIR}/identity-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/libcrypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/name-index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-list-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile-write-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read-file-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg-document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg-store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resolve-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run-lock-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signature-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spawn-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trusted-keys-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watched-start-posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window-loader-posix.cpp
)

# The window toolkit lives in a module of its own (window-module.cmake),
# loaded only when a window is wanted.
set(UPD_PLATFORM_LIBRARIES ${CMAKE_DL_LIBS})
# SHA-256 and the ECDSA signatures come from OpenSSL's libcrypto (Debian:
# libssl-dev to build, libssl3 to run), which libcrypto.cpp opens on first
# use: only its headers are needed here, nothing is linked.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
set(UPD_PLATFORM_INCLUDE_DIRS ${OPENSSL_INCLUDE_DIR})
