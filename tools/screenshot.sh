#!/usr/bin/env bash
# Renders the window after one typical use into docs/window.png, drawn by the
# program's own code (QWidget::grab) on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh tools/packages-run.txt tools/packages-test.txt
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target window_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/release/tests/ui/qt/window_screenshot docs/window.png
echo "wrote docs/window.png"
