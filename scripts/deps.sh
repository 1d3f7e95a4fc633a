#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need, and only those that are missing. Runs apt-get update once, and only
# when a package cannot be found without it.
set -euo pipefail

packages=(
  # build
  cmake make g++ pkg-config
  # archive library tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev liblzma-dev libdeflate-dev
  # the show: display, sound, module player, setup dialog, pictures
  libsdl2-dev libx11-dev libopenmpt-dev libgtk-3-dev libjpeg62-turbo-dev libpng-dev
  libfreetype-dev fonts-dejavu-core
  # tests of the program itself: a virtual display, key presses, real modules
  xvfb xauth xdotool cuyo-data biniax2-data
  # a sound server of the tests' own, killed and started again under the music
  pulseaudio
  # rendering to video, fuzzing, leak checks
  ffmpeg clang valgrind
  # the package and the checks of what it installs
  dpkg-dev file man-db desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
if ! "${sudo[@]}" apt-get install -y -q "${missing[@]}"; then
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi
