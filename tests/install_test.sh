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

# The man page names every command; completion offers them and their options.
for command in info decode encode dither; do
  grep -q "^\.SS $command\$" "$prefix/share/man/man1/pntg.1"
done
PATH=$prefix/bin:$PATH bash -c '
  source "$1"
  COMP_WORDS=(pntg enc); COMP_CWORD=1; _pntg; [[ " ${COMPREPLY[*]} " == *" encode "* ]]
  COMP_WORDS=(pntg encode --cont); COMP_CWORD=2; _pntg; [[ " ${COMPREPLY[*]} " == *" --container "* ]]
' completion "$prefix/share/bash-completion/completions/pntg"
echo "installed tree works"
