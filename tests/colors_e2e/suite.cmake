# The colour road end to end: package, fake game service, engine, colour-mods window.
tw_add_test_suite(test_colors_e2e colors_e2e twcolorsui twengine twtestapp twtestcolors twtestengine twtestservice)
