# The one-way include rule as a test: over the repository, and over a small
# fixture tree with planted faults (tests/layering_fixture) for the checker itself.
get_target_property(tw_widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
foreach(dir ${tw_widget_dirs})
  if(dir MATCHES "/QtWidgets$")
    set(TW_QT_WIDGETS_DIR ${dir})
  endif()
endforeach()
if(NOT TW_QT_WIDGETS_DIR)
  message(FATAL_ERROR "The QtWidgets include folder was not found; the include check needs its header names.")
endif()

add_library(twlayering STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/layering/IncludeRules.cpp)
target_include_directories(twlayering PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(twlayering PRIVATE tw_warnings)

add_executable(check_includes ${CMAKE_CURRENT_SOURCE_DIR}/support/layering/CheckIncludes.cpp)
target_link_libraries(check_includes PRIVATE twlayering tw_warnings)
add_test(NAME layering.repository COMMAND check_includes ${CMAKE_SOURCE_DIR} ${TW_QT_WIDGETS_DIR})

tw_add_test_suite(test_layering layering twlayering)
target_compile_definitions(test_layering PRIVATE
  TW_LAYERING_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/layering_fixture"
  TW_QT_WIDGETS_DIR="${TW_QT_WIDGETS_DIR}")
