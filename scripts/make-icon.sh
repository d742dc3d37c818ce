#!/usr/bin/env bash
# Draws the Zodado icon (a light-green folder marked "Zo") and writes
# res/zodado.ico, and its second look, shown while hidden files are shown (an
# amber folder marked "Zo" with a sheet standing up out of it, the hidden file
# now in sight), to res/zodado-hidden-shown.ico. Each has 48, 64, 40, 32, 24,
# 20 and 16 px images, 32 bits per pixel: the notification area's sizes at 100, 125, 150, 200 and 250 %
# scaling (16, 20, 24, 32, 40) and the large icon's at 100, 150 and 200 %
# (32, 48, 64), each drawn for its size so that Windows never scales one.
#
# 64, 48, 40 and 32 px are drawn as anti-aliased shapes laid out on the pixel
# grid of their own size; 24, 20 and 16 px are pixel art, so the letters stay
# sharp in the notification area.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "${script_dir}/.." && pwd)"
out_first="${repo_root}/res/zodado.ico"
out_second="${repo_root}/res/zodado-hidden-shown.ico"

# Call Debian's ImageMagick 6 by full path; a different "convert" may be
# earlier on PATH.
CONVERT=/usr/bin/convert

install_imagemagick() {
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! "${sudo[@]}" apt-get install -y imagemagick; then
        "${sudo[@]}" apt-get update
        "${sudo[@]}" apt-get install -y imagemagick
    fi
}

if [ ! -x "$CONVERT" ]; then
    install_imagemagick
fi
if [ ! -x "$CONVERT" ]; then
    echo "make-icon: $CONVERT is still missing after installing imagemagick" >&2
    exit 1
fi

# Palettes shared by every size: the first look, and the second, whose folder
# is amber instead of green. Both keep a dark outline and dark letters on a
# light body, which show on a light taskbar (the outline) and a dark one (the
# body); the sheet of the second look changes the outline of the picture, so
# the two tell apart without their colours too (high contrast, colour blindness).
first_look() {
    OUTLINE='#1c3a1c'   # dark outline
    FILL='#a6e59a'      # light-green folder body
    BACK='#8ed283'      # tab, a shade darker than the body
    SHINE='#c9f3c0'     # highlight along the top of the body
    INK='#0a5c16'       # dark green letters
}
second_look() {
    OUTLINE='#3a2600'   # dark brown outline
    FILL='#ffd45c'      # amber folder body
    BACK='#efb730'      # tab, a shade darker than the body
    SHINE='#ffe89e'     # highlight along the top of the body
    INK='#6b3f00'       # dark brown letters
}
SHEET='#ffffff'         # the sheet standing up out of the second look's folder
LINES='#8a8a8a'         # the lines written on it

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# pixel_art NAME SIZE: reads SIZE rows of SIZE characters from stdin and
# writes NAME.png.  Characters:
#   .  transparent   k  outline   t  tab   h  highlight   g  body   z  letters
#   w  sheet         l  lines on the sheet
pixel_art() {
    local name=$1 size=$2 row n=0
    {
        echo '/* XPM */'
        echo 'static char *icon[] = {'
        echo "\"${size} ${size} 8 1\","
        echo '". c None",'
        echo "\"k c ${OUTLINE}\","
        echo "\"t c ${BACK}\","
        echo "\"h c ${SHINE}\","
        echo "\"g c ${FILL}\","
        echo "\"z c ${INK}\","
        echo "\"w c ${SHEET}\","
        echo "\"l c ${LINES}\","
        while IFS= read -r row; do
            if [ "${#row}" -ne "$size" ]; then
                echo "make-icon: ${name}: row $((n + 1)) is ${#row} pixels wide, expected ${size}" >&2
                exit 1
            fi
            echo "\"${row}\","
            n=$((n + 1))
        done
        echo '};'
    } > "${work}/${name}.xpm"
    if [ "$n" -ne "$size" ]; then
        echo "make-icon: ${name}: ${n} rows, expected ${size}" >&2
        exit 1
    fi
    "$CONVERT" "${work}/${name}.xpm" -alpha on "PNG32:${work}/${name}.png"
}

