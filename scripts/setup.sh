#!/usr/bin/env bash
# Installs what corvo needs to build, run and test on Debian 12, and nothing when it is all there.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config zlib1g-dev ccache clang-format
  # compound files and Open XML packages
  libgsf-1-dev libzip-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  # the window's translations: lupdate and lrelease, and CMake's LinguistTools
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  # tests: GoogleTest, a virtual display for window screenshots
  libgtest-dev libgmock-dev xvfb xauth
  # presentation engine (run time) and its SDK (build time)
  libreoffice-impress-nogui libreoffice-dev libreoffice-dev-common
  # a faster allocator preloaded into the office processes
  libjemalloc2
  # metric-compatible fonts keep layouts from shifting when decks name common office fonts
  fonts-crosextra-carlito fonts-crosextra-caladea fonts-liberation2 fonts-dejavu-core
  # file names in Chinese, Japanese and Korean show in the window instead of boxes
  fonts-noto-cjk
  # opening links, folders and the help document
  xdg-utils
  # scripts/make-samples.sh packs and unpacks the sample decks
  zip unzip
  # the installed layout and the Debian package: validators, man, the package tools
  desktop-file-utils appstream shared-mime-info man-db dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "corvo setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
