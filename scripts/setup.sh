#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the benchmarks and the demo need.
# Idempotent: packages already present are not fetched again; apt-get update runs once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools
  libjpeg62-turbo-dev libpng-dev libtiff-dev libheif-dev liblcms2-dev libexiv2-dev
  libyuv-dev libraw-dev libbenchmark-dev libraw-bin libjpeg-turbo-progs libvips-tools
  openssl ca-certificates tar gzip xvfb xauth x11-apps fonts-dejavu-core fonts-noto-cjk imagemagick
  ffmpeg libopencolorio-dev stress-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${missing[@]}"
fi
