#!/usr/bin/env bash
# The installed tree, as a user gets it from cmake --install: installed into
# a temporary prefix, moved elsewhere (nothing may point back into the build
# or the first place), then the tool run from there, the example host built
# against it with pkg-config and run, and the man page and completion
# looked at. install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix=$work/moved
sample=$source/samples/demo.mac

"$prefix/bin/pntg" --version | grep -q '^pntg '
"$prefix/bin/pntg" info "$sample" | grep -q '576 x 720'
"$prefix/bin/pntg" decode --format pbm "$sample" "$work/sample.pbm"
"$prefix/bin/pntg" encode "$work/sample.pbm" "$work/again.mac"

# A host built as its README says, from the installed tree alone.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc $(pkg-config --cflags pntg) -o "$work/host" "$source/examples/minimal_host.c" $(pkg-config --libs pntg) -ldl
"$work/host" "$sample" "$work/host.mac" | grep -q 'saved as'
"$prefix/bin/pntg" decode --format pbm "$work/host.mac" "$work/host.pbm"
cmp "$work/sample.pbm" "$work/host.pbm"

# The example host installed with its CMake project, built against the
# installed tree through find_package(pntg) and run.
cmake -S "$prefix/share/pntg/examples" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$work/example" >/dev/null
"$work/example/minimal_host" "$sample" "$work/cmake-host.mac" | grep -q 'saved as'
"$prefix/bin/pntg" decode --format pbm "$work/cmake-host.mac" "$work/cmake-host.pbm"
cmp "$work/sample.pbm" "$work/cmake-host.pbm"

# The shared libraries carry their major version; the installed programs are
# stripped (a release build's install), keeping what loading them needs.
for library in libpntgsys.so libpntg.so; do
  [ -e "$prefix/lib/$library.1" ]
  readelf -d "$prefix/lib/pntg/$library" | grep -q "SONAME.*\[$library\.1\]"
done
if grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt"; then
  for binary in pntg libpntg.so libpntgsys.so; do
    ! readelf -S "$prefix/lib/pntg/$binary" | grep -q '\.symtab'
  done
fi

# The man page describes every command, with examples and every exit status;
# completion offers the commands, their options and the values of options.
man=$prefix/share/man/man1/pntg.1
for command in info decode encode dither resize show patterns sheet; do
  grep -q "^\.SS $command\$" "$man"
done
for section in SYNOPSIS DESCRIPTION COMMANDS EXAMPLES "EXIT STATUS"; do
  grep -q "^\.SH $section\$" "$man"
done
grep -A1 '^\.B 3$' "$man" | grep -q salvaged
! grep -q '^usage:' "$man"
PATH=$prefix/bin:$PATH bash -c '
  source "$1"
  COMP_WORDS=(pntg enc); COMP_CWORD=1; _pntg; [[ " ${COMPREPLY[*]} " == *" encode "* ]]
  COMP_WORDS=(pntg encode --cont); COMP_CWORD=2; _pntg; [[ " ${COMPREPLY[*]} " == *" --container "* ]]
  COMP_WORDS=(pntg encode --container b); COMP_CWORD=3; _pntg; [[ "${COMPREPLY[*]}" == "bare" ]]
  COMP_WORDS=(pntg encode --dither ""); COMP_CWORD=3; _pntg; [[ " ${COMPREPLY[*]} " == *" atkinson "* ]]
  COMP_WORDS=(pntg resize --method s); COMP_CWORD=3; _pntg; [[ "${COMPREPLY[*]}" == "spline" ]]
  COMP_WORDS=(pntg decode --format p); COMP_CWORD=3; _pntg; [[ " ${COMPREPLY[*]} " == *" pgm "* ]]
  COMP_WORDS=(pntg dither --colors 1); COMP_CWORD=3; _pntg; [[ "${COMPREPLY[*]}" == "16" ]]
' completion "$prefix/share/bash-completion/completions/pntg"
echo "installed tree works"
