#!/bin/sh
# Runs one test process with home, data and runtime folders of its own, so
# tests that ctest runs side by side never share a settings file.
base=$(mktemp -d "${TMPDIR:-/tmp}/tw-test.XXXXXX") || exit 1
mkdir -p "$base/config" "$base/home" "$base/runtime" && chmod 700 "$base/runtime" || exit 1
XDG_CONFIG_HOME="$base/config" HOME="$base/home" XDG_RUNTIME_DIR="$base/runtime" "$@"
status=$?
rm -rf "$base"
exit $status
