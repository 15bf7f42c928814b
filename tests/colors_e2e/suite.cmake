# The colour road end to end: package, fake game service, the main window on
# the real engine and tool windows, the colour-mods window its button opens.
tw_add_test_suite(test_colors_e2e colors_e2e twapptools twtestapp twtestcolors twtestservice Qt6::Widgets)
