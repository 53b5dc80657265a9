#!/usr/bin/env bash
# Fails when a C++ source is not in the house style (.clang-format). Fix with:
#   clang-format -i $(git ls-files '*.cpp' '*.h')
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
echo "format: ${#sources[@]} sources in the house style"
