# The main window's logic, without widgets.
tw_add_test_suite(test_mainwindow mainwindow twmainwindow)
