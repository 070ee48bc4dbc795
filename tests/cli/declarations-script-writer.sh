#!/usr/bin/env bash
# The declaration script writer: an option is answered or refused, never
# taken for the file to write.
set -u
writer=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

out=$("$writer" --help) || fail "--help exits $?"
[ "$out" = "usage: tarnwell-declarations OUTPUT" ] || fail "--help printed '$out'"
for bad in --version -x ""; do
  "$writer" "$bad" 2>/dev/null && fail "'$bad' was accepted"
done
"$writer" a b 2>/dev/null && fail "two names were accepted"
[ -z "$(ls -A)" ] || fail "files left: $(ls -A)"

"$writer" tarnwell.sql || fail "writing a script exits $?"
grep -q "DECLARE EXTERNAL FUNCTION" tarnwell.sql || fail "the script declares nothing"
[ "$(ls -A)" = tarnwell.sql ] || fail "files left: $(ls -A)"
echo ok
