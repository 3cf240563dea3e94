#!/usr/bin/env bash
# Each Windows program is one file: it may import only DLLs that come with
# Windows, never the compiler's runtime (libstdc++, libgcc, libwinpthread).
# Usage: static_imports_test.sh OBJDUMP PROGRAM.exe...
source "$(dirname "$0")/lib.sh"
objdump=$1
shift

# The system DLLs a program here may use. One that is missing here and comes
# with every Windows may be added.
system_dlls=" kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll shell32.dll
  shlwapi.dll ole32.dll oleaut32.dll advapi32.dll msvcrt.dll uxtheme.dll dwmapi.dll
  shcore.dll imm32.dll version.dll ntdll.dll bcrypt.dll ws2_32.dll "

for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  [[ -n "$dlls" ]] || fail "$(basename "$program"): no imports found"
  for dll in $dlls; do
    [[ "$system_dlls" == *" $dll "* || "$dll" == api-ms-win-* ]] ||
      fail "$(basename "$program") needs $dll, which Windows does not have"
  done
  echo "$(basename "$program"): $(echo $dlls)"
done
finish
