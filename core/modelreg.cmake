# Model registry: installed component libraries by palette. Only the design program links it.
add_library(vdn_core_modelreg STATIC ${CMAKE_CURRENT_SOURCE_DIR}/modelreg.cpp)
target_include_directories(vdn_core_modelreg PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_modelreg PUBLIC vdn_registry PRIVATE vdn_core_util)

vdn_test(test_modelreg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_modelreg.cpp LIBS vdn_core_modelreg)
