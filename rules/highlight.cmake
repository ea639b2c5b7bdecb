# script-editor units without Qt: the highlighter's scanner and the construct texts.
target_sources(vdn_rules PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/synscan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/codeblock.cpp)
vdn_test(test_synscan
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_synscan.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_codeblock.cpp
  LIBS vdn_rules)
