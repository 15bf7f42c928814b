# Sourced by ./run and ./test: installs what a fresh Debian 12 machine lacks.
# apt-get runs only when a package is missing, so a second call costs nothing.

TW_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev libcurl4-openssl-dev nlohmann-json3-dev libzip-dev libbrotli-dev libssl-dev
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  fonts-dejavu-core fonts-noto-cjk
  python3-pil qt6-image-formats-plugins
)

tw_missing_packages() {
  local missing=()
  for p in "${TW_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]}"
}

tw_install_packages() {
  local missing
  missing=$(tw_missing_packages)
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

tw_jobs() { echo "${TW_JOBS:-$(nproc 2>/dev/null || echo 4)}"; }

# The independent Oodle decoder the codec tests check our encoder with. Needs
# node and npm; without them those tests are skipped.
TW_OOZ_VERSION=2.0.0
tw_install_ooz() {
  local dir
  dir="$(dirname "${BASH_SOURCE[0]}")/../tests/.node"
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || return 0
  if [ -f "$dir/node_modules/ooz-wasm/package.json" ] &&
     grep -q "\"version\": \"$TW_OOZ_VERSION\"" "$dir/node_modules/ooz-wasm/package.json"; then
    return 0
  fi
  mkdir -p "$dir"
  npm install --prefix "$dir" --no-audit --no-fund --no-save --loglevel=error "ooz-wasm@$TW_OOZ_VERSION" >/dev/null ||
    echo "warning: could not install ooz-wasm; the independent decoder checks will be skipped" >&2
}
