# The simulation window, its run controller, the main window and build/bin/verdane.

# Runs of a window's document, run files and the captured standard output (no Qt).
add_library(vdn_simrun STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simrun.cpp)
target_include_directories(vdn_simrun PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simrun PUBLIC vdn_simdoc vdn_reports)
set_target_properties(vdn_simrun PROPERTIES AUTOMOC OFF)

set(CMAKE_AUTOMOC ON)
# What every right-hand page of the simulation window is; each page library links it and
# vdn_simform links the page libraries.
add_library(vdn_simpage STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simpage.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simpage.h
  ${CMAKE_CURRENT_SOURCE_DIR}/compeditor.cpp ${CMAKE_CURRENT_SOURCE_DIR}/compeditor.h)
target_include_directories(vdn_simpage PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simpage PUBLIC vdn_simdoc Qt6::Widgets)
# What the simulation window decides without a window (no Qt).
add_library(vdn_simform_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simformrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simtreeedits.cpp)
target_include_directories(vdn_simform_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simform_rules PUBLIC vdn_simdoc vdn_simmodel_rules vdn_simoutputs_rules)
set_target_properties(vdn_simform_rules PROPERTIES AUTOMOC OFF)
vdn_test(test_simformrules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simformrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simtreeedits.cpp LIBS vdn_simform_rules vdn_simoutputs_rules)
if(VDN_TESTS)
  add_dependencies(test_simformrules output paddock)
endif()
add_library(vdn_simform STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simform.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simform.h
  ${CMAKE_CURRENT_SOURCE_DIR}/simformbuild.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simformfile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simformtree.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simformdrag.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simformmenu.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simformrun.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simformclose.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simformdates.h)
# The pages of the simulation window, each in a fragment of its own.
include(${CMAKE_CURRENT_SOURCE_DIR}/simpages_model.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/simpages_outputs.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/simpages_script.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/simpages_factors.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/simpages_commands.cmake OPTIONAL)
target_link_libraries(vdn_simform PUBLIC vdn_simform_rules vdn_simrun vdn_simpage vdn_simdoc_qt
  vdn_widgets_trees Qt6::Widgets)

# Moving documents between machines, and a document's report plans run over its results
# (no Qt).
add_library(vdn_simimport STATIC ${CMAKE_CURRENT_SOURCE_DIR}/simimport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/simreport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/simreportrun.cpp)
target_include_directories(vdn_simimport PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_simimport PUBLIC vdn_simdoc vdn_jobs vdn_core_modelreg vdn_reports
  vdn_farmsystem)
set_target_properties(vdn_simimport PROPERTIES AUTOMOC OFF)

# What the main window decides without a window (no Qt).
add_library(vdn_mainfrm_rules STATIC ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmrules.cpp)
target_include_directories(vdn_mainfrm_rules PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vdn_mainfrm_rules PUBLIC vdn_simdoc)
set_target_properties(vdn_mainfrm_rules PROPERTIES AUTOMOC OFF)
vdn_test(test_mainfrmrules SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainfrmrules.cpp
  LIBS vdn_mainfrm_rules)
add_library(vdn_mainwin STATIC ${CMAKE_CURRENT_SOURCE_DIR}/mainfrm.cpp ${CMAKE_CURRENT_SOURCE_DIR}/mainfrm.h
  ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmmenus.cpp ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmwindows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmfiles.cpp ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmimport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmlibraries.cpp ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmsimcommands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmreports.cpp ${CMAKE_CURRENT_SOURCE_DIR}/mainfrmexit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/browsersettings.cpp ${CMAKE_CURRENT_SOURCE_DIR}/browsersettings.h)
target_link_libraries(vdn_mainwin PUBLIC vdn_mainfrm_rules vdn_startup vdn_simform vdn_dialogs vdn_core_modelreg
  vdn_widgets vdn_batchwin vdn_condor vdn_reposwin vdn_reports_widgets vdn_farmwidgets
  vdn_simimport vdn_reports_browser vdn_jobs_widgets vdn_widgets_reg Qt6::Widgets)
if(TARGET vdn_reports_results)
  target_link_libraries(vdn_mainwin PUBLIC vdn_reports_results)
endif()

