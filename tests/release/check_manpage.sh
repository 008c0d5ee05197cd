#!/usr/bin/env bash
# check_manpage.sh PAGE ZKPACK: the gzipped manual page renders without a groff warning and
# describes every command that zkpack --help lists.
set -euo pipefail
page=$1
zkpack=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(zcat "$page" | groff -man -z -ww 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(zcat "$page" | groff -man -Tascii 2>/dev/null | sed 's/.\x08//g' | tr -s ' ')
for prefix in "" "dpack "; do
    # shellcheck disable=SC2086
    for command in $("$zkpack" $prefix--help | awk '/^  [a-z]/ { print $1 }'); do
        [ "$prefix$command" = dpack ] && continue
        grep -qF "zkpack $prefix$command" <<<"$text" || fail "no entry for 'zkpack $prefix$command'"
    done
done
# The conventions every command shares are on the page.
for section in OPTIONS "MEMBER NAMES" "JSON OUTPUT"; do
    grep -q "^$section" <<<"$text" || fail "no section $section"
done
for convention in "-q/--quiet" "--files-from FILE" "surrogateescape" "resolve: {\"names\""; do
    grep -qF -- "$convention" <<<"$text" || fail "the page does not show: $convention"
done
