# Helpers shared by every module's CMakeLists.

# The runner's poll and end wait of a few milliseconds for every vdncmd32 a test starts: part
# of every test program, compiled once.
if(VDN_TESTS)
  add_library(vdn_testintervals OBJECT ${PROJECT_SOURCE_DIR}/runner/tests/testintervals.cpp)
  # Test programs are compiled with light optimisation (the libraries they test keep the
  # build's own): code generation for test bodies at -O2 cost half the whole build's time.
  # They also share one precompiled header of the test framework and the standard library,
  # made once here with the same flags as every test program.
  # GCC takes the header only where the code model is the one it was made with: every test's
  # code is position-independent as the Qt tests' must be.
  set(VDN_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og> -fPIC)
  target_compile_options(vdn_testintervals PRIVATE ${VDN_TEST_COMPILE_OPTIONS})
  target_link_libraries(vdn_testintervals PRIVATE GTest::gmock GTest::gtest)
  set(VDN_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <chrono> <cstdint> <cstdio> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <set> <sstream> <string> <thread> <vector>)
  target_precompile_headers(vdn_testintervals PRIVATE ${VDN_TEST_PCH_HEADERS})
endif()

# The Qt classes most windows use: precompiled once for the Qt libraries and programs (made
# with vdn_widgets) and once for the widget tests (with their shared main), then shared by
# every target whose code includes Qt (vdn_share_qt_headers, at the end of the configuration).
set(VDN_QT_PCH_HEADERS <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDir>
  <QFileInfo> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu> <QMessageBox> <QMimeData> <QObject>
  <QPainter> <QPlainTextEdit> <QPushButton> <QString> <QTabWidget> <QTimer> <QTreeView>
  <QTreeWidget> <QVBoxLayout> <QWidget> <memory> <string> <vector>)

# Sets `out` to whether `target` links Qt's widgets, itself or through the libraries it links.
function(vdn_links_qt_widgets target out)
  get_property(known GLOBAL PROPERTY VDN_QT_WIDGETS_${target} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY VDN_QT_WIDGETS_${target})
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  # Taken as no while it is looked at, so that a cycle of static libraries ends.
  set_property(GLOBAL PROPERTY VDN_QT_WIDGETS_${target} OFF)
  set(answer OFF)
  set(libs)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib STREQUAL "Qt6::Widgets")
      set(answer ON)
      break()
    endif()
    if(TARGET ${lib} AND NOT lib MATCHES "^Qt6::")
      vdn_links_qt_widgets(${lib} linked)
      if(linked)
        set(answer ON)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY VDN_QT_WIDGETS_${target} ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

function(vdn_share_qt_headers)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY"
         OR t STREQUAL "vdn_widgets" OR t STREQUAL "vdn_widgets_test_main")
        continue()
      endif()
      get_target_property(sources ${t} SOURCES)
      get_target_property(base ${t} SOURCE_DIR)
      set(qt OFF)
      foreach(src IN LISTS sources)
        if(src MATCHES "^\\$<" OR NOT src MATCHES "\\.cpp$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${base})
        if(EXISTS ${src})
          file(STRINGS ${src} includes REGEX "^#include <Q" LIMIT_COUNT 1)
          if(includes)
            set(qt ON)
            break()
          endif()
        endif()
      endforeach()
      if(qt)
        vdn_links_qt_widgets(${t} qt)
      endif()
      if(NOT qt)
        continue()
      endif()
      get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
      if(reused STREQUAL "vdn_testintervals")
        set(host vdn_widgets_test_main)
      elseif(NOT reused)
        set(host vdn_widgets)
      else()
        continue()
      endif()
      set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${host})
      add_dependencies(${t} ${host})
    endforeach()
  endwhile()
endfunction()

# vdn_test(name SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
function(vdn_test name)
  if(NOT VDN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  # The main of the widget tests is shared by some thirty programs: compiled once as well.
  set(sources)
  foreach(src IN LISTS T_SOURCES)
    set(path ${src})
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    if(path STREQUAL "${PROJECT_SOURCE_DIR}/core/widgets/tests/test_main.cpp")
      list(APPEND sources $<TARGET_OBJECTS:vdn_widgets_test_main>)
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()
  add_executable(${name} ${sources} $<TARGET_OBJECTS:vdn_testintervals>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${VDN_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM vdn_testintervals)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VDN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    VDN_BIN_DIR="${VDN_BIN_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vdn_bench(name SOURCES ... LIBS ...): a Google Benchmark program in build/bench.
function(vdn_bench name)
  if(NOT VDN_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE VDN_BIN_DIR="${VDN_BIN_DIR}")
endfunction()

# vdn_fuzz(name SOURCES ... LIBS ...): a libFuzzer target, built only with -DVDN_FUZZ=ON.
function(vdn_fuzz name)
  if(NOT VDN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  set_property(GLOBAL APPEND PROPERTY VDN_FUZZ_TARGETS ${name})
endfunction()

# vdn_component_library(name SOURCES ... LIBS ...): a component library such as "Horolan.so",
# holding its own copy of core and framework; only the export family is visible.
function(vdn_component_library name)
  cmake_parse_arguments(C "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${C_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${name} PRIVATE ${C_LIBS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()
