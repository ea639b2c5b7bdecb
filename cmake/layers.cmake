# Each folder includes only from the folders below it: scripts/check-layers scans the include
# lines of the tree and names each that breaks the layers. Its own cases run beside it.
if(VDN_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME layering
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-layers ${PROJECT_SOURCE_DIR})
  add_test(NAME layering_rules
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/tests/test_check_layers.py)
endif()
