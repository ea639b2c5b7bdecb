# The Outputs page of the simulation window, its window-free rules and the passwords of outputs
# databases. The credentials go into the run controller: a run's copy of the document takes the
# real password from there.
target_sources(vdn_simrun PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/credentials.cpp)

add_library(vdn_simoutputs_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simoutputsrules.cpp)
target_include_directories(vdn_simoutputs_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simoutputs_rules PUBLIC vdn_simrun vdn_reports)
set_target_properties(vdn_simoutputs_rules PROPERTIES AUTOMOC OFF)

add_library(vdn_simpage_outputs STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simoutputs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simoutputs.h)
target_link_libraries(vdn_simpage_outputs PUBLIC vdn_simoutputs_rules vdn_simpage vdn_simdoc
  vdn_widgets_trees Qt6::Widgets)
target_link_libraries(vdn_simform PUBLIC vdn_simpage_outputs)

vdn_test(test_credentials SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_credentials.cpp
  LIBS vdn_simoutputs_rules)
vdn_test(test_simoutputs SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simoutputs.cpp LIBS vdn_simform Qt6::Test SQLite::SQLite3)
if(VDN_TESTS)
  add_dependencies(test_credentials vdn_simrun_fake Horolan sequencer output prot tlwrapper)
  add_dependencies(test_simoutputs Horolan sequencer output paddock prot tlwrapper)
  target_compile_definitions(test_credentials PRIVATE VDN_SIMRUN_TEST_LIBS="${CMAKE_BINARY_DIR}/tests/simrun_libs")
  # Firebird outputs databases made by hand, where the Firebird test support is built.
  if(TARGET vdn_reports_testsupport)
    target_link_libraries(test_credentials PRIVATE vdn_reports_testsupport)
    target_compile_definitions(test_credentials PRIVATE VDN_FB_FIXTURES)
  endif()
endif()

add_executable(outputs_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/outputs_shot.cpp)
set_target_properties(outputs_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(outputs_shot PRIVATE vdn_simform)
target_compile_definitions(outputs_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}")
add_dependencies(outputs_shot Horolan sequencer output paddock)
