# The main window's widgets, offscreen.
# The window driven into the states a user meets (gallery, look tests, benchmark).
file(GLOB TW_MAINWINDOW_STATES_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../support/mainwindowui/*.cpp)
add_library(twmainwindowstates STATIC ${TW_MAINWINDOW_STATES_SOURCES})
target_link_libraries(twmainwindowstates PUBLIC twmainwindowui twengine PRIVATE tw_warnings)
tw_add_test_suite(test_mainwindowui mainwindowui twmainwindowui twmainwindowstates twtestapp Qt6::Widgets)
