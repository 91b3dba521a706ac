#!/usr/bin/env bash
# Installs what is missing, builds, then runs Squelm with the given options.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >&2
exec build/squelm "$@"
