# A modeller's journeys through the real main window on the shipped examples, one ctest case
# each: the real engine, component libraries and example weather files.
vdn_test(test_journeys SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_journeys.cpp
  LIBS vdn_mainwin vdn_weatherdata Qt6::Test SQLite::SQLite3)
if(VDN_TESTS)
  target_compile_definitions(test_journeys PRIVATE VDN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(test_journeys Horolan sequencer output weather manager cashbook paddock ostrans
    prot tlwrapper vdn_example_doc)
endif()

# Pictures of a reopened document and of a component kept without its library.
add_executable(journey_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/journey_shot.cpp)
set_target_properties(journey_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(journey_shot PRIVATE vdn_mainwin)
target_compile_definitions(journey_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}"
  VDN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(journey_shot Horolan sequencer output weather tlwrapper)