# Geometry notes for the drawn sizes, as ImageMagick 6 renders them:
#  - filled shapes use pixel-centre coordinates: an edge at x = 10 covers
#    pixel 10 fully and leaves pixel 9 untouched, so straight edges placed on
#    integers come out sharp and only slanted or curved edges get blended;
#  - strokes bleed about 0.1 px per side, so a 2 px outline is drawn 1.8 wide
#    on half-integers and a 1 px outline 0.9 wide on integers.

draw_64() {
    local sheet=()
    if [ "$look" = second ]; then
        sheet=(-fill "$SHEET" -stroke "$OUTLINE" -strokewidth 1.8 -draw 'rectangle 34.5,3.5 53.5,24'
               -stroke none -fill "$LINES" -draw 'rectangle 38,8 49,9' -draw 'rectangle 38,12 46,13' -stroke none)
    fi
    local folder='M 3.5,12.5 Q 3.5,8.5 7.5,8.5 L 22.5,8.5 L 30.5,16.5 L 56.5,16.5
                  Q 60.5,16.5 60.5,20.5 L 60.5,51.5 Q 60.5,55.5 56.5,55.5
                  L 7.5,55.5 Q 3.5,55.5 3.5,51.5 Z'
    "$CONVERT" -size 64x64 xc:none \
        -stroke none -fill "$BACK" -draw "path '${folder}'" \
        "${sheet[@]}" \
        -fill "$FILL" -draw 'rectangle 5,18 59,54' \
        -fill "$SHINE" -draw 'rectangle 5,18 59,19' \
        -fill none -stroke "$OUTLINE" -strokewidth 1.8 -draw "path '${folder}'" \
        -stroke none -fill "$INK" \
        -draw 'polygon 13,25 31,25 31,29 19,43 31,43 31,47 13,47 13,43 25,29 13,29' \
        -fill none -stroke "$INK" -strokewidth 4 -draw 'ellipse 42.5,39.5 5.6,5.6 0,360' \
        "PNG32:${work}/${look}-64.png"
}

draw_48() {
    local sheet=()
    if [ "$look" = second ]; then
        sheet=(-fill "$SHEET" -stroke "$OUTLINE" -strokewidth 1.8 -draw 'rectangle 26.5,2.5 40.5,18'
               -stroke none -fill "$LINES" -draw 'rectangle 29,6 37,7' -draw 'rectangle 29,9 34,10' -stroke none)
    fi
    local folder='M 2.5,9.5 Q 2.5,6.5 5.5,6.5 L 16.5,6.5 L 22.5,12.5 L 41.5,12.5
                  Q 44.5,12.5 44.5,15.5 L 44.5,38.5 Q 44.5,41.5 41.5,41.5
                  L 5.5,41.5 Q 2.5,41.5 2.5,38.5 Z'
    "$CONVERT" -size 48x48 xc:none \
        -stroke none -fill "$BACK" -draw "path '${folder}'" \
        "${sheet[@]}" \
        -fill "$FILL" -draw 'rectangle 4,14 43,40' \
        -fill "$SHINE" -draw 'rectangle 4,14 43,15' \
        -fill none -stroke "$OUTLINE" -strokewidth 1.8 -draw "path '${folder}'" \
        -stroke none -fill "$INK" \
        -draw 'polygon 10,19 23,19 23,22 14,32 23,32 23,35 10,35 10,32 19,22 10,22' \
        -fill none -stroke "$INK" -strokewidth 3 -draw 'ellipse 31.5,29.5 4.4,4.4 0,360' \
        "PNG32:${work}/${look}-48.png"
}

draw_40() {
    local sheet=()
    if [ "$look" = second ]; then
        sheet=(-fill "$SHEET" -stroke "$OUTLINE" -strokewidth 1.8 -draw 'rectangle 21.5,1.5 33.5,16'
               -stroke none -fill "$LINES" -draw 'rectangle 24,4 31,5' -draw 'rectangle 24,7 29,8' -stroke none)
    fi
    local folder='M 2.5,8.5 Q 2.5,5.5 5.5,5.5 L 13.5,5.5 L 18.5,10.5 L 34.5,10.5
                  Q 37.5,10.5 37.5,13.5 L 37.5,31.5 Q 37.5,34.5 34.5,34.5
                  L 5.5,34.5 Q 2.5,34.5 2.5,31.5 Z'
    "$CONVERT" -size 40x40 xc:none \
        -stroke none -fill "$BACK" -draw "path '${folder}'" \
        "${sheet[@]}" \
        -fill "$FILL" -draw 'rectangle 4,12 36,33' \
        -fill "$SHINE" -draw 'rectangle 4,12 36,13' \
        -fill none -stroke "$OUTLINE" -strokewidth 1.8 -draw "path '${folder}'" \
        -stroke none -fill "$INK" \
        -draw 'polygon 8,16 19,16 19,19 12,26 19,26 19,29 8,29 8,26 15,19 8,19' \
        -fill none -stroke "$INK" -strokewidth 2.6 -draw 'ellipse 26.5,24.5 3.5,3.5 0,360' \
        "PNG32:${work}/${look}-40.png"
}

