# The Analysis page of the simulation window and its factor tree.
add_library(vdn_simpage_factors STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactorrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simfactors.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simfactors.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reportdesign.cpp)
target_include_directories(vdn_simpage_factors PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simpage_factors PUBLIC vdn_simpage vdn_simdoc vdn_widgets_trees
  vdn_farmsystem vdn_reports_designer vdn_repos Qt6::Widgets)
target_link_libraries(vdn_simform PUBLIC vdn_simpage_factors)

vdn_test(test_simfactors SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simfactors.cpp LIBS vdn_simform Qt6::Test)
