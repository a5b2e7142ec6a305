#!/usr/bin/env bash
# Builds the demo page into examples/demo/dist: first the page client
# (packages/api), then the demo bundled with it. Dependencies come from the
# lockfiles (npm ci), and are installed again only when a lockfile changed.
set -euo pipefail

demo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
api=$(cd "$demo/../../packages/api" && pwd)

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    echo "node and npm are needed to build the demo page (Debian: apt-get install nodejs npm)" >&2
    exit 1
fi

# npm ci wipes and reinstalls node_modules; skip it while the installed tree
# matches the lockfile it came from.
install() {
    local dir=$1
    if [[ ! -f $dir/node_modules/.package-lock.json ]] ||
        ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.orvelin-lock"; then
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
        cp "$dir/package-lock.json" "$dir/node_modules/.orvelin-lock"
    fi
}

install "$api"
(cd "$api" && npm run --silent build)
install "$demo"
(cd "$demo" && npm run --silent build)
echo "Built the demo page in $demo/dist"
