# The output component library, build/bin/output.so, and its tests.
vdn_component_library(output
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/outputcomp.cpp ${CMAKE_CURRENT_SOURCE_DIR}/outputlib.cpp
  LIBS vdn_framework_exports vdn_framework vdn_outputdb)
target_include_directories(output PRIVATE ${PROJECT_SOURCE_DIR})
# The kind "Interbase" comes with the Firebird module when that is part of the build.
target_link_libraries(output PRIVATE $<$<TARGET_EXISTS:vdn_outputdb_ib>:vdn_outputdb_ib>)
target_compile_definitions(output PRIVATE VDN_OUTPUT_INTERBASE=$<TARGET_EXISTS:vdn_outputdb_ib>)

vdn_test(output_component_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/outputcomp_test.cpp
  LIBS vdn_outputdb vdn_core_util ${CMAKE_DL_LIBS})
if(VDN_TESTS)
  target_include_directories(output_component_tests PRIVATE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/framework/tests)
  target_compile_definitions(output_component_tests PRIVATE VDN_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
    VDN_RAWCOMP="$<TARGET_FILE:vdn_rawcomp>")
  add_dependencies(output_component_tests output tlwrapper prot Horolan sequencer)
endif()

# Runs of vdncmd32 that meet a full disk or are killed while writing their outputs.
vdn_test(output_durability_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/outputdurability_test.cpp
  LIBS vdn_outputdb vdn_core_util)
if(VDN_TESTS)
  target_include_directories(output_durability_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(output_durability_tests PRIVATE VDN_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(output_durability_tests vdncmd32 output tlwrapper prot Horolan sequencer)
endif()

# A century of daily records through prot.so against a plain SQLite program writing the same rows.
vdn_bench(bench_output SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_output.cpp LIBS vdn_outputdb vdn_core_util)
if(VDN_BENCH)
  target_include_directories(bench_output PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(bench_output output tlwrapper prot Horolan sequencer)
endif()

# Whole runs with the kind "Interbase" (embedded files and a private server), compared with the
# same documents written with the kind "MS Access".
if(TARGET vdn_outputdb_ib AND TARGET vdn_firebird_testsupport)
  vdn_test(output_component_ib_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/outputcomp_ib_test.cpp
    LIBS vdn_outputdb vdn_firebird_testsupport vdn_core_util ${CMAKE_DL_LIBS})
  target_include_directories(output_component_ib_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(output_component_ib_tests PRIVATE VDN_RAWCOMP="$<TARGET_FILE:vdn_rawcomp>")
  add_dependencies(output_component_ib_tests output tlwrapper prot Horolan sequencer)
endif()
