# The repository pane the main window docks: the repository files, the init-value tree and the
# rule-script highlighter under one tree of two repositories.
add_library(vdn_reposwin_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/reposrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/reposedits.cpp ${CMAKE_CURRENT_SOURCE_DIR}/reposfiles.cpp)
target_include_directories(vdn_reposwin_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_reposwin_rules PUBLIC vdn_repos vdn_simdoc)
set_target_properties(vdn_reposwin_rules PROPERTIES AUTOMOC OFF)
vdn_test(test_reposrules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_reposrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_reposedits.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_reposfiles.cpp
  LIBS vdn_reposwin_rules)

add_library(vdn_reposwin STATIC ${CMAKE_CURRENT_SOURCE_DIR}/reposwin.cpp ${CMAKE_CURRENT_SOURCE_DIR}/reposwin.h
  ${CMAKE_CURRENT_SOURCE_DIR}/reposwintree.cpp ${CMAKE_CURRENT_SOURCE_DIR}/reposwinfiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/reposwinmenus.cpp ${CMAKE_CURRENT_SOURCE_DIR}/reposwincommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/reposdrops.cpp ${CMAKE_CURRENT_SOURCE_DIR}/numberededit.h)
set_target_properties(vdn_reposwin PROPERTIES AUTOMOC ON)
target_include_directories(vdn_reposwin PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_reposwin PUBLIC vdn_reposwin_rules vdn_repos vdn_simdoc vdn_widgets_trees vdn_rules_widgets
  vdn_simpage_script Qt6::Widgets)

vdn_test(test_reposwin SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_reposwin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_reposwin_rules.cpp
  LIBS vdn_reposwin Qt6::Test)
if(TARGET test_reposwin)
  target_include_directories(test_reposwin PRIVATE ${PROJECT_SOURCE_DIR}/core/widgets/tests)
endif()

# A picture of the pane with both repositories (scripts/screenshot-widgets); not a test.
add_executable(repos_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/repos_shot.cpp)
set_target_properties(repos_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(repos_shot PRIVATE vdn_reposwin)
target_compile_definitions(repos_shot PRIVATE VDN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
