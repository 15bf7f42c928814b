# The main window over the real tool windows, offscreen.
tw_add_test_suite(test_apptools apptools twapptools twtestapp Qt6::Widgets)
