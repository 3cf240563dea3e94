#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks what landed there the
# way the desktop and the package tools will read it.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.quelvaro.Quelvaro
for file in bin/quelvaro bin/quelvaro-cli share/applications/$id.desktop \
  share/metainfo/$id.metainfo.xml share/icons/hicolor/128x128/apps/$id.png \
  share/icons/hicolor/scalable/apps/$id.svg share/man/man1/quelvaro-cli.1.gz; do
  [[ -f $prefix/$file ]] || fail "$file was not installed"
done
[[ -x $prefix/bin/quelvaro && -x $prefix/bin/quelvaro-cli ]] || fail "the programs are not executable"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
grep -qx 'Exec=quelvaro' "$prefix/share/applications/$id.desktop" || fail "Exec line"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"

page=$(MANWIDTH=100 man -l "$prefix/share/man/man1/quelvaro-cli.1.gz" 2>&1) || fail "man page"
for word in quelvaro-cli --heading --every --gap --lf --output; do
  grep -q -- "$word" <<<"$page" || fail "the man page does not mention $word"
done

installed_version=$("$prefix/bin/quelvaro-cli" --version)
grep -qF "$version" <<<"$installed_version" || fail "--version said '$installed_version'"
printf 'a\r\nb\r\n' | "$prefix/bin/quelvaro-cli" -H H | cmp - <(printf 'H\r\na\r\nH\r\nb\r\n') ||
  fail "the installed quelvaro-cli does not interleave"
echo "installed tree checked: $prefix"
