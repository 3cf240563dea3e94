#!/usr/bin/env bash
# Installs the Debian packages named in the given lists that are not installed yet.
# A package named NAME:i386 brings in the i386 architecture first.
# Usage: tools/install-deps.sh LIST...
set -euo pipefail

missing=()
for list in "$@"; do
  while read -r package; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *'install ok installed'* ]] ||
      missing+=("$package")
  done <"$list"
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
if [[ " ${missing[*]}" == *:i386* ]] && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
# Another apt-get (an unattended upgrade, say) is waited for, not failed on.
lock=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null
