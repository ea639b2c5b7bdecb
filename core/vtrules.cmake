# The value trees' rules without a window: standard components, the init-value tree's cells,
# checks and entries, array element names; what the output trees list, their cells, choices,
# full names and ticks; the outputs databases output components describe.
add_library(vdn_core_vtrules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/vtcontainerrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vtoutputrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/outvars.cpp)
target_include_directories(vdn_core_vtrules PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_vtrules PUBLIC vdn_core_sim)
vdn_test(test_vtcontainerrules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_vtcontainerrules.cpp
  LIBS vdn_core_vtrules)
