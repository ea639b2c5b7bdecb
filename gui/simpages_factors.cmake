# The Analysis page of the simulation window and its factor tree, on their window-free rules.
add_library(vdn_simfactor_rules STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactorrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simplanrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/factorvaluerules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/factordroprules.cpp)
target_include_directories(vdn_simfactor_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simfactor_rules PUBLIC vdn_simdoc vdn_farmsystem vdn_repos)
set_target_properties(vdn_simfactor_rules PROPERTIES AUTOMOC OFF)

add_library(vdn_simpage_factors STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactors.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simfactors.h
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactordrops.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactormenus.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simfactorplace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactorplans.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simfactorvalues.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactornodes.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportdesign.cpp)
target_include_directories(vdn_simpage_factors PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simpage_factors PUBLIC vdn_simfactor_rules vdn_simpage vdn_simdoc
  vdn_widgets_trees vdn_farmsystem vdn_reports_designer vdn_repos Qt6::Widgets)
target_link_libraries(vdn_simform PUBLIC vdn_simpage_factors)

vdn_test(test_simfactors SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simfactors.cpp LIBS vdn_simform Qt6::Test)
vdn_test(test_simfactorrules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simfactorrules.cpp
  LIBS vdn_simfactor_rules)
# The same in a shown window, with runs on the scripted engine.
vdn_test(test_simfactors_window SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simfactors_window.cpp LIBS vdn_simform Qt6::Test SQLite::SQLite3)
if(VDN_TESTS)
  target_compile_definitions(test_simfactors_window PRIVATE
    VDN_SIMRUN_TEST_LIBS="${CMAKE_BINARY_DIR}/tests/simrun_libs")
  add_dependencies(test_simfactors_window vdn_simrun_fake Horolan sequencer output prot tlwrapper)
endif()
