#!/usr/bin/env bash
# Runs the README's install recipe (the cmake lines under "Or into any prefix") exactly as written,
# into a temporary prefix in place of ~/.local, so the README cannot drift from what configures,
# builds and installs.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t cmds < <(awk '/^Or into any prefix/ { f = 1; next }
  f && /^This puts/ { exit }
  f && /^    cmake / { sub(/^    /, ""); print }' README.md)
if ((${#cmds[@]} != 3)); then
  echo "install recipe: expected 3 cmake lines in the README, found ${#cmds[@]}" >&2
  exit 1
fi
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
# Only speeds up a repeated run; the commands themselves are the README's.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
for c in "${cmds[@]}"; do
  c=${c//\~\/.local/$PREFIX}
  echo "+ $c"
  eval "$c" >/dev/null
done
for f in bin/Tavvel libexec/tavvel/TavvelHelper; do
  [[ -x $PREFIX/$f ]] || { echo "install recipe: $f was not installed" >&2; exit 1; }
done
echo "install recipe: configured, built and installed as the README says"
