# upd-check: the script checker and its dry run, on the same core as upd.
add_library(updcheck STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Checksums.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Make.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Releases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelfWrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Signing.cpp
)
target_link_libraries(updcheck PUBLIC updcore)

add_executable(upd-check ${CMAKE_CURRENT_LIST_DIR}/upd-check.cpp)
target_link_libraries(upd-check PRIVATE updcheck)
