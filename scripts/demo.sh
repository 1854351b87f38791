#!/usr/bin/env bash
# The demo of ./run.sh: describes samples/demo.mac, decodes it to PNG and
# encodes that PNG back to MacPaint, in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
pntg=${1:-build/release/pntg}
out=build/demo
mkdir -p "$out"
echo "\$ pntg info samples/demo.mac"
"$pntg" info samples/demo.mac
echo "\$ pntg decode samples/demo.mac $out/demo.png"
"$pntg" decode samples/demo.mac "$out/demo.png"
echo "\$ pntg encode $out/demo.png $out/demo-again.mac"
"$pntg" encode "$out/demo.png" "$out/demo-again.mac"
"$pntg" info "$out/demo-again.mac"
echo
echo "Decoded picture: $out/demo.png"
echo "Encoded again:   $out/demo-again.mac"
