# Chart and grid sections, the chart model with its file and the renderer interface (no Qt);
# the Qt Charts renderer and the chart editor live in widgets/.
target_sources(vdn_reports PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/chartmodel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chartstore.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/chartrender.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/datachart.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gridsect.cpp)

# The sections against a recording renderer; the chart file's reading and writing.
vdn_test(reports_chart_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_charts.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_charts_store.cpp
  LIBS vdn_reports)

vdn_fuzz(fuzz_teefile SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_teefile.cpp LIBS vdn_reports)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/widgets/CMakeLists.txt)
  add_subdirectory(widgets)
endif()

# The renderer drawing off screen and the chart editor, under QTest.
if(TARGET vdn_reports_widgets)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  vdn_test(reports_chart_widget_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_charts_qtmain.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_charts_render.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_charts_editor.cpp
    LIBS vdn_reports_widgets Qt6::Test)
  # 10 series of 11 000 points drawn to PNG, against the same points as QPainter polylines.
  vdn_bench(bench_charts SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_charts.cpp
    LIBS vdn_reports_widgets)
  if(TARGET bench_charts)
    target_include_directories(bench_charts PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  endif()
endif()
