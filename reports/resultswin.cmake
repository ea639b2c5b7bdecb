# The Simulation Results window (Qt): the stored variables of the open simulations, the chosen
# list and the table and chart reports it writes, shown in the report browser.
if(NOT TARGET vdn_reports_design OR NOT TARGET vdn_reports_browser OR NOT TARGET vdn_widgets_trees)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(vdn_reports_results STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgchart.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgchartavail.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgchartreport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgchartsummary.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgchartui.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/dlgchart.h
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/resultslists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/resultslists.h
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/resultsources.h)
set_target_properties(vdn_reports_results PROPERTIES AUTOMOC ON)
target_include_directories(vdn_reports_results PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_reports_results PUBLIC vdn_reports_design vdn_reports_browser
  vdn_widgets_trees Qt6::Widgets)

# The report pages' style sheet, beside the programs.
add_custom_command(OUTPUT ${VDN_BIN_DIR}/voVO.css
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/voVO.css ${VDN_BIN_DIR}/voVO.css
  DEPENDS ${PROJECT_SOURCE_DIR}/data/voVO.css VERBATIM)
add_custom_target(vdn_vovo_css ALL DEPENDS ${VDN_BIN_DIR}/voVO.css)
add_dependencies(vdn_reports_results vdn_vovo_css)

# Over hand-made outputs databases; the existence test is the program's own (gui's documents).
if(VDN_TESTS AND TARGET vdn_reports_testsupport)
  vdn_test(reports_results_tests
    SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_resultswin.cpp
    LIBS vdn_reports_results vdn_reports_testsupport vdn_simdoc Qt6::Test)
endif()

# A picture of the window over a small database (scripts/screenshot-widgets); not a test.
if(TARGET vdn_reports_testsupport)
  add_executable(results_shot ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tools/results_shot.cpp)
  set_target_properties(results_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(results_shot PRIVATE vdn_reports_results vdn_reports_testsupport vdn_simdoc
    Qt6::Test)
endif()

# The available tree of a database of 2 000 attributes against reading its Attribute table with
# bare SQLite.
if(VDN_BENCH AND TARGET vdn_reports_testsupport)
  vdn_bench(bench_resultstree SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_resultstree.cpp
    LIBS vdn_reports_results vdn_reports_testsupport vdn_simdoc SQLite::SQLite3)
  target_include_directories(bench_resultstree PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endif()

# Pictures of the percentile table, a legend of series sharing a prefix and a long daily table
# in the browser (not a test).
if(TARGET vdn_reports_testsupport)
  add_executable(reports_shot ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tools/reports_shot.cpp)
  set_target_properties(reports_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(reports_shot PRIVATE vdn_reports_results vdn_reports_testsupport vdn_simdoc
    Qt6::Test)
endif()