draw_32() {
    local sheet=()
    if [ "$look" = second ]; then
        sheet=(-fill "$SHEET" -stroke "$OUTLINE" -strokewidth 0.9 -draw 'rectangle 16,1 27,12'
               -stroke none -fill "$LINES" -draw 'rectangle 18,3 25,3' -draw 'rectangle 18,5 23,5' -stroke none)
    fi
    local folder='M 1,6 Q 1,4 3,4 L 10,4 L 14,8 L 28,8 Q 30,8 30,10 L 30,26
                  Q 30,28 28,28 L 3,28 Q 1,28 1,26 Z'
    "$CONVERT" -size 32x32 xc:none \
        -stroke none -fill "$BACK" -draw "path '${folder}'" \
        "${sheet[@]}" \
        -fill "$FILL" -draw 'rectangle 2,9 29,27' \
        -fill "$SHINE" -draw 'rectangle 2,9 29,9' \
        -fill none -stroke "$OUTLINE" -strokewidth 0.9 -draw "path '${folder}'" \
        -stroke none -fill "$INK" \
        -draw 'polygon 6,13 15,13 15,15 9,21 15,21 15,23 6,23 6,21 12,15 6,15' \
        -fill none -stroke "$INK" -strokewidth 2 -draw 'ellipse 21.5,19.5 2.9,2.9 0,360' \
        "PNG32:${work}/${look}-32.png"
}

draw_24() {
    if [ "$look" = second ]; then
        pixel_art second-24 24 <<'ART'
............kkkkkkkkkk..
............kwwwwwwwwk..
............kwllllllwk..
.kkkkkkkkk..kwwwwwwwwk..
ktttttttttk.kwllllwwwk..
kttttttttttkkwwwwwwwwk..
ktttttttttttkkkkkkkkkkk.
khhhhhhhhhhhhhhhhhhhhhhk
kggggggggggggggggggggggk
kgggzzzzzzzzgggggggggggk
kgggzzzzzzzzgggggggggggk
kggggggggzzzgggggggggggk
kgggggggzzzggggzzzgggggk
kggggggzzzggggzzzzzggggk
kgggggzzzggggzzgggzzgggk
kggggzzzgggggzzgggzzgggk
kgggzzzggggggzzgggzzgggk
kgggzzzzzzzzggzzzzzggggk
kgggzzzzzzzzgggzzzgggggk
kggggggggggggggggggggggk
kggggggggggggggggggggggk
.kkkkkkkkkkkkkkkkkkkkkk.
........................
........................
ART
        return
    fi
    pixel_art first-24 24 <<'ART'
........................
........................
........................
.kkkkkkkkk..............
ktttttttttk.............
kttttttttttk............
ktttttttttttkkkkkkkkkkk.
khhhhhhhhhhhhhhhhhhhhhhk
kggggggggggggggggggggggk
kgggzzzzzzzzgggggggggggk
kgggzzzzzzzzgggggggggggk
kggggggggzzzgggggggggggk
kgggggggzzzggggzzzgggggk
kggggggzzzggggzzzzzggggk
kgggggzzzggggzzgggzzgggk
kggggzzzgggggzzgggzzgggk
kgggzzzggggggzzgggzzgggk
kgggzzzzzzzzggzzzzzggggk
kgggzzzzzzzzgggzzzgggggk
kggggggggggggggggggggggk
kggggggggggggggggggggggk
.kkkkkkkkkkkkkkkkkkkkkk.
........................
........................
ART
}

