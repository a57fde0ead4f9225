#!/usr/bin/env bash
# The browser tests: installs the locked npm packages when they are missing
# or older than the lockfile, then runs every test file here.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
  npm ci --no-audit --no-fund
  touch node_modules
fi
exec node --test "$@" ./*.test.mjs
