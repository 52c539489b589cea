#!/usr/bin/env bash
# Installs every Debian package the build, the content and the tests need.
# Does nothing when all of them are present.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl1.2-dev libdevil-dev libglew-dev liba52-0.7.4-dev libgl1-mesa-dev
  libgtest-dev googletest
  libcairo2-dev libfreetype-dev libfontconfig-dev libglu1-mesa-dev fonts-dejavu-core
  ffmpeg xvfb xauth xdotool x11-utils gdb libgl1-mesa-dri mesa-utils imagemagick libx11-dev
  clang libclang-rt-14-dev libomp-14-dev llvm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install.sh: run as root or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
