# DDS builders for tests, benchmarks and the gallery.
add_library(twtestdds STATIC ${CMAKE_CURRENT_LIST_DIR}/../../support/dds/DdsBuilder.cpp)
target_include_directories(twtestdds PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(twtestdds PRIVATE tw_warnings)

tw_add_test_suite(test_common_dds common/dds twdds twtestdds)