add_executable(verdane ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(verdane PRIVATE vdn_mainwin)

# Beside the programs: the machine-wide settings (read only) and the example document.
configure_file(${PROJECT_SOURCE_DIR}/data/machine-registry.xml.in ${VDN_BIN_DIR}/machine-registry.xml
  @ONLY FILE_PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
# The default sequencing of installed components, read only.
configure_file(${PROJECT_SOURCE_DIR}/data/sequence.ini ${VDN_BIN_DIR}/sequence.ini COPYONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
add_custom_command(OUTPUT ${VDN_BIN_DIR}/Example.vds
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/examples/Example.vds ${VDN_BIN_DIR}/Example.vds
  DEPENDS ${PROJECT_SOURCE_DIR}/examples/Example.vds VERBATIM)
add_custom_target(vdn_example_doc ALL DEPENDS ${VDN_BIN_DIR}/Example.vds)
add_dependencies(verdane vdn_example_doc)

add_executable(work_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/work_shot.cpp)
set_target_properties(work_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(work_shot PRIVATE vdn_mainwin)
target_compile_definitions(work_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}")
add_dependencies(work_shot Horolan sequencer output weather manager tlwrapper)

add_executable(main_window_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/main_window_shot.cpp)
set_target_properties(main_window_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(main_window_shot PRIVATE vdn_mainwin)
target_compile_definitions(main_window_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}"
  VDN_SHOT_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
add_dependencies(main_window_shot vdn_example_doc Horolan sequencer output tlwrapper)

add_executable(notices_shot ${CMAKE_CURRENT_SOURCE_DIR}/tools/notices_shot.cpp)
set_target_properties(notices_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(notices_shot PRIVATE vdn_mainwin)
target_compile_definitions(notices_shot PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}"
  VDN_SHOT_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
add_dependencies(notices_shot Horolan sequencer output tlwrapper)

if(VDN_TESTS)
  # An engine that plays the poll answers its simulation's name spells out.
  set(VDN_SIMRUN_TEST_LIBS ${CMAKE_BINARY_DIR}/tests/simrun_libs)
  add_library(vdn_simrun_fake MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/simrun_fake_prot.cpp)
  set_target_properties(vdn_simrun_fake PROPERTIES PREFIX "" OUTPUT_NAME prot SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${VDN_SIMRUN_TEST_LIBS}/fake)
endif()

vdn_test(test_simrun SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simrun.cpp LIBS vdn_simrun)
vdn_test(test_simform SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simform.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simform_runs.cpp
  LIBS vdn_simform Qt6::Test SQLite::SQLite3)
vdn_test(test_mainwin SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin_files.cpp LIBS vdn_mainwin Qt6::Test)
if(TARGET vdn_reports_results)
  # The Simulation Results command over a document that has run.
  vdn_test(test_mainwin_results SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin_results.cpp LIBS vdn_mainwin Qt6::Test)
  if(VDN_TESTS)
    add_dependencies(test_mainwin_results verdane Horolan sequencer output prot tlwrapper)
  endif()
endif()
# The modeller's work kept through the main window, on the real libraries and examples.
vdn_test(test_mainwin_work SOURCES ${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_mainwin_work.cpp LIBS vdn_mainwin Qt6::Test SQLite::SQLite3)
if(VDN_TESTS)
  target_compile_definitions(test_mainwin_work PRIVATE VDN_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(test_mainwin_work Horolan sequencer output weather prot tlwrapper)
endif()
vdn_test(test_simimport SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simimport.cpp
  LIBS vdn_simimport)
if(VDN_TESTS)
  foreach(t test_simrun test_simform test_mainwin)
    target_compile_definitions(${t} PRIVATE VDN_SIMRUN_TEST_LIBS="${VDN_SIMRUN_TEST_LIBS}"
     )
  endforeach()
  add_dependencies(test_simrun vdn_simrun_fake Horolan sequencer output prot tlwrapper)
  add_dependencies(test_simform vdn_simrun_fake Horolan sequencer output prot tlwrapper)
  add_dependencies(test_mainwin verdane Horolan sequencer output prot tlwrapper manager)
endif()

vdn_bench(bench_scripttool SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_scripttool.cpp LIBS vdn_jobs)
vdn_bench(bench_simrun SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_simrun.cpp LIBS vdn_simrun)
if(VDN_BENCH)
  target_compile_definitions(bench_simrun PRIVATE VDN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(bench_simrun prot Horolan sequencer output tlwrapper)
endif()

# The run on the engine's thread against description reads on the main thread (scripts/tsan).
vdn_test(test_simrun_tsan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_simrun_tsan.cpp LIBS vdn_simrun)
if(VDN_TESTS)
  add_dependencies(test_simrun_tsan Horolan sequencer output prot tlwrapper)
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/simwindow_e2e.cmake OPTIONAL)
include(${CMAKE_CURRENT_SOURCE_DIR}/palette.cmake OPTIONAL)
