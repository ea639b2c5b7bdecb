# values units: typed values, their data block, and the DDML, SDML and init-value XML forms.
add_library(vdn_core_values STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/typeval.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/typevalimpl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/typevalread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/typevalwrite.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/typevalblock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ddmlvalue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sdmlvalue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/initvalue.cpp)
target_include_directories(vdn_core_values PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
# As the framework: linked only where nothing interposes its functions.
target_compile_options(vdn_core_values PRIVATE -fno-semantic-interposition)
target_link_libraries(vdn_core_values PUBLIC vdn_core_xml vdn_core_util)
target_link_libraries(vdn_core INTERFACE vdn_core_values)

foreach(t typeval datablock ddmlvalue sdmlvalue initvalue)
  vdn_test(test_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_core_values)
endforeach()

vdn_fuzz(fuzz_datablock SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_datablock.cpp LIBS vdn_core_values)
vdn_fuzz(fuzz_valuexml SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_valuexml.cpp LIBS vdn_core_values)

vdn_bench(bench_typeval SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_typeval.cpp LIBS vdn_core_values)
