# sim units: the component library proxy, the simulation object with its SDML writer and
# engine binding, the run list, and the .NET layer.
add_library(vdn_core_sim STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/dotnet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dxlcomp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protbind.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dxlsim.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/proclist.cpp)
target_include_directories(vdn_core_sim PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_sim PUBLIC vdn_core)

if(VDN_TESTS)
  # Hand-made component libraries for the proxy tests, kept out of bin/.
  set(VDN_SIM_TEST_LIBS ${CMAKE_BINARY_DIR}/tests/simlibs)
  foreach(v scriptlib nodescr badlen)
    add_library(vdn_sim_${v} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/sim/scriptlib.cpp)
    set_target_properties(vdn_sim_${v} PROPERTIES PREFIX "" OUTPUT_NAME ${v} SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY ${VDN_SIM_TEST_LIBS})
  endforeach()
  target_compile_definitions(vdn_sim_nodescr PRIVATE SCRIPTLIB_NO_DESCR_LENGTH)
  target_compile_definitions(vdn_sim_badlen PRIVATE SCRIPTLIB_BAD_LENGTH)
  # An engine library without the engine's entry points.
  add_library(vdn_sim_noentry MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/sim/scriptlib.cpp)
  set_target_properties(vdn_sim_noentry PROPERTIES PREFIX "" OUTPUT_NAME prot SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${VDN_SIM_TEST_LIBS}/noentry)
endif()

foreach(t dxlcomp sdmlwriter dxlsim proclist)
  vdn_test(test_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_core_sim ${CMAKE_DL_LIBS})
  if(VDN_TESTS)
    target_compile_definitions(test_${t} PRIVATE VDN_SIM_TEST_LIBS="${VDN_SIM_TEST_LIBS}"
      VDN_EXAMPLES="${CMAKE_SOURCE_DIR}/examples"
      VDN_FRAMEWORK_TEST_LIBS="${CMAKE_BINARY_DIR}/tests/framework_libs")
    add_dependencies(test_${t} vdn_sim_scriptlib vdn_sim_nodescr vdn_sim_badlen vdn_sim_noentry)
    # The run tests need the engine and the standard libraries in bin/.
    add_dependencies(test_${t} prot tlwrapper Horolan sequencer vdn_testcomp vdn_test_tlwrapper)
  endif()
endforeach()

vdn_bench(bench_sdml SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_sdml.cpp LIBS vdn_core_sim)
