#!/usr/bin/env bash
# The watch of the user's save folders that every test program runs under: a command that writes
# nowhere passes and sees fresh empty folders; one that leaves a file in XDG_DATA_HOME or in
# HOME's .local/share fails, naming the file, even when it exits 0; a failing command keeps its
# status; and the folders the caller had are left alone.
# Usage: keeps_save_folders_test.sh SOURCE_DIR
set -euo pipefail
watch=$1/scripts/keeps-save-folders
failures=0

expect() {  # expect STATUS "what" "text the output must hold" command...
  local want=$1 what=$2 text=$3 output status=0
  shift 3
  output=$("$watch" "$@" 2>&1) || status=$?
  if [[ $status -ne $want || $output != *"$text"* ]]; then
    echo "FAILED: $what (exit $status)"; echo "$output"; failures=$((failures + 1))
  fi
}

own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
mkdir -p "$own/home/.local/share/Kept" "$own/data/Kept"
export HOME="$own/home" XDG_DATA_HOME="$own/data"

expect 0 "a command that writes nowhere" "empty" \
  sh -c '[ -z "$(find "$XDG_DATA_HOME" "$HOME" -mindepth 1)" ] && [ "$HOME" != "'"$own"'/home" ] && echo empty'
expect 1 "a save in XDG_DATA_HOME" "data/Lab/save.ini" sh -c 'mkdir "$XDG_DATA_HOME/Lab" && touch "$XDG_DATA_HOME/Lab/save.ini"'
expect 1 "a save in HOME's .local/share" "home/.local/share/Lab" sh -c 'mkdir -p "$HOME/.local/share/Lab"'
expect 3 "a failing command that wrote" "data/NaN" sh -c 'touch "$XDG_DATA_HOME/NaN"; exit 3'
expect 3 "a failing command" "" sh -c 'exit 3'
expect 0 "a cache in HOME" "" sh -c 'mkdir -p "$HOME/.cache/mesa"'

if [[ ! -d $own/home/.local/share/Kept || ! -d $own/data/Kept || -n $(ls -A "$own/data/Kept") ]]; then
  echo "FAILED: the caller's own folders changed"; failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] && echo "keeps-save-folders: all checks passed"
exit $((failures > 0))
