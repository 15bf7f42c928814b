# The main window's widgets, offscreen.
tw_add_test_suite(test_mainwindowui mainwindowui twmainwindowui Qt6::Widgets)
