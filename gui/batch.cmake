# Batch runs (the batch set is Qt-free; the window is an MDI child) and cluster job files.
add_library(vdn_batch STATIC ${CMAKE_CURRENT_SOURCE_DIR}/batchset.cpp)
target_include_directories(vdn_batch PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_batch PUBLIC vdn_simdoc vdn_simrun)

add_library(vdn_batchwin STATIC ${CMAKE_CURRENT_SOURCE_DIR}/batchwin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/batchwin.h)
set_target_properties(vdn_batchwin PROPERTIES AUTOMOC ON)
target_link_libraries(vdn_batchwin PUBLIC vdn_batch Qt6::Widgets)

add_library(vdn_condor STATIC ${CMAKE_CURRENT_SOURCE_DIR}/condor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/jobsettingsdlg.cpp ${CMAKE_CURRENT_SOURCE_DIR}/widgets/jobsettingsdlg.h)
set_target_properties(vdn_condor PROPERTIES AUTOMOC ON)
target_link_libraries(vdn_condor PUBLIC vdn_simdoc_qt vdn_simrun vdn_jobs_widgets vdn_registry Qt6::Widgets)

# The placeholder names of the Ostra libraries a job sends along land beside the programs.
add_custom_command(OUTPUT ${VDN_BIN_DIR}/condor.ini
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/data/condor.ini ${VDN_BIN_DIR}/condor.ini
  DEPENDS ${PROJECT_SOURCE_DIR}/data/condor.ini VERBATIM)
add_custom_target(vdn_condor_ini ALL DEPENDS ${VDN_BIN_DIR}/condor.ini)
add_dependencies(vdn_condor vdn_condor_ini)

vdn_test(test_batch SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_batch.cpp LIBS vdn_batchwin Qt6::Test SQLite::SQLite3)
vdn_test(test_condor SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_condor.cpp LIBS vdn_condor Qt6::Test)
if(VDN_TESTS)
  foreach(t test_batch test_condor)
    target_compile_definitions(${t} PRIVATE VDN_SIMDOC_TEST_LIBS="${VDN_SIMDOC_TEST_LIBS}")
    add_dependencies(${t} vdn_simdoc_refuse prot tlwrapper Horolan sequencer output vdncmd32)
  endforeach()
endif()

# A picture of a batch window during a run (scripts/screenshot-widgets); not a test.
add_executable(batch_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/batch_shot.cpp)
set_target_properties(batch_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(batch_shot PRIVATE vdn_batchwin)
target_compile_definitions(batch_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}")
add_dependencies(batch_shot prot tlwrapper Horolan sequencer output)

# Loading long batch lists into the batch window.
vdn_bench(bench_batchlist SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_batchlist.cpp LIBS vdn_batchwin)
