// check_includes ROOT QTWIDGETS_INCLUDE_FOLDER: prints each include that
// breaks the one-way rule as "file:line: reason" and fails when there is one.
#include <cstdio>

#include "tests/support/layering/IncludeRules.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT QTWIDGETS_INCLUDE_FOLDER\n", argv[0]);
        return 2;
    }
    const auto widgets = twlayering::IncludeRules::WidgetHeadersIn(argv[2]);
    if (widgets.empty()) {
        std::fprintf(stderr, "no QtWidgets headers in %s\n", argv[2]);
        return 2;
    }
    const auto violations = twlayering::IncludeRules(widgets).CheckTree(argv[1]);
    for (const auto& v : violations) std::printf("%s\n", v.Text().c_str());
    if (!violations.empty()) std::printf("%zu includes break the one-way rule\n", violations.size());
    return violations.empty() ? 0 : 1;
}
