// Seeds for the theme-package fuzz target: small extension packages of the
// shapes the import reads (nested manifests, backslash paths, missing
// entries, several themes).
#include <filesystem>
#include <string>

#include "tests/support/themes/ZipBuilder.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    // The theme mixes an eight-digit colour with a three-digit one and gives scope as an array, so
    // one file covers several value forms.
    const std::string theme = R"({"name": "Seed", "type": "light", "colors": {"editor.background": "#ffffff20"},
        "tokenColors": [{"scope": ["comment", "keyword"], "settings": {"foreground": "#123"}}]})";
    // Paths are relative to the manifest's folder. The doubled backslashes are JSON escapes, so
    // the second path reads .\themes\b.json and means extension/themes/b.json. No entry exists for
    // missing.json.
    twtest::WriteZip(out / "three.vsix",
                     {{"extension/package.json",
                       R"({"contributes": {"themes": [{"label": "A", "path": "./themes/a.json"},
                          {"path": ".\\themes\\b.json", "id": "b"}, {"path": "missing.json"}]}})"},
                      {"extension/themes/a.json", theme},
                      {"extension/themes/b.json", theme}});
    // The manifest lies two folders down under another root name, with its theme beside it.
    twtest::WriteZip(out / "nested.vsix", {{"pkg/root/package.json", R"({"contributes": {"themes": [{"path": "t.json"}]}})"},
                                           {"pkg/root/t.json", theme}});
    // The manifest is valid but lists no themes at all.
    twtest::WriteZip(out / "empty.vsix", {{"extension/package.json", R"({"contributes": {}})"}});
    return 0;
}
