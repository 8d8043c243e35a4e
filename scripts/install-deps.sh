#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libicu-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg
  # building the ffmpeg with libvmaf (scripts/build-vmaf-ffmpeg.sh)
  meson nasm xxd curl ca-certificates libx264-dev libx265-dev libsvtav1enc-dev libdav1d-dev
  # the status server and its tests
  libasio-dev chromium wrk
  # peers on other networks, in network namespaces of the tests' own
  iproute2
  # the window, its tests under the offscreen platform and a private session bus
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core dbus-daemon xvfb
  # the status page's QR code, and reading it back in the tests
  libqrencode-dev zbar-tools
  sshfs openssh-server openssh-client
  # a volume that folds case, as external drives do (exFAT through FUSE from a loop device)
  exfat-fuse exfatprogs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installiere fehlende Pakete: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
