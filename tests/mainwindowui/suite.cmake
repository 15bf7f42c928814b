# The main window's widgets, offscreen.
tw_add_test_suite(test_mainwindowui mainwindowui twmainwindowui twtestapp Qt6::Widgets)
