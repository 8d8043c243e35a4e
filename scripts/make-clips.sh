#!/usr/bin/env bash
# Makes the tiny test clips with ffmpeg's lavfi sources into the folder given as $1.
#
#   make-clips.sh FOLDER          every clip below (skips those that exist)
#
# Clips (128x72, 25 fps, H.264 unless noted):
#   plain.mkv        2 s, stereo AAC "eng" (default): the ordinary file to convert
#   tracks.mkv       2 s, four audio tracks and three subtitle tracks, one attachment:
#                      a:0 AAC stereo deu "Deutsch" default    a:1 AC3 5.1 eng "English"
#                      a:2 AAC stereo deu "Kommentar" with the comment disposition
#                      a:3 AAC mono deu "Hörfilm" (no disposition: commentary by its title)
#                      s:0 SubRip deu "Deutsch" default        s:1 SubRip eng "English" forced
#                      s:2 ASS fre (no title)                  t:0 a font attachment (dummy.ttf)
#   subtitles.mp4    2 s, stereo AAC deu, mov_text subtitles deu and eng (forced)
#   surround.mkv     1 s, AAC 7.1 at 96 kHz
#   flac.mkv         1 s, FLAC stereo
#   odd-size.mkv     1 s, 321x241 4:4:4 H.264 (10-bit 4:2:0 encoders refuse odd sizes), no audio
#   interlaced.ts    1 s, 720x576 top-field-first interlaced MPEG-2 in MPEG-TS, MP2 stereo
#   hdr.mkv          1 s, 10-bit HEVC tagged PQ / BT.2020, stereo AAC
#   no-video.mkv     1 s, audio only (AAC stereo)
#   not-a-video.mkv  text bytes with a video name: ffprobe refuses it
#   long.mkv         60 s, 128x72 at 10 fps, mono AAC: for timing and sample placement
set -euo pipefail
out=${1:?folder}
mkdir -p "$out"
work="$out/.work"
mkdir -p "$work"

ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
video="testsrc2=size=128x72:rate=25"
x264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)

# Each clip is written under a hidden name and renamed when complete, so a run that was cut off
# never leaves a half-written clip that a later run would take as done.
clip() {
    local name=$1
    shift
    [ -e "$out/$name" ] && return 0
    local tmp="$out/.partial-$name"
    "${ff[@]}" "$@" "$tmp"
    mv "$tmp" "$out/$name"
}

sine() { # sine FREQUENCY SECONDS [RATE]
    echo "sine=frequency=$1:duration=$2:sample_rate=${3:-48000}"
}

printf '1\n00:00:00,000 --> 00:00:01,500\nHallo Welt\n\n' >"$work/deu.srt"
printf '1\n00:00:00,200 --> 00:00:01,800\nHello world\n\n' >"$work/eng.srt"
printf '1\n00:00:00,000 --> 00:00:01,000\nBonjour\n\n' >"$work/fre.srt"
printf 'not a real font, only bytes to attach\n' >"$work/dummy.ttf"

pids=()

clip plain.mkv -f lavfi -i "$video:duration=2" -f lavfi -i "$(sine 440 2)" \
    "${x264[@]}" -c:a aac -b:a 96k -ac 2 -metadata:s:a:0 language=eng -disposition:a:0 default &
pids+=($!)

clip tracks.mkv -f lavfi -i "$video:duration=2" \
    -f lavfi -i "$(sine 440 2)" -f lavfi -i "$(sine 550 2)" -f lavfi -i "$(sine 660 2)" \
    -f lavfi -i "$(sine 770 2)" -i "$work/deu.srt" -i "$work/eng.srt" -i "$work/fre.srt" \
    -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -map 5:s -map 6:s -map 7:s \
    "${x264[@]}" -c:a:0 aac -ac:a:0 2 -c:a:1 ac3 -ac:a:1 6 -c:a:2 aac -ac:a:2 2 -c:a:3 aac -ac:a:3 1 \
    -c:s:0 subrip -c:s:1 subrip -c:s:2 ass \
    -attach "$work/dummy.ttf" -metadata:s:t:0 mimetype=font/ttf -metadata:s:t:0 filename=dummy.ttf \
    -metadata:s:a:0 language=deu -metadata:s:a:0 title=Deutsch \
    -metadata:s:a:1 language=eng -metadata:s:a:1 title=English \
    -metadata:s:a:2 language=deu -metadata:s:a:2 title=Kommentar \
    -metadata:s:a:3 language=deu -metadata:s:a:3 title=Hörfilm \
    -metadata:s:s:0 language=deu -metadata:s:s:0 title=Deutsch \
    -metadata:s:s:1 language=eng -metadata:s:s:1 title=English \
    -metadata:s:s:2 language=fre \
    -disposition:a:0 default -disposition:a:1 0 -disposition:a:2 comment -disposition:a:3 0 \
    -disposition:s:0 default -disposition:s:1 forced -disposition:s:2 0 &
pids+=($!)

clip subtitles.mp4 -f lavfi -i "$video:duration=2" -f lavfi -i "$(sine 440 2)" \
    -i "$work/deu.srt" -i "$work/eng.srt" -map 0:v -map 1:a -map 2:s -map 3:s \
    "${x264[@]}" -c:a aac -ac 2 -c:s mov_text \
    -metadata:s:a:0 language=deu -metadata:s:s:0 language=deu -metadata:s:s:1 language=eng \
    -disposition:s:0 default -disposition:s:1 forced &
pids+=($!)

clip surround.mkv -f lavfi -i "$video:duration=1" \
    -f lavfi -i "aevalsrc=$(printf 'sin(%d*2*PI*t)|' 220 330 440 550 660 770 880 990 | sed 's/|$//'):s=96000:c=7.1:d=1" \
    "${x264[@]}" -c:a aac -b:a 256k &
pids+=($!)

clip flac.mkv -f lavfi -i "$video:duration=1" -f lavfi -i "$(sine 440 1)" "${x264[@]}" -c:a flac -ac 2 &
pids+=($!)

# testsrc2 would round the size to even; a plain colour in 4:4:4 keeps 321x241.
clip odd-size.mkv -f lavfi -i "color=c=red:s=321x241:r=25:d=1,format=yuv444p" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv444p &
pids+=($!)

clip interlaced.ts -f lavfi -i "testsrc2=size=720x576:rate=25:duration=1" -f lavfi -i "$(sine 440 1)" \
    -c:v mpeg2video -flags +ilme+ildct -top 1 -field_order tt -b:v 2M -c:a mp2 -ac 2 &
pids+=($!)

clip hdr.mkv -f lavfi -i "$video:duration=1" -f lavfi -i "$(sine 440 1)" \
    -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=error \
    -color_trc smpte2084 -color_primaries bt2020 -colorspace bt2020nc -c:a aac -ac 2 &
pids+=($!)

clip no-video.mkv -f lavfi -i "$(sine 440 1)" -c:a aac -ac 2 &
pids+=($!)

clip long.mkv -f lavfi -i "testsrc2=size=128x72:rate=10:duration=60" -f lavfi -i "$(sine 440 60 24000)" \
    "${x264[@]}" -c:a aac -b:a 32k -ac 1 &
pids+=($!)

if [ ! -e "$out/not-a-video.mkv" ]; then
    printf 'Dies ist kein Video, nur Text mit einem Videonamen.\n' >"$out/.partial-not-a-video.mkv"
    mv "$out/.partial-not-a-video.mkv" "$out/not-a-video.mkv"
fi

failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
rm -rf "$work"
exit $failed
