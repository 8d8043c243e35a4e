#!/usr/bin/env bash
# Makes the tiny test clips with ffmpeg's lavfi sources into the folder given as $1.
set -euo pipefail
out=${1:?folder}
mkdir -p "$out"
