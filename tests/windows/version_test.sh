#!/usr/bin/env bash
# The version resource of each program, as Explorer shows it.
# Usage: version_test.sh EMULATOR VERSION_INFO.exe VERSION VENDOR PROGRAM.exe DESCRIPTION...
source "$(dirname "$0")/lib.sh"
wine=$1 version_info=$2 version=$3 vendor=$4
shift 4

while [[ $# -gt 0 ]]; do
  program=$1 description=$2
  shift 2
  name=$(basename "$program")
  "$wine" "$version_info" "$program" </dev/null 2>err | strip_cr >shown
  expected="FixedFileVersion=$version.0
ProductName=Quelvaro
ProductVersion=$version
FileVersion=$version
FileDescription=$description
OriginalFilename=$name
CompanyName=$vendor
LegalCopyright=Copyright (C) $vendor"
  if [[ "$(cat shown)" != "$expected" ]]; then
    fail "$name shows:"
    cat shown err >&2
  fi
done
finish
