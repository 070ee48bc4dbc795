#!/bin/bash
# tarnwell-check as a shell user meets it: which library a name binds, what a
# library in the working directory can do, what signals leave behind, output
# that cannot be written, and the run paths of what the build makes.
#
# usage: verdict-from-the-shell.sh TARNWELL_CHECK FAULTY_LIBRARY CONSTRUCTOR_LIBRARY BINARY...
set -u

check=$1 faulty=$2 constructor=$3
shift 3
binaries=("$@")

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" "$work/tmp"

# Nothing of a run may be left in these two.
expect_clean() {
  local left
  left=$(ls -A "$work/cwd" "$work/tmp" 2>/dev/null | grep -v -e '^$' -e ':$' -e '^libtarnwell.so$' -e '^libfbclient.so.2$')
  [ -z "$left" ] || fail "$1: left behind: $left"
}

# Standard output, its last line, and the exit code, of one run in $work/cwd.
run() {
  (cd "$work/cwd" && TMPDIR="$work/tmp" "$check" "$@" 2>"$work/err" >"$work/out"; code=$?; tail -n 1 "$work/out" >"$work/last"; exit "$code")
}

# --library with a bare name is the file of that name in the working
# directory, not the bundled library the loader would find.
cp "$faulty" "$work/cwd/libtarnwell.so"
TARNWELL_FAULTS="CDOWLong=wrong" run --library libtarnwell.so all
code=$?
[ "$code" = 1 ] || fail "bare --library name: exit $code, not 1"
grep -qx 'Error executing function #8, CDOWLong.' "$work/out" || fail "bare --library name: $(cat "$work/out")"
# Without --library the bundled one is bound, whatever lies in the working directory.
TARNWELL_FAULTS="CDOWLong=wrong" run all
code=$?
[ "$code" = 0 ] || fail "default library from a directory holding another: exit $code: $(cat "$work/last")"
rm "$work/cwd/libtarnwell.so"

# A client library in the working directory is not loaded.
cp "$constructor" "$work/cwd/libfbclient.so.2"
TARNWELL_CONSTRUCTOR_FAULT=exit:7 run all
code=$?
[ "$code" = 0 ] || fail "libfbclient.so.2 in the working directory was loaded: exit $code: $(cat "$work/last")"
rm "$work/cwd/libfbclient.so.2"
expect_clean "bare names"

# A truncated library file faults in the loader (SIGBUS): the line names the file.
head -c 4000 "$faulty" >"$work/cwd/libtarnwell.so"
run --library libtarnwell.so all
code=$?
[ "$code" = 1 ] || fail "truncated library: exit $code, not 1"
# Under a sanitizer its own report ends the process with code 1 or 66.
grep -qE "^Loading $work/cwd/libtarnwell.so (crashed \(signal 7\)|ended the process \(exit code (1|66)\))\.$" "$work/last" \
  || fail "truncated library: $(cat "$work/last")"
rm "$work/cwd/libtarnwell.so"

# A signal during the file pass: the runner ends by that signal, and neither
# the pass's file nor the report's temporary file is left. With job control,
# so that a background job's SIGINT is not ignored from the start.
set -m
for signal in TERM INT HUP; do
  (cd "$work/cwd" && TMPDIR="$work/tmp" TARNWELL_FAULTS="SetDebuggerOutput=hang@2" \
     exec "$check" --library "$faulty" all --junit report.xml >/dev/null 2>&1) &
  runner=$!
  # The pass's file is in the child's own directory, inside $TMPDIR.
  for _ in $(seq 1 500); do
    compgen -G "$work/tmp/*/ful*" >/dev/null && break
    sleep 0.01
  done
  compgen -G "$work/tmp/*/ful*" >/dev/null || fail "SIG$signal: the file pass never started"
  compgen -G "$work/cwd/report.xml.*" >/dev/null || fail "SIG$signal: no report was under way"
  kill -s "$signal" "$runner"
  wait "$runner"
  code=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$code" = "$expected" ] || fail "SIG$signal: exit $code, not $expected"
  expect_clean "SIG$signal"
done
set +m

# Output that cannot be written is the runner's failure, said on standard error.
"$check" weeks >/dev/full 2>"$work/err"
code=$?
[ "$code" = 2 ] || fail "weeks >/dev/full: exit $code, not 2"
grep -q '^tarnwell-check: cannot write standard output' "$work/err" || fail "weeks >/dev/full: $(cat "$work/err")"
"$check" --help >/dev/full 2>/dev/null
[ $? = 2 ] || fail "--help >/dev/full: not exit 2"
# A reader that goes away ends the output quietly, as a pipe ends any
# program: by SIGPIPE (141) before the verdict was out, 0 after it.
# The reader is gone before the first line (a pipe whose read end is
# closed), whatever the machine's load: `| true` could still be reading.
mkfifo "$work/pipe"
exec 7<>"$work/pipe" 8>"$work/pipe"
exec 7<&-
"$check" --library "$faulty" all 2>"$work/err" >&8
code=$?
exec 8>&-
[ "$code" = 141 ] || fail "all | true: exit $code, not 141"
# Nothing but the line naming the sandbox.
said() { grep -v '^tarnwell-check: sandbox: ' "$work/err"; }
[ -z "$(said)" ] || fail "all | true said: $(said)"
for command in list --help "thorough --help"; do
  # shellcheck disable=SC2086
  "$check" $command 2>"$work/err" | head -n 1 >/dev/null
  code=${PIPESTATUS[0]}
  [ "$code" = 0 ] || [ "$code" = 141 ] || fail "$command | head -n 1: exit $code"
  [ -z "$(said)" ] || fail "$command | head -n 1 said: $(said)"
done

# No run path with an empty entry or "." (the working directory).
for binary in "${binaries[@]}"; do
  runpath=$(readelf -d "$binary" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  IFS=: read -r -a entries <<<"$runpath:"
  [ -n "$runpath" ] || continue
  for entry in "${entries[@]}"; do
    case "$entry" in
      "" | . | ./*) fail "$binary: run path '$runpath' has the entry '$entry'" ;;
    esac
  done
  # The trailing ":" added above makes one empty last entry; a real one shows as "::" or a leading ":".
  case "$runpath" in
    :* | *: | *::*) fail "$binary: run path '$runpath' has an empty entry" ;;
  esac
done

[ "$failures" = 0 ] && echo "all shell checks passed"
exit $((failures > 0))
