# Utility units: numbers, packed dates, strings, CRC-32, environment access, shared libraries.
add_library(vdn_core_util STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/stdmath.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stddate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/getdate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stdstrng.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ucrc.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/osinterface.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dynlib.cpp)
target_include_directories(vdn_core_util PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_util PUBLIC ZLIB::ZLIB ${CMAKE_DL_LIBS})
target_link_libraries(vdn_core INTERFACE vdn_core_util)
