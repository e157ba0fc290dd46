#!/usr/bin/env bash
# Checks that the folders of src/ are layers: every #include "..." in src/,
# the tests beside the code included, names a header under src/ in its own
# layer or a lower one. The order is the README's list "Layers, lowest first";
# a folder missing from it fails the check too. With every include pointing
# down or level, no cycle between folders can form.
#
#   bash scripts/check_layers.sh           the check; exit status 1 on a violation
#   bash scripts/check_layers.sh --graph   the includes between folders, counted
set -euo pipefail
cd "$(dirname "$0")/.."

# Plain awk and find, so that a fresh machine needs nothing installed.
list_sources() { find src -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort; }

# What every source includes, as "file<TAB>line<TAB>target" (target relative to src/).
includes() {
  list_sources | xargs awk '
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      target = $0
      sub(/^[^"]*"/, "", target)
      sub(/".*$/, "", target)
      printf "%s\t%d\t%s\n", substr(FILENAME, 5), FNR, target
    }'
}

# The layer of a path relative to src/: its folder, or the root for the
# shared headers; main.cpp stands alone on top.
layer_awk='
  function layer(path) {
    if (path == "main.cpp") return "main.cpp"
    if (index(path, "/") == 0) return "src/"
    return substr(path, 1, index(path, "/"))
  }'

if [ "${1:-}" = "--graph" ]; then
  includes | awk -F'\t' "$layer_awk"'
    { from = layer($1); to = layer($3); if (from != to) count[from " -> " to]++ }
    END {
      for (edge in count) {
        print edge "  (" count[edge] ")"
        split(edge, ends, " -> ")
        if ((ends[2] " -> " ends[1]) in count && ends[1] < ends[2])
          cycles = cycles "cycle: " ends[1] " <-> " ends[2] "\n"
      }
      printf "%s", cycles
    }' | LC_ALL=C sort
  exit 0
fi

# The README lists the layers as "1. `name` ...", lowest first.
order=$(awk '
  /^Layers, lowest first/ { on = 1; next }
  on && /^[0-9]+\. `/ { match($0, /`[^`]+`/); print substr($0, RSTART + 1, RLENGTH - 2); n++; next }
  on && n > 0 { exit }' README.md)
if [ -z "$order" ]; then
  echo "check_layers: README.md has no list \"Layers, lowest first\"" >&2
  exit 1
fi

includes | awk -F'\t' -v order="$order" "$layer_awk"'
  BEGIN {
    n = split(order, names, "\n")
    for (i = 1; i <= n; i++) rank[names[i]] = i
  }
  function known(name, where) {
    if (name in rank) return 1
    if (!(name in reported)) printf "%s: folder %s is not in the README'"'"'s layer list\n", where, name
    reported[name] = 1
    failed = 1
    return 0
  }
  {
    from = layer($1); to = layer($3); where = "src/" $1 ":" $2
    if ((getline ignored < ("src/" $3)) < 0) {
      printf "%s: \"%s\" is no header under src/\n", where, $3
      failed = 1
      next
    }
    close("src/" $3)
    if (!known(from, where) || !known(to, where)) next
    if (rank[to] > rank[from]) {
      printf "%s: %s includes \"%s\" from %s, a higher layer\n", where, from, $3, to
      failed = 1
    }
  }
  END { exit failed }' || {
  echo "check_layers: includes must point to the same layer or a lower one (README.md, Layers)" >&2
  exit 1
}
echo "check_layers: every include in src/ points to its own layer or a lower one"
