# The report file (reader and writer) and the report browser.
target_sources(vdn_reports PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/providerpsr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sectionpsr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/reportpsr.cpp)

vdn_test(reports_file_tests SOURCES tests/test_reportfile.cpp LIBS vdn_reports)

# A farm-system report definition read as the plan the analysis takes.
vdn_test(reports_plan_tests
  SOURCES tests/test_reportfile_plan.cpp tests/test_reportfile_planfixture.cpp
  LIBS vdn_farmsystem)

vdn_fuzz(fuzz_reportfile SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_reportfile.cpp LIBS vdn_reports)

# The report browser (Qt): reports/widgets/browser.*, with the chart editor once it is built.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)
add_library(vdn_reports_browser STATIC ${CMAKE_CURRENT_SOURCE_DIR}/widgets/browser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/browser.h ${CMAKE_CURRENT_SOURCE_DIR}/widgets/pageprint.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/pageprint.h)
set_target_properties(vdn_reports_browser PROPERTIES AUTOMOC ON)
target_include_directories(vdn_reports_browser PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_reports_browser PUBLIC vdn_reports Qt6::Widgets Qt6::PrintSupport)
if(TARGET vdn_reports_widgets AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/widgets/chartedit.h)
  target_link_libraries(vdn_reports_browser PUBLIC vdn_reports_widgets)
  target_compile_definitions(vdn_reports_browser PUBLIC VDN_HAVE_CHART_EDITOR)
endif()

vdn_test(reports_browser_tests SOURCES tests/test_browser.cpp LIBS vdn_reports_browser Qt6::Test)

# A simulation run by vdncmd32, reported through a report file and shown in the browser.
if(VDN_TESTS)
  vdn_test(reports_file_run_tests SOURCES tests/test_reportfile_run.cpp
    LIBS vdn_reports_browser Qt6::Test)
  target_include_directories(reports_file_run_tests PRIVATE ${PROJECT_SOURCE_DIR}/runner/tests)
  add_dependencies(reports_file_run_tests vdncmd32 prot tlwrapper Horolan sequencer output)
endif()

# A daily table of 20 variables over 10 to 100 years shown in the browser, against the engine
# writing the page: seconds and peak memory of each.
if(VDN_BENCH)
  vdn_bench(bench_browser SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_browser.cpp
    LIBS vdn_reports_browser)
endif()
