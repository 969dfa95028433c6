#!/usr/bin/env bash
# The layer check on a throwaway tree: an include of a higher layer and a call of a function that a
# higher layer defines each fail, naming the file and the include or symbol; a seam line passes the
# call only when its header declares the function; and the real tree, built, passes both checks.
# Usage: check_layers_test.sh SOURCE_DIR BUILD_DIR CXX
set -euo pipefail
source_dir=$1 build_dir=$2 cxx=$3
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

expect() {  # expect pass|fail "what" "text the output must hold" command...
  local want=$1 what=$2 text=$3 output status=0
  shift 3
  output=$("$@" 2>&1) || status=$?
  if [[ $want == pass && $status -ne 0 || $want == fail && $status -eq 0 || $output != *"$text"* ]]; then
    echo "FAILED: $what (exit $status)"; echo "$output"; failures=$((failures + 1))
  fi
}

mkdir -p "$tree/scripts" "$tree/src/platform/system" "$tree/src/shell/startup" "$tree/game"
cp "$source_dir/scripts/check-layers" "$tree/scripts/"
echo "# header  defining file  why" >"$tree/scripts/layer-seams"
echo 'void Shell_StopGame();' >"$tree/src/shell/startup/stop.h"
echo 'void Shell_StopGame() {}' >"$tree/src/shell/startup/stop.cpp"
echo 'void Shell_StopGame(); void Platform_Quit() { Shell_StopGame(); }' >"$tree/src/platform/system/quit.cpp"

expect pass "a tree whose includes point down" "" "$tree/scripts/check-layers" includes
echo '#include "shell/startup/stop.h"' >"$tree/src/platform/system/planted.h"
expect fail "an include of a higher layer" \
  "upward include: src/platform/system/planted.h includes shell/startup/stop.h" "$tree/scripts/check-layers" includes
rm "$tree/src/platform/system/planted.h"

objects=$tree/build/src/CMakeFiles/zorove_runtime.dir
mkdir -p "$objects/platform/system" "$objects/shell/startup" "$tree/build/src/CMakeFiles/zorove_operators.dir"
"$cxx" -c "$tree/src/platform/system/quit.cpp" -o "$objects/platform/system/quit.cpp.o"
"$cxx" -c "$tree/src/shell/startup/stop.cpp" -o "$objects/shell/startup/stop.cpp.o"
expect fail "a call of a function a higher layer defines" \
  "upward use: platform/system/quit.cpp uses Shell_StopGame(), defined in shell/startup/stop.cpp" \
  "$tree/scripts/check-layers" symbols "$tree/build"
echo 'shell/startup/other.h  shell/startup/stop.cpp  a header that does not declare it' >>"$tree/scripts/layer-seams"
touch "$tree/src/shell/startup/other.h"
expect fail "a seam line whose header does not declare the function" "Shell_StopGame()" \
  "$tree/scripts/check-layers" symbols "$tree/build"
echo 'shell/startup/stop.h  shell/startup/stop.cpp  the platform stops the game' >>"$tree/scripts/layer-seams"
expect pass "a listed seam" "" "$tree/scripts/check-layers" symbols "$tree/build"

expect pass "the real tree's includes" "" "$source_dir/scripts/check-layers" includes
expect pass "the real tree's symbols" "" "$source_dir/scripts/check-layers" symbols "$build_dir"
exit $((failures > 0))
