# Simulation documents, factors and treatments, runs, per-user settings.
add_library(vdn_simdoc STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/vdcomp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cwsimpsr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cwsim.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cwsimlibs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cwsimfactors.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/comptests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/nvsession.cpp)
target_include_directories(vdn_simdoc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_simdoc PUBLIC vdn_core_sim vdn_core_modelreg vdn_registry ${CMAKE_DL_LIBS})

# The progress window, the only Qt piece of the documents.
add_library(vdn_simdoc_qt STATIC ${CMAKE_CURRENT_SOURCE_DIR}/progressform.cpp)
target_link_libraries(vdn_simdoc_qt PUBLIC vdn_simdoc Qt6::Widgets)
set_target_properties(vdn_simdoc_qt PROPERTIES AUTOMOC OFF)

if(VDN_TESTS)
  # An engine that refuses every run, saying why in its error log.
  set(VDN_SIMDOC_TEST_LIBS ${CMAKE_BINARY_DIR}/tests/simdoc_libs)
  add_library(vdn_simdoc_refuse MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/simdoc_refuse_prot.cpp)
  set_target_properties(vdn_simdoc_refuse PROPERTIES PREFIX "" OUTPUT_NAME prot SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${VDN_SIMDOC_TEST_LIBS}/refuse)
endif()

vdn_test(test_simdoc SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_nvsession.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_factors.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_resolve.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_comptests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_run.cpp
  LIBS vdn_simdoc SQLite::SQLite3)
vdn_test(test_simdoc_loads SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_loads.cpp LIBS vdn_simdoc)
vdn_test(test_simdoc_progress SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simdoc_progress.cpp
  LIBS vdn_simdoc_qt Qt6::Test)
if(VDN_TESTS)
  target_compile_definitions(test_simdoc PRIVATE VDN_SIMDOC_TEST_LIBS="${VDN_SIMDOC_TEST_LIBS}"
    VDN_SIMDOC_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_dependencies(test_simdoc vdn_simdoc_refuse prot tlwrapper Horolan sequencer output manager vdncmd32)
  target_compile_definitions(test_simdoc_loads PRIVATE VDN_SIMDOC_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_dependencies(test_simdoc_loads Horolan sequencer output)
endif()

vdn_bench(bench_simdoc SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_simdoc.cpp LIBS vdn_simdoc)
if(VDN_BENCH)
  add_dependencies(bench_simdoc Horolan sequencer output)
endif()
