# descr units: component descriptions, component and simulation element readers, and the
# context files of outside-framework components.
add_library(vdn_core_descr STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/compdescr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/compparser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ostracontext.cpp)
target_include_directories(vdn_core_descr PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_descr PUBLIC vdn_core_values vdn_core_xml vdn_core_util)
target_link_libraries(vdn_core INTERFACE vdn_core_descr)

vdn_test(test_compdescr SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_compdescr.cpp
  LIBS vdn_core_descr)
vdn_test(test_compparser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_compparser.cpp
  LIBS vdn_core_descr)
vdn_test(test_ostracontext SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_ostracontext.cpp
  LIBS vdn_core_descr)

vdn_fuzz(fuzz_sdmldoc SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_sdmldoc.cpp LIBS vdn_core_descr)
# Component descriptions and outside-framework context files from any bytes.
vdn_fuzz(fuzz_compdesc SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_compdesc.cpp LIBS vdn_core_descr)
vdn_fuzz(fuzz_context SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_context.cpp LIBS vdn_core_descr)
