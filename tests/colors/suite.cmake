# Test kit shared by the colour-mod tests and the tool windows' tests: fake
# tree nodes, a stat description text builder and the synthetic set.
file(GLOB TW_TEST_COLORS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/colors/*.cpp)
add_library(twtestcolors STATIC ${TW_TEST_COLORS_SOURCES})
target_link_libraries(twtestcolors PUBLIC twtestsupport twcolors twgametext Qt6::Core PRIVATE tw_warnings)

tw_add_test_suite(test_colors colors twcolors twtestcolors)
