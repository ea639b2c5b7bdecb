# The upgrader against real libraries: stand-ins for two installed builds of the Ostra soil-water
# and crop libraries, built from the framework, and the test that upgrades a document to them
# and runs it.
if(NOT VDN_TESTS)
  return()
endif()

# The stand-ins describe themselves from their context, as Ostra libraries do, so they give the
# two description exports themselves: here the framework's message exports are compiled with
# its description exports under other names, which the stand-ins wrap. Like Ostra libraries
# they have no init-script exports.
add_library(vdn_upgrader_exports OBJECT ${PROJECT_SOURCE_DIR}/framework/dxlexports.cpp)
set_target_properties(vdn_upgrader_exports PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(vdn_upgrader_exports PRIVATE getDescription=vdnFrameworkDescription
  getDescriptionLength=vdnFrameworkDescriptionLength)
target_link_libraries(vdn_upgrader_exports PUBLIC vdn_framework)

set(VDN_UPGRADER_LIBS ${CMAKE_BINARY_DIR}/tests/upgrader)
set(VDN_UPGRADER_STANDINS)
foreach(build 1 2)
  set(folder ${VDN_UPGRADER_LIBS}/build${build})
  foreach(lib soilwat ostracrop)
    set(target vdn_upgrader_${lib}${build})
    vdn_component_library(${target}
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/upgrader/ostrastandin.cpp
      LIBS vdn_upgrader_exports vdn_framework)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    if(lib STREQUAL "soilwat")
      set(cls Tarnel72)
    else()
      set(cls wheat72)
    endif()
    target_compile_definitions(${target} PRIVATE VDN_STANDIN_BUILD=${build} VDN_STANDIN_CLASS="${cls}")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${lib} LIBRARY_OUTPUT_DIRECTORY ${folder})
    list(APPEND VDN_UPGRADER_STANDINS ${target})
  endforeach()
  # Each build finds the wrapper library beside itself.
  add_custom_command(TARGET vdn_upgrader_soilwat${build} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${VDN_BIN_DIR}/tlwrapper.so ${folder}/tlwrapper.so)
  add_dependencies(vdn_upgrader_soilwat${build} tlwrapper)
endforeach()

vdn_test(test_upgrader_libs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_upgrader_libs.cpp
  LIBS vdn_dialogs vdn_registry vdn_outputdb SQLite::SQLite3 Qt6::Test)
target_include_directories(test_upgrader_libs PRIVATE ${PROJECT_SOURCE_DIR}/components/output)
target_compile_definitions(test_upgrader_libs PRIVATE VDN_UPGRADER_LIBS="${VDN_UPGRADER_LIBS}"
  VDN_UPGRADER_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data/upgrader")
add_dependencies(test_upgrader_libs ${VDN_UPGRADER_STANDINS} prot tlwrapper Horolan sequencer output
  vdncmd32)
