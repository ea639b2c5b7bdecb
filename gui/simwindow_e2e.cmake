# A document built, saved, reopened and run in the simulation window, with the real engine and
# component libraries and the example weather files.
vdn_test(test_simwindow_e2e SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simwindow_e2e.cpp
  LIBS vdn_simform Qt6::Test SQLite::SQLite3)
if(VDN_TESTS)
  target_compile_definitions(test_simwindow_e2e PRIVATE
    VDN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(test_simwindow_e2e Horolan sequencer output weather manager prot tlwrapper)
endif()