draw_20() {
    if [ "$look" = second ]; then
        pixel_art second-20 20 <<'ART'
..........kkkkkkkk..
..........kwwwwwwk..
.kkkkkkk..kwllllwk..
ktttttttk.kwwwwwwk..
kttttttttkkkkkkkkkk.
khhhhhhhhhhhhhhhhhhk
kggggggggggggggggggk
kgzzzzzzzggggggggggk
kgzzzzzzzggggggggggk
kgggggzzzgggzzzzgggk
kggggzzzgggzzggzzggk
kggzzzgggggzzggzzggk
kgzzzggggggzzggzzggk
kgzzzzzzzggzzggzzggk
kgzzzzzzzgggzzzzgggk
kggggggggggggggggggk
kggggggggggggggggggk
.kkkkkkkkkkkkkkkkkk.
....................
....................
ART
        return
    fi
    pixel_art first-20 20 <<'ART'
....................
....................
.kkkkkkk............
ktttttttk...........
kttttttttkkkkkkkkkk.
khhhhhhhhhhhhhhhhhhk
kggggggggggggggggggk
kgzzzzzzzggggggggggk
kgzzzzzzzggggggggggk
kgggggzzzgggzzzzgggk
kggggzzzgggzzggzzggk
kggzzzgggggzzggzzggk
kgzzzggggggzzggzzggk
kgzzzzzzzggzzggzzggk
kgzzzzzzzgggzzzzgggk
kggggggggggggggggggk
kggggggggggggggggggk
.kkkkkkkkkkkkkkkkkk.
....................
....................
ART
}

draw_16() {
    if [ "$look" = second ]; then
        pixel_art second-16 16 <<'ART'
........kkkkkkk.
........kwwwwwk.
.kkkkkk.kwllwwk.
kttttttkkwwwwwk.
ktttttttkkkkkkk.
khhhhhhhhhhhhhhk
kgzzzzzzgggggggk
kgggggzzgggggggk
kggggzzggzzzgggk
kgggzzggzzgzzggk
kggzzgggzzgzzggk
kgzzggggzzgzzggk
kgzzzzzzgzzzgggk
kggggggggggggggk
.kkkkkkkkkkkkkk.
................
ART
        return
    fi
    pixel_art first-16 16 <<'ART'
................
................
.kkkkkk.........
kttttttk........
ktttttttkkkkkkk.
khhhhhhhhhhhhhhk
kgzzzzzzgggggggk
kgggggzzgggggggk
kggggzzggzzzgggk
kgggzzggzzgzzggk
kggzzgggzzgzzggk
kgzzggggzzgzzggk
kgzzzzzzgzzzgggk
kggggggggggggggk
.kkkkkkkkkkkkkk.
................
ART
}

# 48 first: the About box shows the group's first image at its own size
# (SS_REALSIZEIMAGE), and its picture is laid out for 48.
sizes=(48 64 40 32 24 20 16)
for look in first second; do
    "${look}_look"
    for size in "${sizes[@]}"; do
        "draw_${size}"
    done
done

# Every image as a 32-bit RGBA PNG, stored PNG-compressed in the .ico (read
# by Windows since Vista): a quarter of the size of bitmap entries, which
# matters in an exe of a few dozen KiB. Rows unfiltered, which these few flat
# colours compress best (5 % smaller than the default filters).
write_ico() {
    local look=$1 out=$2 size
    mkdir -p "$(dirname "$out")"
    for size in "${sizes[@]}"; do
        "$CONVERT" "${work}/${look}-${size}.png" -define png:color-type=6 -define png:bit-depth=8 \
            -define png:compression-level=9 -define png:compression-filter=0 -define png:compression-strategy=0 \
            -strip "${work}/rgba-${look}-${size}.png"
    done
    python3 - "$out" "$work" "$look" "${sizes[@]}" <<'PY'
import struct, sys
out, work, look, sizes = sys.argv[1], sys.argv[2], sys.argv[3], [int(size) for size in sys.argv[4:]]
images = [open(f"{work}/rgba-{look}-{size}.png", "rb").read() for size in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries = b""
for size, data in zip(sizes, images):
    # width, height, colours, reserved, planes, bits per pixel, bytes, offset
    entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, "wb") as ico:
    ico.write(header + entries + b"".join(images))
PY
    echo "make-icon: wrote ${out}"
}
write_ico first "$out_first"
write_ico second "$out_second"
