#!/usr/bin/env bash
# Builds an ffmpeg and ffprobe that have the libvmaf filter (Debian 12's ffmpeg lacks it), so the
# quality search can measure for real.
#
#   build-vmaf-ffmpeg.sh [PREFIX]
#
# PREFIX defaults to a cache folder outside the checkout; a build there is reused as long as its
# stamp is present. `sudo scripts/build-vmaf-ffmpeg.sh /usr/local` installs the two programs where
# Quorrin looks before /usr/bin. Only PREFIX/bin/ffmpeg and PREFIX/bin/ffprobe are installed:
# libvmaf is linked in statically and never lands in PREFIX.
#
# Sources: the tarballs in QUORRIN_VENDOR_DIR (default: ../shared/vendor beside the checkout),
# else the same releases downloaded from their upstream homes; both are checked against their sha256.
# Exit status: 0 built (or already built), 3 the sources cannot be had (no copy and no network),
# anything else the build failed. No stamp is written unless every step succeeded.
set -euo pipefail

# All in one function, so that the whole script is read before the long build starts.
main() {

  checkout=$(cd "$(dirname "$0")/.." && pwd)
  prefix=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/quorrin/ffmpeg-vmaf}
  vendor=${QUORRIN_VENDOR_DIR:-$checkout/../shared/vendor}
  jobs=${QUORRIN_BUILD_JOBS:-$(nproc)}

  vmaf_version=2.3.1
  vmaf_file=vmaf-$vmaf_version.tar.xz
  vmaf_sha=d20cb3f580b4544381a28d8e3cacb824db4c427ded9cca2883d82a3e1acb2913
  # Upstream publishes the release as a GitHub source archive (gzip, the whole repository), which
  # differs from the trimmed copy above in its bytes, not in the files that are built.
  vmaf_url=https://github.com/Netflix/vmaf/archive/v$vmaf_version.tar.gz
  vmaf_url_sha=8d60b1ddab043ada25ff11ced821da6e0c37fd7730dd81c24f1fc12be7293ef2

  ffmpeg_version=5.1.9
  ffmpeg_file=ffmpeg-$ffmpeg_version.tar.xz
  ffmpeg_sha=d9b593bb2ba93d4b50f74177e0cdcd41747e708596367deed0c30348a71dd176
  ffmpeg_url=https://ffmpeg.org/releases/$ffmpeg_file
  ffmpeg_url_sha=$ffmpeg_sha

  ffmpeg_options=(
    --disable-doc --disable-ffplay --enable-gpl
    --enable-libx264 --enable-libx265 --enable-libsvtav1 --enable-libdav1d --enable-libvmaf
  )

  # The stamp names exactly what was built, so a changed recipe builds anew.
  stamp=$prefix/share/quorrin/vmaf-ffmpeg.stamp
  recipe="libvmaf $vmaf_version $vmaf_sha; ffmpeg $ffmpeg_version $ffmpeg_sha; ${ffmpeg_options[*]}"

  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] \
     && [ -x "$prefix/bin/ffmpeg" ] && [ -x "$prefix/bin/ffprobe" ]; then
    echo "ffmpeg mit libvmaf ist bereits gebaut: $prefix/bin"
    exit 0
  fi

  work=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-vmaf-build.XXXXXX")
  trap 'rm -rf "$work"' EXIT

  # fetch NAME VENDOR_FILE SHA URL URL_SHA: prints the path of a checked tarball, or fails with 3.
  fetch() {
    local name=$1 file=$2 sha=$3 url=$4 url_sha=$5
    if [ -f "$vendor/$file" ]; then
      if ! echo "$sha  $vendor/$file" | sha256sum --check --status; then
        echo "Prüfsumme falsch: $vendor/$file" >&2
        return 1
      fi
      echo "$vendor/$file"
      return 0
    fi
    local target=$work/$(basename "$url")
    echo "Lade $name von $url" >&2
    if command -v curl >/dev/null; then
      curl -fsSL --retry 2 --connect-timeout 20 -o "$target" "$url" || return 3
    elif command -v wget >/dev/null; then
      wget -q -T 20 -O "$target" "$url" || return 3
    else
      echo "Weder curl noch wget vorhanden." >&2
      return 3
    fi
    if ! echo "$url_sha  $target" | sha256sum --check --status; then
      echo "Prüfsumme falsch: $url" >&2
      return 1
    fi
    echo "$target"
  }

  status=0
  vmaf_tar=$(fetch libvmaf "$vmaf_file" "$vmaf_sha" "$vmaf_url" "$vmaf_url_sha") || status=$?
  [ "$status" -eq 0 ] && { ffmpeg_tar=$(fetch ffmpeg "$ffmpeg_file" "$ffmpeg_sha" "$ffmpeg_url" "$ffmpeg_url_sha") || status=$?; }
  if [ "$status" -ne 0 ]; then
    [ "$status" -eq 3 ] && echo "Die Quellen für ffmpeg mit libvmaf fehlen (weder in $vendor noch herunterladbar)." >&2
    exit "$status"
  fi

  # libvmaf: static, with its models built in, into a private prefix inside the build folder.
  mkdir -p "$work/src"
  tar -xaf "$vmaf_tar" -C "$work/src"
  tar -xaf "$ffmpeg_tar" -C "$work/src"
  vmaf_src=$work/src/vmaf-$vmaf_version/libvmaf # both archives unpack into vmaf-<version>/
  ffmpeg_src=$work/src/ffmpeg-$ffmpeg_version
  vmaf_prefix=$work/libvmaf
  # Meson reads libvmaf/test/meson.build even with the tests off.
  mkdir -p "$vmaf_src/test" && touch -a "$vmaf_src/test/meson.build"

  echo "Baue libvmaf $vmaf_version"
  meson setup "$work/libvmaf-build" "$vmaf_src" --buildtype=release --default-library=static \
    -Denable_tests=false -Denable_docs=false -Dbuilt_in_models=true -Denable_float=true \
    --prefix="$vmaf_prefix" --libdir=lib >"$work/libvmaf.log" 2>&1 \
    || { tail -n 30 "$work/libvmaf.log" >&2; exit 1; }
  ninja -C "$work/libvmaf-build" -j "$jobs" install >>"$work/libvmaf.log" 2>&1 \
    || { tail -n 30 "$work/libvmaf.log" >&2; exit 1; }

  echo "Baue ffmpeg $ffmpeg_version (dauert einige Minuten)"
  (
    cd "$ffmpeg_src"
    PKG_CONFIG_PATH=$vmaf_prefix/lib/pkgconfig ./configure --prefix="$prefix" "${ffmpeg_options[@]}" \
      --extra-ldflags="-L$vmaf_prefix/lib" --extra-libs='-lstdc++ -lm -lpthread'
    make -j "$jobs"
  ) >"$work/ffmpeg.log" 2>&1 || { tail -n 30 "$work/ffmpeg.log" >&2; exit 1; }

  # The freshly built programs must have what the quality search needs before they are installed.
  # (The lists are read whole first: grep -q would close the pipe early and fail the pipeline.)
  filters=$("$ffmpeg_src/ffmpeg" -hide_banner -filters 2>/dev/null)
  encoders=$("$ffmpeg_src/ffmpeg" -hide_banner -encoders 2>/dev/null)
  decoders=$("$ffmpeg_src/ffmpeg" -hide_banner -decoders 2>/dev/null)
  grep -qw libvmaf <<<"$filters" || { echo "Das gebaute ffmpeg hat keinen libvmaf-Filter." >&2; exit 1; }
  for encoder in libx265 libsvtav1; do
    grep -qw "$encoder" <<<"$encoders" || { echo "Das gebaute ffmpeg hat keinen Encoder $encoder." >&2; exit 1; }
  done
  # ffmpeg's own AV1 decoder needs hardware: without libdav1d no AV1 sample could be compared.
  grep -qw libdav1d <<<"$decoders" || { echo "Das gebaute ffmpeg hat keinen Decoder libdav1d." >&2; exit 1; }

  mkdir -p "$prefix/bin" "$(dirname "$stamp")"
  rm -f "$stamp"
  make -C "$ffmpeg_src" install-progs >>"$work/ffmpeg.log" 2>&1 \
    || { tail -n 30 "$work/ffmpeg.log" >&2; exit 1; }
  printf '%s\n' "$recipe" >"$stamp"
  echo "ffmpeg mit libvmaf gebaut: $prefix/bin"
}

main "$@"; exit
