#!/usr/bin/env bash
# Makes a folder of ~200 photo-like pictures (ImageMagick's plasma in the colours of a
# few kinds of scene, of several shapes) and renders it as a labelled wall: the
# picture of the README's quick start.
#   scripts/photo-wall.sh [OUT.png] [ORVANE]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-examples/photo-wall.png}
orvane=${2:-build/release/apps/orvane}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos"

kinds=(beach forest harbour snow sunset meadow city desert lake autumn)
colours=("khaki-deepskyblue" "darkgreen-yellowgreen" "navy-lightslategray" "white-lightsteelblue"
         "orangered-gold" "lawngreen-skyblue" "dimgray-lightgoldenrod" "sandybrown-peru"
         "teal-powderblue" "firebrick-orange")
shapes=("480x320" "480x360" "360x480" "480x270" "400x400")
n=0
for i in $(seq 0 199); do
    k=$((i % ${#kinds[@]}))
    name=$(printf "%03d %s.jpg" "$i" "${kinds[$k]}")
    convert -seed "$((i + 1))" -size "${shapes[$(((i * 3 + i / 15) % 5))]}" "plasma:${colours[$k]}" \
        -blur 0x4 -quality 85 "$work/photos/$name" &
    n=$((n + 1))
    if [ $((n % 8)) -eq 0 ]; then wait; fi
done
wait
export XDG_CACHE_HOME="$work/cache"
"$orvane" import "$work/photos" --labels name -o "$work/scene.json" -q
# The camera drawn back from the start, to show the first ten columns of the wall.
python3 - "$work/scene.json" <<'PY'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["cameras"][0]["position"] = [484, -246, -1700]
json.dump(scene, open(sys.argv[1], "w"))
PY
"$orvane" render "$work/scene.json" -o "$work/wall.png" -q
# A palette of 256 colours, without dithering, keeps the README's picture small.
convert "$work/wall.png" +dither -colors 256 "PNG8:$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
