# Utility units: numbers, packed dates, strings, CRC-32, environment access, shared libraries.
add_library(vdn_core_util STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/stdmath.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stddate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/getdate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stdstrng.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ucrc.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/osinterface.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runfiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/folderfile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/passwords.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dynlib.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/textformat.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/codepage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/colours.cpp)
target_include_directories(vdn_core_util PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_util PUBLIC ZLIB::ZLIB ${CMAKE_DL_LIBS})
target_link_libraries(vdn_core INTERFACE vdn_core_util)

if(VDN_TESTS)
  # A small library for the shared-library and module-folder tests, kept out of bin/.
  add_library(vdn_util_testlib MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/util_testlib.cpp)
  set_target_properties(vdn_util_testlib PROPERTIES PREFIX "" OUTPUT_NAME "UtilTestLib" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/util)
endif()

foreach(t stdmath stddate getdate stdstrng ucrc osinterface runfiles folderfile passwords dynlib textformat codepage colours)
  vdn_test(test_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_core_util)
endforeach()
if(VDN_TESTS)
  foreach(t osinterface dynlib)
    add_dependencies(test_${t} vdn_util_testlib)
    target_compile_definitions(test_${t} PRIVATE VDN_UTIL_TESTLIB="$<TARGET_FILE:vdn_util_testlib>")
  endforeach()
endif()

vdn_bench(bench_core_util SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_core_util.cpp LIBS vdn_core_util ZLIB::ZLIB)
