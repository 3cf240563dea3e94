# shellcheck shell=bash
# The locale the Windows programs run in under Wine. Wine takes the Unix
# locale a program is started in for its Windows locale and code pages
# (C.UTF-8: English Windows, code page 1252; zh_CN.UTF-8: Chinese Windows,
# code page 936, as most of the program's users have it), and reads the
# arguments and file names it is given in that locale's character set.
# Sourced by the scripts that start Wine; then use_wine_locale NAME.

# use_wine_locale NAME: the programs Wine starts from here on run in the
# locale NAME. Fails, saying so, when the system has not generated it: Wine
# would then read every argument as ASCII, and a Chinese heading would arrive
# mangled without any error.
use_wine_locale() {
  if [[ $(LC_ALL=$1 locale charmap 2>/dev/null) != UTF-8 ]]; then
    echo "FAIL: the locale $1 is not generated on this system (locale -a lists" \
      "$(locale -a 2>/dev/null | tr '\n' ' ')); Wine would read the arguments as ASCII." \
      "tools/test-windows.sh generates it, as root: localedef -i ${1%%.*} -f UTF-8 $1" >&2
    return 1
  fi
  export LC_ALL=$1
  unset LANGUAGE
}
