# The archive editor end to end: the real main window, engine and editor on a
# fixture archive in both forms, offscreen.
tw_add_test_suite(test_editor_e2e editor_e2e twapptools twtestapp Qt6::Widgets)
