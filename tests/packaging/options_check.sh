#!/usr/bin/env bash
# Checks that a program's --help, its man page and its bash completion name the same
# options, so that none drifts from the others; that the page formats without warnings;
# and that the completion offers the files the program reads, folders, and nothing else.
# Usage: options_check.sh PROGRAM MANPAGE COMPLETION
set -euo pipefail
program=$(readlink -f "$1") page=$(readlink -f "$2") completion=$(readlink -f "$3")
name=$(basename "$program")
status=0
fail() { echo "$*"; status=1; }

# A dash word after a space, a comma, a bracket or a line start.
dash_words() { grep -oE '(^|[ ,"[(])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[ ,"[(]//' | sort -u; }

# Compares the option list $2 (from $1) with the help's.
compare() {
  local only_help only_other
  only_help=$(comm -23 <(echo "$help_list") <(echo "$2"))
  only_other=$(comm -13 <(echo "$help_list") <(echo "$2"))
  [ -z "$only_help" ] || fail "In $name --help but not in $1:" $only_help
  [ -z "$only_other" ] || fail "In $1 but not in $name --help:" $only_other
}

help_list=$("$program" --help | dash_words)
[ -n "$help_list" ] || { echo "no options found in $name --help"; exit 1; }

# The page's OPTIONS section, up to the next section, roff dashes and fonts undone.
page_list=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g' |
  dash_words)
compare "$(basename "$page")" "$page_list"
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1 || true)
[ -z "$warnings" ] || fail "groff warns about $(basename "$page"): $warnings"

# What the completion offers: in a folder of sample files, after "-" and after nothing.
complete_line() {
  bash -c 'source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    func=$(complete -p "$1" | sed -E "s/.* -F ([^ ]+) .*/\1/")
    "$func" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@"
}
compare "its completion" "$(complete_line "$name" - | dash_words)"

case $name in
  zantor-convert) wanted="a.wav B.WAV c.flac d.ogg e.aiff folder" ;;
  zantor-render | zantor-list) wanted="f.htp G.HTP folder" ;;
  zantor) wanted="a.wav B.WAV c.flac d.ogg e.aiff f.htp G.HTP folder" ;;
  *) wanted="" ;;
esac
if [ -n "$wanted" ]; then
  samples=$(mktemp -d)
  trap 'rm -rf "$samples"' EXIT
  (cd "$samples" && touch a.wav B.WAV c.flac d.ogg e.aiff f.htp G.HTP h.txt i.Htp.log &&
    mkdir folder)
  offered=$(cd "$samples" && complete_line "$name" "" | tr '\n' ' ')
  expected=$(printf '%s\n' $wanted | sort | tr '\n' ' ')
  [ "$offered" = "$expected" ] || fail "completion of $name offers '$offered', not '$expected'"
fi

[ $status -ne 0 ] || echo "$name: $(echo "$help_list" | wc -l) options in --help, man page and completion alike"
exit $status
