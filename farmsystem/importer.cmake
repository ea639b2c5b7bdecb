# The farm-system importer: fills a simulation from a farm system.
add_library(vdn_sfimporter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/sfimporter.cpp)
target_include_directories(vdn_sfimporter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vdn_sfimporter PUBLIC vdn_farmsystem vdn_core_sim vdn_core_modelreg)

vdn_test(test_importer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_importer.cpp
  LIBS vdn_sfimporter ZLIB::ZLIB)
if(TARGET test_importer)
  # The simulation's default components come from the program folder.
  add_dependencies(test_importer Horolan sequencer)
endif()

# The end-to-end run through the console runner, the real libraries and the test fakes.
vdn_test(test_importer_run SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_importer_run.cpp
  LIBS vdn_sfimporter)
if(TARGET test_importer_run)
  target_compile_definitions(test_importer_run PRIVATE
    VDN_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
  foreach(dep vdncmd32 prot tlwrapper Horolan sequencer manager output weather paddock
          soilwater pasture stock)
    if(TARGET ${dep})
      add_dependencies(test_importer_run ${dep})
    endif()
  endforeach()
endif()

vdn_bench(bench_importer SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_importer.cpp LIBS vdn_sfimporter)
if(TARGET bench_importer)
  target_include_directories(bench_importer PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(bench_importer PRIVATE
    VDN_IMPORT_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/tests/data/two_paddock.sffl")
  foreach(dep Horolan sequencer manager output weather paddock soilwater pasture stock)
    if(TARGET ${dep})
      add_dependencies(bench_importer ${dep})
    endif()
  endforeach()
endif()

# The choice dialog (Qt); only the program's Qt code links it.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/widgets)
