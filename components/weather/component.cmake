# The weather component library, build/bin/weather.so, with its archive extraction, and their tests.
add_library(vdn_weathercomp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weathercomp.cpp)
target_include_directories(vdn_weathercomp PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_weathercomp PUBLIC vdn_weatherdata vdn_framework)

vdn_component_library(weather
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/weatherlib.cpp
  LIBS vdn_framework_editor_exports vdn_framework_exports vdn_framework vdn_weathercomp)
target_include_directories(weather PRIVATE ${PROJECT_SOURCE_DIR})
# Only the libraries it calls: libzip is loaded when an archive is first read (zipapi).
target_link_options(weather PRIVATE -Wl,--as-needed)

vdn_test(weather_component_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/weathercomp_test.cpp
  LIBS vdn_weatherdata vdn_outputdb vdn_core_util SQLite::SQLite3 ${CMAKE_DL_LIBS})
if(VDN_TESTS)
  target_include_directories(weather_component_tests PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}
    ${PROJECT_SOURCE_DIR}/framework/tests)
  target_compile_definitions(weather_component_tests PRIVATE VDN_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
    VDN_RAWCOMP="$<TARGET_FILE:vdn_rawcomp>")
  add_dependencies(weather_component_tests weather output tlwrapper prot Horolan sequencer)
endif()

vdn_test(weather_archive_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/archive_test.cpp
  LIBS vdn_weathercomp PkgConfig::LIBZIP ${CMAKE_DL_LIBS})
if(VDN_TESTS)
  target_include_directories(weather_archive_tests PRIVATE ${PROJECT_SOURCE_DIR}/framework/tests)
  add_dependencies(weather_archive_tests weather)
endif()

# A century of weather and output through prot.so against a plain program doing the same work.
vdn_bench(bench_weathercomp SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_weathercomp.cpp
  LIBS vdn_weatherdata vdn_outputdb vdn_core_util SQLite::SQLite3 ${CMAKE_DL_LIBS})
if(VDN_BENCH)
  target_include_directories(bench_weathercomp PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(bench_weathercomp weather output tlwrapper prot Horolan sequencer)
endif()
