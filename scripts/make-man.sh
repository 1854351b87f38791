#!/usr/bin/env bash
# Writes the man page pntg.1 to standard output from the built tool's own
# help texts, so that the page says what the tool says: make-man.sh PNTG.
set -euo pipefail
pntg=$1
# Text as roff: backslashes doubled, a leading dot or quote escaped.
roff() { sed -e 's/\\/\\\\/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\&'/" -e 's/-/\\-/g'; }
version=$("$pntg" --version)
cat <<HEAD
.TH PNTG 1 "" "${version}" "User Commands"
.SH NAME
pntg \- read and write MacPaint images through the pntg filter module
.SH SYNOPSIS
.B pntg
[\fB\-\-module\fR \fIPATH\fR] \fICOMMAND\fR [\fIOPTIONS\fR] \fIFILES\fR
.SH DESCRIPTION
.nf
HEAD
"$pntg" --help | roff
echo ".fi"
echo ".SH COMMANDS"
for command in $("$pntg" --help | awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } /^$/ { on = 0 }'); do
  echo ".SS $command"
  echo ".nf"
  "$pntg" "$command" --help | roff
  echo ".fi"
done
cat <<'TAIL'
.SH FILES
.TP
.I libpntg.so
the filter module, looked for beside the executable and in the lib folder
beside its bin folder (\fB\-\-module\fR names another).
.SH EXIT STATUS
0 on success, 1 when a file failed, 2 on bad usage.
TAIL
