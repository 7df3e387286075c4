#!/usr/bin/env bash
# The folders form layers: each includes only the ones below it, and core/ no Qt.
#   core  <-  platform  <-  notes  <-  reminders  <-  app
# Prints every #include that goes against that and fails when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
declare -A rank=([core]=0 [platform]=1 [notes]=2 [reminders]=3 [app]=4)
bad=0
for folder in "${!rank[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' file; do
    while IFS=: read -r line text; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/' <<<"$text")
      if [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
        echo "$file:$line: $folder/ includes $target/, a folder above it: $text"
        bad=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$file" || true)
    if [ "$folder" = core ]; then
      while IFS= read -r hit; do
        echo "$file:${hit%%:*}: core/ includes a Qt header: ${hit#*:}"
        bad=1
      done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file" || true)
    fi
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
[ "$bad" = 0 ] && echo "layers: every include goes down"
exit "$bad"
