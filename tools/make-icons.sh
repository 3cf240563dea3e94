#!/usr/bin/env bash
# Draws the program's icon files from res/MAINICON.svg: the 128x128 PNG the
# window and the desktop use, and the Windows icon file that holds that PNG.
set -euo pipefail
cd "$(dirname "$0")/../res"
rsvg-convert --width 128 --height 128 --format png MAINICON.svg >MAINICON.png

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
size=$(stat -c %s MAINICON.png)
{
  le16 0; le16 1; le16 1               # an icon file with one image
  printf '\x80\x80\x00\x00'            # 128 x 128, no palette
  le16 1; le16 32; le32 "$size"; le32 22 # one plane, 32 bits, the PNG right after
  cat MAINICON.png
} >MAINICON.ico
echo "made res/MAINICON.png and res/MAINICON.ico"
